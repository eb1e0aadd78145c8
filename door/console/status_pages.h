// The texts of the ten status-line pages (rows 24 and 25), built from the
// session record, and the caller's age that page 2 shows. Used by the status
// line only.
#pragma once

#include <string>

namespace door {

// Page 9's help texts: the hot keys and the function keys.
extern const char StatusHelpLine1[];
extern const char StatusHelpLine2[];

struct StatusPageText {
    std::string Row24;
    std::string Row25;
};

// The two rows of page 1..10, each at most 80 characters (not padded).
StatusPageText BuildStatusPage(int page);

// Age in whole years from a birth date MM-DD-YY; 0 when it cannot be told.
int ComputeAge(const std::string& birthDate);
// The caller's age from ExitInfo.BirthDate.
int ComputeAge();

}  // namespace door
