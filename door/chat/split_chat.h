// The split-screen chat for ANSI and AVATAR callers: the sysop's window on
// top and the caller's below, each under a bar with the person's name, each
// with its own cursor, insert mode, cursor keys, word wrap and scrolling.
#pragma once

#include <cstdint>

namespace door {

// Runs until the sysop ends it: 0 after ESC, 1 after ^S (back to the line chat).
uint8_t SplitChat();

}  // namespace door
