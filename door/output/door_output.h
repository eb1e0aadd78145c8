// The door text device: standard output of the door. Every write call is
// flushed through the output pass (stop keys, AVATAR filter, control-code
// expander, send to the caller, show locally) at its end and whenever the
// 128-byte buffer fills. Before the device is installed, writes reach the
// local console only.
#pragma once

#include <string>
#include <string_view>

#include "door/output/door_write.h"

namespace door {

void InstallDoorDevice();
// Gives the console its own streams back (exit handler).
void RemoveDoorDevice();
bool DoorDeviceInstalled();

// The write calls (DoorWrite, DoorWriteLine, DoorWriteLiteral) are
// door_write.h's.

// Text a caller typed, shown as typed on both screens and driving nothing:
// DoorWriteLiteral of InertText (control_codes.h), so each byte below 32
// and 127 shows as InertChar and the text keeps its length.
void DoorWriteTyped(std::string_view typed);

// Reads one line from both keyboards, echoing it; without the CR LF.
std::string DoorReadLine();

}  // namespace door
