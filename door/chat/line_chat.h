// The line chat: sysop and caller type into one running text shown on both
// screens, each in a colour of their own, with word wrap and an optional
// capture file. Works with every terminal.
#pragma once

#include <cstdint>

namespace door {

// Runs until the sysop ends it: 0 after ESC, 1 after ^S (the split-screen
// chat wanted; honoured only when the caller's terminal can have it).
uint8_t LineChat();

}  // namespace door
