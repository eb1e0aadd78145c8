// Door start-up: the sequence the main flow calls once, and the hooks it fills.
#pragma once

#include <string_view>

namespace door {

// Fills the slots of door/core/hooks.h; StartDoor does it first thing.
void InstallDoorHooks();

// A line for the sysop's side only: the local screen (and standard error
// when no one watches it), and the BBS's log once start-up knows it.
void ShowSysopNote(std::string_view line);

void StartDoor();

}  // namespace door
