// What every host record reader's fuzz target asks of a read: at most the
// table's callers, and each time empty or a real HH:MM.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/bbsfiles/host_callers.h"

namespace door::fuzz {

inline bool ClockOrEmpty(const std::string& clock) {
    if (clock.empty()) return true;
    if (clock.size() != 5 || clock[2] != ':') return false;
    for (int i : {0, 1, 3, 4})
        if (clock[i] < '0' || clock[i] > '9') return false;
    return clock.substr(0, 2) <= "23" && clock.substr(3) <= "59";
}

inline void CheckHostCallers(const HostCallers& read, const char* reader) {
    if (read.Callers.size() > HostCallersShown) {
        std::fprintf(stderr, "%s: %zu callers\n", reader, read.Callers.size());
        std::abort();
    }
    for (const HostCaller& caller : read.Callers) {
        if (!ClockOrEmpty(caller.LogOn) || !ClockOrEmpty(caller.LogOff)) {
            std::fprintf(stderr, "%s: times '%s' '%s'\n", reader, caller.LogOn.c_str(),
                         caller.LogOff.c_str());
            std::abort();
        }
    }
}

}  // namespace door::fuzz
