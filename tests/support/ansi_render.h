// An independent rendering of a caller's ANSI bytes: a terminal emulator
// (python3-pyte) of 80 x 25 that wraps at once after column 80, as a PC
// console does, or late, as xterm does. Also the screen picture the
// bulletin must produce.
#pragma once

#include <string>
#include <vector>

namespace door::test {

// The 25 rows, UTF-8, each padded to 80 characters; empty when the emulator
// is not available. The bytes are code page 437, or in the encoding named
// (a Python codec name such as "utf-8", which then must decode them).
std::vector<std::string> RenderAnsi(const std::string& bytes, const std::string& encoding = "cp437",
                                    bool wrapsLate = false);

// What that terminal answers to the bytes: its replies to the cursor-position
// requests among them. Empty also when the emulator is not available.
std::string TerminalAnswers(const std::string& bytes, const std::string& encoding, bool wrapsLate);

// Rows 1 to 21 of the bulletin's screen with an empty table, UTF-8, each
// padded to 80 characters.
std::vector<std::string> BulletinPicture();

// UTF-8 text padded with blanks to 80 characters.
std::string Pad80(std::string row);

}  // namespace door::test
