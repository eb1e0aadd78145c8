// The split-screen chat for ANSI and AVATAR callers: the sysop's window on
// top and the caller's below, each under a bar with the person's name, each
// with its own cursor, insert mode, cursor keys, word wrap and scrolling.
#pragma once

#include "door/chat/chat_shared.h"

namespace door {

// Runs until the sysop ends it: Ended after ESC, Switch after ^S (back to
// the line chat).
ChatResult SplitChat();

}  // namespace door
