// The in-band control codes that any text the door writes may carry: the
// backquote codes (colours, cursor moves, repeats), ^K system information,
// ^F fields of the caller's record and a few single control characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// The text that stands for the character: empty while a code is collected
// and when a code acted by itself. Its state carries over between calls and
// output passes, so a code may be split over several write calls.
std::string ExpandOutputChar(uint8_t ch);

// Whether the expander takes the byte for a code of its own (^A, ^F, ^G,
// ^K, ^W, ^Z and the backquote) rather than giving it back unchanged.
bool IsOutputCode(uint8_t b);

// How many leading bytes ExpandOutputChar would return unchanged, each
// standing for itself and changing no state (no code pending, none started):
// the output pass skips the calls for them.
size_t ExpandPlainRun(const uint8_t* bytes, size_t count);

// Takes the leading bytes that only go into the backquote code being
// collected (or start one) as ExpandOutputChar would, and returns how many:
// none of them has a result or an action, so the output pass need not call
// the expander for each. Stops before a colon and before any byte that
// would end the code.
size_t ExpandCodeRun(const uint8_t* bytes, size_t count);

// The backquote code's grammar: a backquote, one code letter (upper case:
// A to D, F to H, L, X, Y), parameter characters (digits, "+", ",", "-"),
// and the colon that completes it.
bool IsBackquoteLetter(char upper);
bool IsBackquoteParameter(char c);

// The text a ^K or ^F code (0x0B, 0x06) with the character after it stands
// for, as the centring of a chunk measures it: nothing is carried out (no
// hang-up, clear or colour) and the expander's state is left as it was.
std::string InfoCodeText(uint8_t code, uint8_t ch);

// What a byte that would drive a terminal is shown as in text a caller typed.
constexpr char InertChar = '?';

// Text a caller typed, made inert: each byte that would drive a terminal
// (below 32, and 127) becomes InertChar, every other byte stays itself, so
// the text keeps its length. Write it with DoorWriteLiteral (door_output.h)
// so that its backquotes are shown too.
std::string InertText(std::string_view typed);

}  // namespace door
