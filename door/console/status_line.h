// The sysop's two-row status line (rows 24 and 25) with its ten pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// The status line's pages are 1 to StatusOff; the last turns it off.
constexpr int StatusOff = 10;
// A page number plus RedrawPage (11 to 20) draws that page again.
constexpr int RedrawPage = 10;

// 1..StatusOff shows that page if it is not already shown; a page plus
// RedrawPage draws it even when it is.
void ShowStatusPage(int page);
// Age in whole years from a birth date MM-DD-YY; 0 when it cannot be told.
int ComputeAge(const std::string& birthDate);
// The caller's age from ExitInfo.BirthDate.
int ComputeAge();

// Text straight into screen memory at (column, row), in the current
// attribute; the cursor and the window stay, and nothing goes to the caller.
void WriteStatusText(int column, int row, std::string_view text);

// The status line's colours from CONFIG.RA, and the blinking wants-chat one.
uint8_t StatusLineAttr();
uint8_t WantsChatAttr();

}  // namespace door
