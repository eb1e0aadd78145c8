// Windows over the caller's screen: a framed box drawn on both screens
// that gives back, when it closes, the cells it covered; and a menu in such
// a box, a highlight bar moved with the cursor keys over items that each
// have a hot key. For the door kit's Window and Menu.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace door {

// The kit's window colours: the frame and its title white on blue, the
// inside light gray on blue, a hot key yellow, the highlight bar black on
// light gray.
constexpr uint8_t WindowFrameAttr = 0x1F, WindowInsideAttr = 0x17, WindowHotKeyAttr = 0x1E,
                  WindowBarAttr = 0x70;

struct ScreenWindow {
    int Left = 1, Top = 1, Width = 0, Height = 0;  // as drawn, the frame included
    std::vector<uint8_t> Under;                    // the cells it covers, row by row
    int CursorColumn = 1, CursorRow = 1;           // the cursor before it opened
    uint8_t Attr = 7;                              // the caller's attribute then
};

// Draws a box of width × height cells (at least 2 × 2, the frame
// included) at (left, top), held to the screen's usable rows (and off the
// last usable row's last cell, which would scroll the screen), with the
// title centred in its top edge, and clears its inside; the cursor is left
// at the inside's top left in the inside's colour.
ScreenWindow OpenScreenWindow(int left, int top, int width, int height, std::string_view title);
// Puts the covered cells back on both screens, and the cursor and colour.
void CloseScreenWindow(const ScreenWindow& window);

struct MenuEntry {
    char HotKey;
    std::string Text;
};
constexpr int NoMenuChoice = -1;

// Shows the items in a window at (left, top), one a row, the bar on item
// first: Up and Down move it (round from the last to the first), Home and
// End to the ends, Enter chooses the item under it, an item's hot key
// (either case) chooses that item at once, Escape chooses none. The window
// closes before it returns the item's index or NoMenuChoice. A plain-text
// caller gets the items as lines ("K) Text") and a prompt, and chooses by
// hot key or Escape.
int ShowMenu(int left, int top, const std::vector<MenuEntry>& items, std::string_view title,
             int first);

}  // namespace door
