// Code page 437 and Unicode: the glyph of every byte as the PC's text screen
// shows it (control codes included), for the sysop's terminal view and the
// headless mirror to standard error, and the way back for typed characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace door {

// The Unicode code point the PC screen shows for byte b. 0 and 255 show as a blank.
char32_t Cp437ToUnicode(uint8_t b);

// The glyph of byte b in UTF-8.
void AppendCp437AsUtf8(std::string& out, uint8_t b);
std::string Cp437ToUtf8(std::string_view text);

// UTF-8 encoding of one code point.
void AppendUtf8(std::string& out, char32_t cp);

// The byte whose glyph is code point cp, if one has it.
std::optional<uint8_t> UnicodeToCp437(char32_t cp);

}  // namespace door
