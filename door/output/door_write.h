// The write calls of the door text device: what every part of the door
// writes with. The files below the output pass (the remote encoding, the
// local interpreter, the line input) include this; the rest include
// door_output.h, which brings it with the device itself.
#pragma once

#include <string_view>

namespace door {

// One write call, and a write call of the text followed by CR LF.
void DoorWrite(std::string_view text);
void DoorWriteLine(std::string_view text = {});

// A write call whose bytes all stand for themselves in the control-code
// expander (backquotes and ^A, ^F, ^K, ^W among them) and that is never
// centred. Everything else of the output path stays: stop keys, the AVATAR
// filter, the caller's line and the local interpreter see the bytes as any.
void DoorWriteLiteral(std::string_view text);

// What a write call hands the full buffer to while the device is
// installed; InstallDoorDevice (door_output.h) fills it.
void SetDeviceTransfer(void (*deviceTransfer)());

}  // namespace door
