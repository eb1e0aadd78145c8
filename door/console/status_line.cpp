// The sysop's status line: shows one of the ten pages on rows 24 and 25,
// straight into the local screen memory (never to the caller), and keeps the
// local text window above it while a page is shown. Called by start-up and
// exit, the F1-F10 keys of the key poll, the clock's minute redraw, the hot
// keys and chat.
#include "door/console/status_line.h"

#include <algorithm>
#include <string_view>

#include "door/console/status_pages.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/local_console.h"

namespace door {

namespace {

constexpr int TextBottom = StatusRowTop - 1;  // last text row while a page is shown
constexpr uint8_t PlainAttr = 0x07;           // light grey on black
constexpr uint8_t BlinkBit = 0x80;

}  // namespace

uint8_t StatusLineAttr() {
    return static_cast<uint8_t>(Session.ConfigRa.StatusBack * 16 + Session.ConfigRa.StatusFore);
}

uint8_t WantsChatAttr() {
    return static_cast<uint8_t>(
        (Session.ConfigRa.StatusAlertBack * 16 + Session.ConfigRa.StatusAlertFore) | BlinkBit);
}

// Straight into screen memory; the cursor and the window stay, and nothing
// goes to the caller.
void WriteStatusText(int column, int row, std::string_view text, uint8_t attr) {
    if (text.size() > static_cast<size_t>(ScreenColumns)) text = text.substr(0, ScreenColumns);
    // Callers use rows 24 and 25; anything off the screen is a programming error.
    if (row > ScreenRows || row < 1 || column < 1) RunTimeFailure(ErrProgramming);
    if (column - 1 + static_cast<int>(text.size()) > ScreenColumns)
        text = text.substr(0, static_cast<size_t>(std::max(0, ScreenColumns + 1 - column)));
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t* cell = ScreenCell(column + static_cast<int>(i), row);
        cell[0] = static_cast<uint8_t>(text[i]);
        cell[1] = attr;
    }
}

void WriteWantsChatMark() {
    WriteStatusText(57, StatusRowBottom, "[WANTS CHAT]", WantsChatAttr());
}

void ShowStatusPage(int page) {
    // The same page again is nothing to do; 11 to 20 never match, so they redraw.
    if (page == Session.ExitInfo.StatusLine) return;
    int p = page > RedrawPage ? page - RedrawPage : page;
    if (p < 1 || p > StatusOff) return;
    int shown = Session.ExitInfo.StatusLine;

    StatusPageText text = BuildStatusPage(p);
    uint8_t attr = p == StatusOff ? PlainAttr : StatusLineAttr();
    if (!(p == StatusOff && shown == StatusOff)) {
        WriteStatusText(1, StatusRowTop, PadRight(text.Row24, ScreenColumns), attr);
        WriteStatusText(1, StatusRowBottom, PadRight(text.Row25, ScreenColumns), attr);
    }
    if (p == 1 && Session.ExitInfo.WantChat) WriteWantsChatMark();

    // The cursor is kept at its place on the screen while the window changes.
    int column = CursorColumn() + Session.WindowLeft - 1;
    int row = CursorRow() + Session.WindowTop - 1;
    if (p == StatusOff) {
        ConWindow(1, 1, ScreenColumns, ScreenRows);
    } else if (shown == StatusOff || Session.WindowBottom > TextBottom) {
        // A page replaces the full screen (page 10, or the window the door
        // started with): text goes back above the status line.
        row = std::min(row, TextBottom);
        ConWindow(1, 1, ScreenColumns, TextBottom);
    }
    ConGotoXY(column - Session.WindowLeft + 1, row - Session.WindowTop + 1);
    Session.ExitInfo.StatusLine = static_cast<uint8_t>(p);
}

}  // namespace door
