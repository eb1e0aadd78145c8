// Windows and menus over the caller's screen, on both screens at once.
//
// A window is a box with a single-line frame in the kit's window colours
// (white on blue, the inside light gray on blue) and a title in its top
// edge. Closing it gives both screens back, cell for cell and colour for
// colour, what it covered, and puts the cursor and the colour back where
// they were when it opened. Windows may stack: close them in the reverse
// order. The box is held to the screen (rows 1 to 23 while the sysop's
// status line takes rows 24 and 25), and kept out of the last row's last
// column, where a character would scroll the screen. Inside, write with GotoXY and Write;
// what is written there stays the door's to keep inside the frame.
//
// A plain-text caller's terminal cannot put text anywhere: it gets what
// GotoXY gives it, and a menu comes to it as a list (see Menu).
//
// Every function here writes, and so may end the door (door.h); a
// destructor writes nothing, so a window left open when the door ends
// stays on the screen.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiva {

class Window {
  public:
    Window();
    ~Window();
    Window(Window&& other) noexcept;
    Window& operator=(Window&& other) noexcept;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Draws the box of width × height cells, the frame included (at least
    // 2 × 2), with its top left corner at column left, row top, and clears
    // its inside; the cursor is then at the inside's top left corner. A
    // window already open is closed first. May end the door.
    void Open(int left, int top, int width, int height, std::string_view title = {});
    // Gives back what the box covered. Closing a window that is not open
    // does nothing. May end the door.
    void Close();
    bool IsOpen() const;

    // The box as drawn (after holding it to the screen), the frame
    // included; 0 when not open.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;

  private:
    struct Handle;
    std::unique_ptr<Handle> box_;
};

// One item of a menu: the key that chooses it at once (either case; '\0'
// for none) and its text.
struct MenuItem {
    char HotKey = '\0';
    std::string Text;
};
constexpr int NoChoice = -1;

// Shows the items in a window at column left, row top, one a row, sized
// to the longest, with a highlight bar (black on light gray) on item first
// and each item's hot key in yellow. Up and Down move the bar (from the
// last round to the first), Home and End to the ends; Enter chooses the
// item under the bar, an item's hot key chooses it at once, Escape chooses
// none. The window closes (both screens as they were) before it returns the
// index of the chosen item, or NoChoice. A plain-text caller gets the title
// and the items as lines ("K) Text"), then "? ", and chooses by hot key
// (echoed) or Escape. May end the door.
int Menu(int left, int top, const std::vector<MenuItem>& items, std::string_view title = {},
         int first = 0);

}  // namespace kiva
