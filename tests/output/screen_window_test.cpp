// Windows over a full screen: the box drawn on both screens in the kit's
// window colours, and after closing it both screens as they were, cell for
// cell and colour for colour. The caller's screen is what the caller's
// bytes make of a blank terminal, read with the kit's own ANSI and AVATAR
// interpreter into a second screen memory.
#include "door/output/screen_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/core/session_record.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/output/local_interpreter.h"
#include "output/output_fixture.h"

namespace door::test {
namespace {

using Cells = std::vector<uint8_t>;

Cells LocalScreen() {
    return Cells(Session.Screen, Session.Screen + sizeof Session.Screen);
}

class ScreenWindowTest : public OutputTest {
  protected:
    // The caller's screen after every byte the caller has received so far.
    Cells CallerScreen() {
        sent_ += ReadCaller();
        Cells local = LocalScreen();
        int column = CursorColumn(), row = CursorRow();
        uint8_t attr = Session.LocalAttr;
        Session.LocalAttr = 7;
        ConClrScr();
        for (char c : sent_)
            for (char shown : AvatarFilter(uint8_t(c))) LocalPut(uint8_t(shown));
        ReadCaller();  // what the AVATAR filter sends on: no byte for the caller
        Cells caller = LocalScreen();
        std::memcpy(Session.Screen, local.data(), local.size());
        ConGotoXY(column, row);
        Session.LocalAttr = attr;
        return caller;
    }
    // A full-screen layout: two header rows, a box at row 6, text below.
    void DrawLayout() {
        DoorWrite("`a31:`g1,1:`d32,80:`g2,1:Vote Booth`g60,1:`a30:Line 3");
        DoorWrite("`a23:`g1,2:`d196,80:");
        DoorWrite("`a14:`g10,6:\xDA`d196,40:\xBF`g10,7:\xB3 Question 1 `g51,7:\xB3");
        DoorWrite("`g10,8:\xC0`d196,40:\xD9`a7:`g1,20:Choose one: `a10:A `a12:B");
        DoorWrite("`a5:`g1,25:bottom`g30,12:");
    }
    std::string sent_;
};

// The differences between two screens, as "col,row" of each cell.
std::string Differences(const Cells& a, const Cells& b) {
    std::string out;
    for (size_t i = 0; i < a.size(); i += 2)
        if (a[i] != b[i] || a[i + 1] != b[i + 1])
            out += std::to_string(i / 2 % 80 + 1) + "," + std::to_string(i / 2 / 80 + 1) + " ";
    return out;
}

TEST_F(ScreenWindowTest, ClosingAWindowGivesBothScreensBackCellForCell) {
    for (Terminal terminal : {Terminal::Ansi, Terminal::Avatar}) {
        SCOPED_TRACE(terminal == Terminal::Ansi ? "ANSI" : "AVATAR");
        Start(terminal);
        sent_.clear();
        DrawLayout();
        Cells before = LocalScreen();
        ASSERT_EQ(Differences(CallerScreen(), before), "");
        int column = CursorColumn(), row = CursorRow();

        ScreenWindow window = OpenScreenWindow(5, 5, 30, 6, "Results");
        DoorWrite("`g7,7:A: \xDB\xDB\xDB");
        Cells open = LocalScreen();
        EXPECT_EQ(Differences(CallerScreen(), open), "");
        // The frame in the kit's colours, the title in its top edge, the
        // inside cleared; nothing outside the box touched.
        EXPECT_EQ(ScreenCell(5, 5)[0], 0xDA);
        EXPECT_EQ(ScreenCell(34, 5)[0], 0xBF);
        EXPECT_EQ(ScreenCell(5, 10)[0], 0xC0);
        EXPECT_EQ(ScreenCell(34, 10)[0], 0xD9);
        EXPECT_EQ(ScreenCell(5, 5)[1], WindowFrameAttr);
        EXPECT_EQ(ScreenRow(5).substr(4, 30).find(" Results "), 10u);
        EXPECT_EQ(ScreenCell(20, 8)[0], ' ');
        EXPECT_EQ(ScreenCell(20, 8)[1], WindowInsideAttr);
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) {
                if (c >= 5 && c <= 34 && r >= 5 && r <= 10) continue;
                size_t at = size_t((r - 1) * 80 + (c - 1)) * 2;
                ASSERT_TRUE(open[at] == before[at] && open[at + 1] == before[at + 1]) << c << "," << r;
            }

        CloseScreenWindow(window);
        EXPECT_EQ(Differences(LocalScreen(), before), "");
        EXPECT_EQ(Differences(CallerScreen(), before), "");
        EXPECT_EQ(CursorColumn(), column);
        EXPECT_EQ(CursorRow(), row);
        EXPECT_EQ(Session.RemoteAttr, 5);
        TearDown();
        SetUp();
    }
}

// Windows stack: closed in the reverse order, each gives back what was
// under it, the last the layout itself.
TEST_F(ScreenWindowTest, StackedWindowsCloseInTurn) {
    Start(Terminal::Ansi);
    DrawLayout();
    Cells before = LocalScreen();
    ScreenWindow outer = OpenScreenWindow(1, 1, 80, 25, "Outer");
    Cells outerShown = LocalScreen();
    ScreenWindow inner = OpenScreenWindow(60, 20, 40, 10, "Inner");  // held to the screen
    EXPECT_EQ(inner.Left + inner.Width - 1, 79);
    EXPECT_EQ(inner.Top + inner.Height - 1, 25);
    EXPECT_EQ(outer.Width, 79);  // the screen's last cell would scroll it
    CloseScreenWindow(inner);
    EXPECT_EQ(Differences(LocalScreen(), outerShown), "");
    CloseScreenWindow(outer);
    EXPECT_EQ(Differences(LocalScreen(), before), "");
    EXPECT_EQ(Differences(CallerScreen(), before), "");
}

}  // namespace
}  // namespace door::test
