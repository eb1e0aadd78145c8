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

// A write call whose bytes all stand for themselves in the control-code
// expander (backquotes and ^A, ^F, ^K, ^W among them) and that is never
// centred. Everything else of the output path stays: stop keys, the AVATAR
// filter, the caller's line and the local interpreter see the bytes as any.
void DoorWriteLiteral(std::string_view text);
// Text a caller typed, shown as typed on both screens and driving nothing:
// DoorWriteLiteral of InertText (control_codes.h), so each byte below 32
// and 127 shows as InertChar and the text keeps its length.
void DoorWriteTyped(std::string_view typed);

// Reads one line from both keyboards, echoing it; without the CR LF.
std::string DoorReadLine();

}  // namespace door
