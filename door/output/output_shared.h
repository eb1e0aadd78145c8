// What the output files share among themselves (not used outside
// door/output): the local attribute rules and the rows the door may use
// while the status line is shown.
#pragma once

#include <cstdint>

#include "door/core/session_record.h"

namespace door {

// Set-foreground: 16 and above means blink with (v and 15); foreground,
// intensity and blink are replaced, the background kept.
inline void LocalSetForeground(int v) {
    auto value = static_cast<uint8_t>(v);
    if (value >= 16) value = static_cast<uint8_t>((value & 15) | 128);
    Session.LocalAttr = static_cast<uint8_t>((Session.LocalAttr & 0x70) | value);
}

inline void LocalSetBackground(int v) {
    Session.LocalAttr = static_cast<uint8_t>((Session.LocalAttr & 0x8F) | ((v & 7) << 4));
}

inline void LocalIntensity(bool on) {
    Session.LocalAttr =
        static_cast<uint8_t>(on ? (Session.LocalAttr | 0x08) : (Session.LocalAttr & ~0x08));
}

// Rows 24 and 25 belong to the status line while a page below 10 is shown.
inline bool StatusLineShown() {
    return Session.ExitInfo.StatusLine < 10;
}
inline int LastUsableRow() {
    return StatusLineShown() ? StatusRowTop - 1 : ScreenRows;
}

}  // namespace door
