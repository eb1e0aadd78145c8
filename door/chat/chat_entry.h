// Chat entry: what the sysop's chat key runs. Picks the chat the caller's
// terminal can take (line, split-screen, or the caller's own EMSI chat
// mode), or an external chat program, with the caller's clock stopped, and
// gives both screens back as they were.
#pragma once

#include "door/chat/chat_shared.h"

namespace door {

// Alt+C (a row of door/session/hot_key_table.cpp). Does nothing while a
// chat runs.
void StartChat();

// The chat in the caller's own program: Ended after ESC, Switch after ^S
// (line chat wanted), NotTaken when the program did not take the chat.
ChatResult EmsiChat();

// Asks the caller's program to start (true) or end its chat mode; true when
// it answered with the acknowledgement.
bool EmsiChatHandshake(bool start);

}  // namespace door
