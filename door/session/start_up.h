// Door start-up: the sequence the main flow calls once, and the hooks it fills.
#pragma once

namespace door {

// Fills the slots of door/core/hooks.h; StartDoor does it first thing.
void InstallDoorHooks();
void StartDoor();

}  // namespace door
