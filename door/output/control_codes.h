// The in-band control codes (backquote codes, ^K and ^F information codes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace door {

// The text that stands for the character; empty while a code is collected.
std::string ExpandOutputChar(uint8_t ch);

// How many leading bytes ExpandOutputChar would return unchanged, each
// standing for itself and changing no state (no code pending, none started):
// the output pass skips the calls for them.
size_t ExpandPlainRun(const uint8_t* bytes, size_t count);

}  // namespace door
