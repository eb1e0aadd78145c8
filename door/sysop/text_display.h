// Showing one of the BBS's display files to the caller, in the version for
// the caller's terminal, with an optional more prompt and stop keys.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

// Results of ShowTextFile besides the stop key that broke the display off.
constexpr uint8_t TextShown = 0;
constexpr uint8_t TextNotFound = 1;
constexpr uint8_t TextStoppedAtPrompt = 2;

// Shows the file: a bare name is looked for as name.AVT, .ANS and .ASC in
// the language's text directory, the program's, the current one and the
// BBS's text directory; a name with "\", "/" or "." only as given. Returns
// one of the results above, or the stop key that ended the display.
uint8_t ShowTextFile(std::string_view name, std::string_view stopKeys, bool paging);

}  // namespace door
