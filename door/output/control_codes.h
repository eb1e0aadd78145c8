// The in-band control codes (backquote codes, ^K and ^F information codes).
#pragma once

#include <cstdint>
#include <string>

namespace door {

// The text that stands for the character; empty while a code is collected.
std::string ExpandOutputChar(uint8_t ch);

// True when ExpandOutputChar(ch) would return ch itself and change no state
// (no code pending, ch starts none): the output pass then skips the call.
bool ExpandPassesThrough(uint8_t ch);

}  // namespace door
