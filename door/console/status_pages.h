// The texts of the ten status-line pages (rows 24 and 25), built from the
// session record. Used by the status line only.
#pragma once

#include <string>

namespace door {

struct StatusPageText {
    std::string Row24;
    std::string Row25;
};

// The two rows of page 1..10, each at most 80 characters (not padded).
// Page 9 lists the door's hot keys (Hooks.HotKeys) and the function keys.
StatusPageText BuildStatusPage(int page);

}  // namespace door
