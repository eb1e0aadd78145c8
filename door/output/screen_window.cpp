// Windows and the menu. A window copies the cells it will cover out of
// screen memory, then draws its frame as cells through the snapshot's
// drawing, so the same code puts the frame up and the old cells back; both
// screens get them, each caller in its own codes.
#include "door/output/screen_window.h"

#include <algorithm>
#include <cstring>

#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/key_reads.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/output/output_shared.h"
#include "door/output/remote_encoding.h"
#include "door/output/screen_snapshot.h"

namespace door {

namespace {

// Code page 437's single-line box.
constexpr char TopLeft = '\xDA', TopRight = '\xBF', BottomLeft = '\xC0', BottomRight = '\xD9',
               Across = '\xC4', Down = '\xB3';
constexpr char Enter = '\r', Escape = '\x1B', Nul = '\0';

// A cell is two bytes, character then attribute, and x and y count from 0: in cells 10 wide, x 3
// and y 2 land at byte 46. Nothing is range-checked here, so callers keep x below width and y
// inside the vector.
void PutCell(std::vector<uint8_t>& cells, int width, int x, int y, char ch, uint8_t attr) {
    size_t at = size_t(y * width + x) * 2;
    cells[at] = uint8_t(ch);
    cells[at + 1] = attr;
}

// The result is packed the same way as ScreenWindow::Under, so DrawScreenCells can draw either
// one.
std::vector<uint8_t> FrameCells(int width, int height, std::string_view title) {
    std::vector<uint8_t> cells(size_t(width * height) * 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool top = y == 0, bottom = y == height - 1, left = x == 0, right = x == width - 1;
            char ch = ' ';
            if (top || bottom)
                ch = left ? (top ? TopLeft : BottomLeft)
                          : right ? (top ? TopRight : BottomRight) : Across;
            else if (left || right)
                ch = Down;
            bool frame = top || bottom || left || right;
            PutCell(cells, width, x, y, ch, frame ? WindowFrameAttr : WindowInsideAttr);
        }
    }
    // " Title " in the top edge, cut to fit between the corners.
    if (!title.empty() && width > 4) {
        // Two corners and two blanks take 4 cells, so a window 20 wide shows at most 16 characters
        // of its title.
        std::string shown = " " + std::string(title.substr(0, size_t(width - 4))) + " ";
        // An odd cell left over falls to the right: in a width of 21, a 6-character text starts at
        // 7, with 7 cells before it and 8 after.
        int from = (width - int(shown.size())) / 2;
        for (size_t i = 0; i < shown.size(); ++i)
            PutCell(cells, width, from + int(i), 0, shown[i], WindowFrameAttr);
    }
    return cells;
}

// Both screens' echo of a menu item: its row inside the window, the bar
// over it or not, the hot key marked.
void DrawItem(const ScreenWindow& window, const MenuEntry& item, int index, bool barred) {
    int inside = window.Width - 2;
    std::vector<uint8_t> cells(size_t(inside) * 2);
    std::string text = " " + item.Text;
    // This both pads and cuts: a short item is filled with blanks so that the bar spans the row,
    // and a long one cannot run over the right border.
    text.resize(size_t(inside), ' ');
    bool marked = false;
    for (int x = 0; x < inside; ++x) {
        uint8_t attr = barred ? WindowBarAttr : WindowInsideAttr;
        // Column 0 is the added blank. Only the first match is marked, and the barred row has no
        // mark, since the bar is drawn in one colour.
        if (!barred && !marked && x > 0 && UpCaseChar(text[size_t(x)]) == UpCaseChar(item.HotKey)) {
            attr = WindowHotKeyAttr;
            marked = true;
        }
        PutCell(cells, inside, x, 0, text[size_t(x)], attr);
    }
    int row = window.Top + 1 + index;
    DrawScreenCells(cells.data(), window.Left + 1, row, inside, 1, window.Left + 1, row,
                    barred ? WindowBarAttr : WindowInsideAttr);
}

// Items are searched in order, so of two that share a hot key the first wins. An item whose HotKey
// is Nul never matches.
int ItemOfHotKey(const std::vector<MenuEntry>& items, char key) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].HotKey != Nul && UpCaseChar(items[i].HotKey) == UpCaseChar(key))
            return int(i);
    return NoMenuChoice;
}

// A plain-text caller's menu: the items as lines, chosen by hot key.
int PlainMenu(const std::vector<MenuEntry>& items, std::string_view title) {
    if (!title.empty()) {
        DoorWriteTyped(title);
        DoorWriteLine();
    }
    for (const MenuEntry& item : items) {
        DoorWriteTyped(std::string(1, item.HotKey) + ") " + item.Text);
        DoorWriteLine();
    }
    DoorWrite("? ");
    for (;;) {
        char key = GetKey();
        if (key == Nul) {
            // Nul announces an extended key. Its second byte is read and dropped, or it could pass
            // for a hot key, as the scan code of Up (72) would for H.
            GetKey();
            continue;
        }
        if (key == Escape) {
            DoorWriteLine();
            return NoMenuChoice;
        }
        if (int chosen = ItemOfHotKey(items, key); chosen != NoMenuChoice) {
            DoorWriteTyped(std::string(1, items[size_t(chosen)].HotKey));
            DoorWriteLine();
            return chosen;
        }
    }
}

}  // namespace

ScreenWindow OpenScreenWindow(int left, int top, int width, int height, std::string_view title) {
    ScreenWindow window;
    // The cursor and colour are read before anything is drawn, because drawing the frame changes
    // them.
    window.CursorColumn = CursorColumn();
    window.CursorRow = CursorRow();
    window.Attr = Session.RemoteAttr;
    int lastRow = LastUsableRow();
    window.Left = std::clamp(left, 1, ScreenColumns - 1);
    window.Top = std::clamp(top, 1, lastRow - 1);
    // Measured from the clamped Left: on 80 columns, Left 75 and a width of 20 give 80 - 75 + 1 =
    // 6.
    window.Width = std::clamp(width, 2, ScreenColumns - window.Left + 1);
    window.Height = std::clamp(height, 2, lastRow - window.Top + 1);
    // A character in the last usable row's last cell would scroll the screen.
    if (window.Top + window.Height - 1 == lastRow &&
        window.Left + window.Width - 1 == ScreenColumns)
        --window.Width;
    window.Under.resize(size_t(window.Width * window.Height) * 2);
    // Rows of screen memory are longer than the window's, so each is copied on its own into the
    // packed buffer. This must come before the frame is drawn, or the frame itself would be saved.
    for (int y = 0; y < window.Height; ++y)
        std::memcpy(&window.Under[size_t(y * window.Width) * 2],
                    ScreenCell(window.Left, window.Top + y), size_t(window.Width) * 2);
    std::vector<uint8_t> frame = FrameCells(window.Width, window.Height, title);
    DrawScreenCells(frame.data(), window.Left, window.Top, window.Width, window.Height,
                    window.Left + 1, window.Top + 1, WindowInsideAttr);
    return window;
}

// Under holds the cells as they were at opening, so whatever was written there since is lost.
// Overlapping windows must be closed in the reverse order of opening, or an old frame comes back.
void CloseScreenWindow(const ScreenWindow& window) {
    DrawScreenCells(window.Under.data(), window.Left, window.Top, window.Width, window.Height,
                    window.CursorColumn, window.CursorRow, window.Attr);
}

int ShowMenu(int left, int top, const std::vector<MenuEntry>& items, std::string_view title,
             int first) {
    if (items.empty()) return NoMenuChoice;
    if (!Session.LocalMode && !Session.AnsiMode && !Session.AvatarMode)
        return PlainMenu(items, title);
    // The 2 is a blank on each side. A title of 10 gives 12 here and 14 with the borders, just the
    // width at which FrameCells shows it uncut.
    size_t widest = title.size() + 2;
    for (const MenuEntry& item : items) widest = std::max(widest, item.Text.size() + 2);
    ScreenWindow window = OpenScreenWindow(left, top, int(widest) + 2, int(items.size()) + 2, title);
    // The window may have been held to fewer rows than there are items. Those past shown are not
    // drawn, and neither the bar nor a hot key can choose them.
    int shown = std::min(int(items.size()), window.Height - 2);
    int bar = std::clamp(first, 0, shown - 1);
    for (int i = 0; i < shown; ++i) DrawItem(window, items[size_t(i)], i, i == bar);
    int chosen = NoMenuChoice;
    for (;;) {
        char key = GetKey();
        int next = bar;
        if (key == Nul) {
            auto code = uint8_t(GetKey());
            if (code == scan::Up) next = bar == 0 ? shown - 1 : bar - 1;
            if (code == scan::Down) next = bar == shown - 1 ? 0 : bar + 1;
            if (code == scan::Home) next = 0;
            if (code == scan::End) next = shown - 1;
        } else if (key == Enter) {
            chosen = bar;
            break;
        } else if (key == Escape) {
            break;
        } else if (int hot = ItemOfHotKey(items, key); hot != NoMenuChoice && hot < shown) {
            chosen = hot;
            break;
        }
        // Only the two rows that change are sent. The old row is drawn first, so the cursor ends
        // on the row with the bar.
        if (next != bar) {
            DrawItem(window, items[size_t(bar)], bar, false);
            DrawItem(window, items[size_t(next)], next, true);
            bar = next;
        }
    }
    CloseScreenWindow(window);
    return chosen;
}

}  // namespace door
