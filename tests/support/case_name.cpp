// Names for the cases of parameterised tests.
#include "support/case_name.h"

#include <cctype>

namespace door::test {

// Builds the name in one pass, holding a gap back until another letter or digit follows, so
// neither end gets an underscore.
std::string CaseName(std::string_view text) {
    std::string name;
    bool gap = false;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !name.empty()) name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? "none" : name;
}

}  // namespace door::test
