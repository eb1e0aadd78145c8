// What the console floor alone keeps between calls: what the session clock
// last counted and what its refreshes of the status line last wrote. One
// instance, Console; ResetSession puts it back to its start value.
#pragma once

#include <cstdint>

namespace door {

struct ConsoleState {
    // The session clock (session_clock.cpp) and its refreshes of the status line.
    uint32_t LastTickReading = 0;  // tick count at the previous AccountTicks; 0 before the first
    uint16_t ShownMinutes = 0;     // minutes last written by the page-1 clock refresh
    bool ShownWantChat = false;    // wants-chat value last written by the page-1 clock refresh
    uint32_t ClockShownAt = 0;     // tick count of the last page-4 clock refresh
};

extern ConsoleState Console;

}  // namespace door
