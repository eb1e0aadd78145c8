// The line chat: sysop and caller type into one running text shown on both
// screens, each in a colour of their own, with word wrap and an optional
// capture file. Works with every terminal.
#pragma once

#include "door/chat/chat_shared.h"

namespace door {

// Runs until the sysop ends it: Ended after ESC, Switch after ^S (the
// split-screen chat wanted; honoured only when the caller's terminal can
// have it).
ChatResult LineChat();

}  // namespace door
