// A door session ready for output tests: started, the text device installed,
// a caller on the line with the chosen terminal, a clear 80 x 25 screen in
// attribute 7 and the status line off (or shown, with the door's window).
#pragma once

#include <string>
#include <string_view>

#include "support/door_test.h"

namespace door::test {

enum class Terminal { Plain, Ansi, Avatar };
// The terminal's name, for a case's name.
inline std::string TerminalName(Terminal terminal) {
    return terminal == Terminal::Plain ? "Plain" : terminal == Terminal::Ansi ? "Ansi" : "Avatar";
}

class OutputTest : public DoorTest {
  protected:
    void Start(Terminal terminal, bool statusLine = false);
    // What the caller has received; the line is looked at first, so that
    // bytes the door holds back are written out.
    std::string ReadCaller();
    // Feeds bytes to the local interpreter directly.
    static void Put(std::string_view bytes);
    // Puts text on a row of screen memory (characters only).
    static void Fill(int row, std::string_view text, int column = 1);
};

}  // namespace door::test
