// The sysop's two-row status line (rows 24 and 25) with its ten pages.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/console/status_pages.h"

namespace door {

// A page number plus RedrawPage (11 to 20) draws that page again.
constexpr int RedrawPage = 10;

// 1..StatusOff shows that page if it is not already shown; a page plus
// RedrawPage draws it even when it is.
void ShowStatusPage(int page);

// Text straight into screen memory at (column, row), in the attribute attr;
// the cursor, the window and the current attribute stay, and nothing goes
// to the caller.
void WriteStatusText(int column, int row, std::string_view text, uint8_t attr);

// Page 1's blinking mark that the caller wants a chat, over row 25.
void WriteWantsChatMark();

// The status line's colours from CONFIG.RA, and the blinking wants-chat one.
uint8_t StatusLineAttr();
uint8_t WantsChatAttr();

}  // namespace door
