// The sysop's two-row status line (rows 24 and 25) with its ten pages.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

// 1..10 shows that page if it is not already shown; 11..20 redraws page n-10.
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
