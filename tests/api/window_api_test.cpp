// kiva/window.h: a menu's choice by the cursor keys, by hot key and none
// by Escape, on ANSI, AVATAR and plain-text callers; and a window's box as
// drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_fixture.h"
#include "kiva/kiva.h"

namespace kiva_test {
namespace {

// Drives menus and a window through a door session and checks the choice returned, the lines a
// plain caller sees and the window's final size. Keys are sent after Start and wait there for Menu
// to read them. Results are copied to variables outside the body and checked once the run has
// ended.
class WindowApi : public DoorRun {};

// The hot keys are A, R and Q, and a choice is the item's index, 0 to 2.
const std::vector<kiva::MenuItem> Items = {
    {'A', "Answer a question"}, {'R', "See the results"}, {'Q', "Quit"}};

TEST_F(WindowApi, AMenuReturnsTheChoiceOrNone) {
    struct Case {
        const char* Name;
        std::string Typed;
        int First;
        int Chosen;
        // Enter and the cursor keys choose nothing for a plain caller. The q added to the keys
        // then picks index 2, which is why most cases expect 2 here.
        int PlainChosen;
    } cases[] = {
        {"Enter on the first", "\r", 0, 0, 2},
        {"Down twice", "\x1B[B\x1B[B\r", 0, 2, 2},
        {"Down in VT100's application mode", "\x1BOB\r", 0, 1, 2},
        {"Up from the first goes round", "\x1B[A\r", 0, 2, 2},
        {"Down from the last goes round", "\x1B[B\r", 2, 0, 2},
        {"End, then Home", "\x1B[F\x1B[H\r", 1, 0, 2},
        {"a hot key, either case", "xr", 0, 1, 1},
        {"the bar starts where asked", "\r", 1, 1, 2},
        {"Escape chooses none", "\x1B", 0, kiva::NoChoice, kiva::NoChoice},
    };
    for (int emulation : {1, 2, 0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(emulation) + ": " + c.Name);
            Door32Caller caller;
            caller.Emulation = emulation;
            Door32Host(caller);
            // No item has index -2, so a run that ended before Menu returned cannot pass for a
            // choice.
            int chosen = -2;
            EXPECT_EQ(Run([&] {
                          kiva::Start();
                          // A plain caller's menu ends with a hot key or Escape only.
                          Send(emulation == 0 && c.PlainChosen == 2 ? c.Typed + "q" : c.Typed);
                          chosen = kiva::Menu(10, 6, Items, "Vote", c.First);
                      }),
                      0);
            // Up is sent as ESC [ A. The plain caller must still end on 2, so the A inside the
            // sequence may not count as the hot key of item 0.
            EXPECT_EQ(chosen, emulation == 0 ? c.PlainChosen : c.Chosen);
        }
    }
}

TEST_F(WindowApi, APlainCallerGetsTheMenuAsLines) {
    Door32Caller caller;
    caller.Emulation = 0;
    Door32Host(caller);
    EXPECT_EQ(Run([&] {
                  kiva::Start();
                  // The small r is echoed as the item's own capital, R.
                  Send("r");
                  kiva::Menu(10, 6, Items, "Vote");
              }),
              0);
    EXPECT_NE(Received().find("Vote\r\nA) Answer a question\r\nR) See the results\r\nQ) Quit\r\n? R\r\n"),
              std::string::npos)
        << Received();
}

TEST_F(WindowApi, AWindowIsHeldToTheScreenAndClosesOnce) {
    Door32Host();
    int left = 0, top = 0, width = 0, height = 0;
    bool openAfter = true;
    EXPECT_EQ(Run([&] {
                  kiva::Start();
                  kiva::Window window;
                  window.Open(70, 20, 30, 10, "Big");
                  // The window lives only inside the body, so its measures are taken out before it
                  // closes.
                  left = window.Left(), top = window.Top();
                  width = window.Width(), height = window.Height();
                  window.Close();
                  window.Close();
                  openAfter = window.IsOpen();
              }),
              0);
    // Rows 24 and 25 are the sysop's status line; row 23's last cell would
    // scroll the screen.
    EXPECT_EQ(left, 70);
    EXPECT_EQ(top, 20);
    // Columns 70 to 79 leave 10 of the 30 asked for, and rows 20 to 23 leave 4 of the 10.
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 4);
    EXPECT_FALSE(openAfter);
}

}  // namespace
}  // namespace kiva_test
