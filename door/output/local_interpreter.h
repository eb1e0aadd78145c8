// The local side of the output: AVATAR commands caught in the output and
// carried out on both sides, and the ANSI interpreter that shows the output
// on the local console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace door {

std::string AvatarFilter(uint8_t ch);
// Whether an AVATAR command starts with the byte: ^L, ^V or ^Y.
bool StartsAvatarCommand(uint8_t b);
void LocalPut(uint8_t ch);

// Fast paths of the output pass, with the same effect as the calls above:
// how many leading bytes AvatarFilter would return unchanged without taking
// note of them, and LocalPut of each byte in turn.
size_t AvatarPlainRun(const uint8_t* bytes, size_t count);
void LocalPutText(const uint8_t* bytes, size_t count);

}  // namespace door
