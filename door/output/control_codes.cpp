// The in-band control-code expander that the output pass runs on every
// character. For now every character stands for itself; the backquote, ^K
// and ^F codes are added here later.
#include "door/output/control_codes.h"

namespace door {

std::string ExpandOutputChar(uint8_t ch) {
    return std::string(1, char(ch));
}

size_t ExpandPlainRun(const uint8_t*, size_t count) {
    return count;
}

}  // namespace door
