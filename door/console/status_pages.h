// The texts of the ten status-line pages (rows 24 and 25), built from the
// session record, and the caller's age that page 2 shows. Used by the status
// line, and by the clock for page 4's time of day.
#pragma once

#include <string>

namespace door {

// The status line's pages are 1 to StatusOff; the last turns it off.
constexpr int StatusOff = 10;

struct StatusPageText {
    std::string Row24;
    std::string Row25;
};

// The two rows of page 1..10, each at most 80 characters (not padded).
// Page 9 lists the door's hot keys (Hooks.HotKeys) and the function keys.
StatusPageText BuildStatusPage(int page);

// Page 4's time of day, "[Time:HH:MM]", and its column on row 24, where
// the clock writes it again each minute.
constexpr int ClockMarkColumn = 68;
std::string ClockMark();

// Age in whole years from a birth date MM-DD-YY; 0 when it cannot be told.
int ComputeAge(const std::string& birthDate);
// The caller's age from ExitInfo.BirthDate.
int ComputeAge();

}  // namespace door
