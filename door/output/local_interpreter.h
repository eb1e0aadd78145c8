// The local side of the output: AVATAR commands caught in the output and
// carried out on both sides, and the ANSI interpreter that shows the output
// on the local console.
#pragma once

#include <cstdint>
#include <string>

namespace door {

std::string AvatarFilter(uint8_t ch);
// True when AvatarFilter(ch) would return ch itself and change no state.
bool AvatarPassesThrough(uint8_t ch);
void LocalPut(uint8_t ch);

}  // namespace door
