// Every environment variable the door reads. A test or a fuzz target that
// must start from a clean environment unsets these; a new variable joins
// the list (a test checks the list against the code's reads).
#pragma once

namespace door {

inline constexpr const char* DoorVariables[] = {
    // The BBS's own.
    "RA", "DORINFO", "DORNODE", "DOOR32", "DOORSYS", "COMSPEC",
    // The door's settings.
    "KivaLine", "KivaLocal", "KivaMonitor", "KivaDrives", "KivaCharset", "KivaWrap", "KivaChat",
    "KivaHistory", "KivaLog"};

}  // namespace door
