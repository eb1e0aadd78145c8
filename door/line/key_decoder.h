// Turns the bytes a sysop's terminal sends into PC key characters: an
// ordinary key is its character (code page 437), an extended key is NUL and
// its PC scan code. A pure function over one table of key sequences, so
// that the terminal view, the caller's key step and their tests share one
// definition of every key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// Keyboard shift flag reported for a key typed with Shift held (the BIOS's
// left-Shift bit).
constexpr uint8_t ShiftHeldFlag = 0x02;

struct DecodedKey {
    size_t Consumed = 0;  // bytes taken from the input; 0: wait for more input
    std::string Keys;     // one character, or NUL and a scan code; empty when dropped
    uint8_t Shift = 0;    // keyboard shift flags held for this key
};

// Decodes the first key at the front of input. While more may still arrive
// (more == true) a lone ESC or an unfinished sequence waits; once nothing
// else is coming a lone ESC is the Escape key. Unknown escape sequences and
// bytes that are no UTF-8 are consumed and dropped; a character without a
// code page 437 glyph is dropped.
DecodedKey DecodeTerminalKey(std::string_view input, bool more);

// The key characters of ESC "[" and the letter final, when a caller's
// terminal sends that for a cursor key, which the caller's key step takes
// at once; empty for any other letter.
std::string CallerCursorKey(char final);

}  // namespace door
