// The door's own hot keys: the sysop's and the chat's, one row each.
#pragma once

#include <span>

#include "door/core/hooks.h"

namespace door {

// In the order the status line's help page lists them.
extern const std::span<const HotKey> BuiltInHotKeys;

// Empties every hot-key slot, then fills the slots of BuiltInHotKeys.
void InstallHotKeys();

}  // namespace door
