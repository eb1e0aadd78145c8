// Colours, cursor moves and clears on both screens: the local console is
// changed directly and the caller is sent the shortest code its terminal
// (ANSI, AVATAR or plain text) understands.
#pragma once

#include <string>

namespace door {

void SyncRemoteAttr();
void DoorTextColor(int colour);
void DoorTextBackground(int colour);
void DoorLowVideo();
void DoorHighVideo();
void DoorGotoXY(int column, int row);
void DoorClrScr();
void DoorClrEol();
void DoorRepeatChar(char c, int count);
void ShowNodeMessage();

}  // namespace door
