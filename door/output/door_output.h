// The door text device: standard output of the door. Every write call is
// flushed through the output pass (stop keys, AVATAR filter, control-code
// expander, send to the caller, show locally) at its end and whenever the
// 128-byte buffer fills. Before the device is installed, writes reach the
// local console only.
#pragma once

#include <string>
#include <string_view>

namespace door {

void InstallDoorDevice();
// Gives the console its own streams back (exit handler).
void RemoveDoorDevice();
bool DoorDeviceInstalled();

// One write call, and a write call of the text followed by CR LF.
void DoorWrite(std::string_view text);
void DoorWriteLine(std::string_view text = {});

// Reads one line from both keyboards, echoing it; without the CR LF.
std::string DoorReadLine();

}  // namespace door
