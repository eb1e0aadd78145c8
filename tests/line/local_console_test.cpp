// Screen memory operations of the local console: the console stream with
// wrap and scroll inside a window, clears, line insert and delete, cursor
// moves, the key queue and the plain wait.
#include "door/line/local_console.h"

#include <gtest/gtest.h>

#include <string>

#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "support/door_test.h"

namespace door {
namespace {

class LocalConsoleTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        // A screen full of '#' in attribute 0x07, so that every cell a
        // window operation must not touch is recognisable.
        for (int row = 1; row <= ScreenRows; ++row)
            for (int col = 1; col <= ScreenColumns; ++col) {
                ScreenCell(col, row)[0] = '#';
                ScreenCell(col, row)[1] = 0x07;
            }
    }

    // Columns from..to of a screen row.
    std::string Cells(int row, int from, int to) const {
        return ScreenRow(row).substr(from - 1, to - from + 1);
    }

    void ExpectCursor(int column, int row) const {
        EXPECT_EQ(CursorColumn(), column);
        EXPECT_EQ(CursorRow(), row);
    }

    // Everything outside columns 10-19, rows 5-8 is still '#'.
    void ExpectOutsideUntouched() const {
        for (int row = 1; row <= ScreenRows; ++row) {
            std::string text = ScreenRow(row);
            for (int col = 1; col <= ScreenColumns; ++col) {
                bool inside = col >= 10 && col <= 19 && row >= 5 && row <= 8;
                if (!inside) {
                    ASSERT_EQ(text[size_t(col - 1)], '#') << "column " << col << " row " << row;
                }
            }
        }
    }
};

TEST_F(LocalConsoleTest, WritesInAttributeAndWrapsAtOnceAfterTheLastColumn) {
    Session.LocalAttr = 0x1E;
    ConGotoXY(79, 1);
    ConWrite("ab");
    EXPECT_EQ(Cells(1, 79, 80), "ab");
    EXPECT_EQ(ScreenAttr(80, 1), 0x1E);
    ExpectCursor(1, 2);  // on the next row at once, before anything else is written
    ConWrite("c");
    EXPECT_EQ(Cells(2, 1, 1), "c");
    ExpectCursor(2, 2);
}

TEST_F(LocalConsoleTest, WrapsAndScrollsInsideTheWindow) {
    ConWindow(10, 5, 19, 8);
    Session.LocalAttr = 0x17;
    ConClrScr();
    ConWrite("0123456789AB");
    EXPECT_EQ(Cells(5, 10, 19), "0123456789");
    EXPECT_EQ(Cells(6, 10, 19), "AB        ");
    ExpectCursor(3, 2);
    ConWrite("\r\nthree\r\nfour\r\nfive");
    EXPECT_EQ(Cells(5, 10, 19), "AB        ");
    EXPECT_EQ(Cells(6, 10, 19), "three     ");
    EXPECT_EQ(Cells(7, 10, 19), "four      ");
    EXPECT_EQ(Cells(8, 10, 19), "five      ");
    EXPECT_EQ(ScreenAttr(19, 8), 0x17);  // the row scrolled in is blank in the attribute
    ExpectCursor(5, 4);
    ExpectOutsideUntouched();
}

TEST_F(LocalConsoleTest, WritingTheWindowsLastCellScrollsAtOnce) {
    ConWindow(10, 5, 19, 8);
    ConClrScr();
    ConWrite("top");
    ConGotoXY(1, 4);
    ConWrite("0123456789");
    EXPECT_EQ(Cells(5, 10, 19), "          ");  // "top" scrolled out
    EXPECT_EQ(Cells(7, 10, 19), "0123456789");
    EXPECT_EQ(Cells(8, 10, 19), "          ");
    ExpectCursor(1, 4);
    ExpectOutsideUntouched();
}

TEST_F(LocalConsoleTest, ControlCharacters) {
    ConWindow(10, 5, 19, 8);
    ConClrScr();
    ConWrite("\b");  // at the window's left edge: stays
    ExpectCursor(1, 1);
    ConWrite("abc\b\bX");  // BS moves left without erasing
    EXPECT_EQ(Cells(5, 10, 13), "aXc ");
    ExpectCursor(3, 1);
    ConWrite("\n");  // LF keeps the column
    ExpectCursor(3, 2);
    ConWrite("\r");
    ExpectCursor(1, 2);
    ConWrite("\a");  // BEL rings and writes nothing
    ExpectCursor(1, 2);
    EXPECT_EQ(Cells(6, 10, 19), "          ");
    ConWrite("\t\x1B");  // other control codes are glyphs, as on the PC screen
    EXPECT_EQ(Cells(6, 10, 11), "\t\x1B");
    ExpectOutsideUntouched();
}

TEST_F(LocalConsoleTest, ClearWindowAndClearToEndOfLine) {
    ConWindow(10, 5, 19, 8);
    Session.LocalAttr = 0x4F;
    ConGotoXY(4, 3);
    ConClrScr();
    ExpectCursor(1, 1);
    for (int row = 5; row <= 8; ++row) EXPECT_EQ(Cells(row, 10, 19), "          ");
    EXPECT_EQ(ScreenAttr(10, 5), 0x4F);
    EXPECT_EQ(ScreenAttr(19, 8), 0x4F);
    ExpectOutsideUntouched();

    ConWrite("0123456789");  // fills row 1 of the window, cursor to row 2
    ConWrite("abcdefghij");
    ConGotoXY(4, 1);
    Session.LocalAttr = 0x02;
    ConClrEol();
    EXPECT_EQ(Cells(5, 10, 19), "012       ");
    EXPECT_EQ(ScreenAttr(13, 5), 0x02);
    EXPECT_EQ(ScreenAttr(12, 5), 0x4F);
    EXPECT_EQ(Cells(6, 10, 19), "abcdefghij");
    ExpectCursor(4, 1);
    ExpectOutsideUntouched();
}

TEST_F(LocalConsoleTest, InsertAndDeleteLineInsideTheWindow) {
    ConWindow(10, 5, 19, 8);
    ConClrScr();
    ConWrite("A\r\nB\r\nC\r\nD");
    Session.LocalAttr = 0x30;
    ConGotoXY(5, 2);
    ConInsLine();
    EXPECT_EQ(Cells(5, 10, 11), "A ");
    EXPECT_EQ(Cells(6, 10, 11), "  ");
    EXPECT_EQ(ScreenAttr(10, 6), 0x30);
    EXPECT_EQ(Cells(7, 10, 11), "B ");
    EXPECT_EQ(Cells(8, 10, 11), "C ");  // D went off the window's bottom
    ExpectCursor(5, 2);
    ExpectOutsideUntouched();

    ConDelLine();
    EXPECT_EQ(Cells(5, 10, 11), "A ");
    EXPECT_EQ(Cells(6, 10, 11), "B ");
    EXPECT_EQ(Cells(7, 10, 11), "C ");
    EXPECT_EQ(Cells(8, 10, 11), "  ");
    EXPECT_EQ(ScreenAttr(10, 8), 0x30);
    ExpectCursor(5, 2);
    ExpectOutsideUntouched();
}

TEST_F(LocalConsoleTest, InsertAndDeleteOnTheWindowsEdgeRows) {
    ConWindow(10, 5, 19, 8);
    ConClrScr();
    ConWrite("A\r\nB\r\nC\r\nD");
    ConGotoXY(1, 4);
    ConInsLine();  // the bottom row is blanked, nothing moves
    EXPECT_EQ(Cells(7, 10, 10) + Cells(8, 10, 10), "C ");
    ConGotoXY(1, 1);
    ConDelLine();
    EXPECT_EQ(Cells(5, 10, 10) + Cells(6, 10, 10) + Cells(7, 10, 10) + Cells(8, 10, 10), "BC  ");
    ExpectOutsideUntouched();
}

struct Move {
    int Column, Row;
    bool Moves;
};

TEST_F(LocalConsoleTest, GotoXYIgnoresPositionsOutsideTheWindow) {
    ConWindow(10, 5, 19, 8);
    const Move moves[] = {
        {1, 1, true},  {10, 4, true},  {0, 1, false},   {1, 0, false}, {11, 1, false},
        {1, 5, false}, {-3, 2, false}, {5, 300, false}, {10, 1, true},
    };
    for (const Move& m : moves) {
        ConGotoXY(3, 2);
        ConGotoXY(m.Column, m.Row);
        if (m.Moves) {
            ExpectCursor(m.Column, m.Row);
        } else {
            ExpectCursor(3, 2);
        }
        EXPECT_EQ(Session.CursorX, Session.WindowLeft + CursorColumn() - 1);
    }
}

TEST_F(LocalConsoleTest, WindowKeepsTheCursorInsideAndIgnoresBadWindows) {
    ConGotoXY(15, 6);
    ConWindow(10, 5, 19, 8);
    ExpectCursor(6, 2);  // absolute (15, 6) is inside the new window
    ConWindow(1, 1, 80, 3);
    ExpectCursor(1, 1);  // outside: home
    ConWindow(5, 1, 4, 3);
    ConWindow(1, 1, 81, 25);
    ConWindow(1, 0, 80, 25);
    ConWindow(1, 1, 80, 26);
    EXPECT_EQ(Session.WindowRight, 80);
    EXPECT_EQ(Session.WindowBottom, 3);
}

TEST_F(LocalConsoleTest, ScreenCellIsRowMajorCharacterThenAttribute) {
    ConGotoXY(3, 2);
    Session.LocalAttr = 0x5A;
    ConWrite("Q");
    EXPECT_EQ(Session.Screen[(1 * 80 + 2) * 2], 'Q');
    EXPECT_EQ(Session.Screen[(1 * 80 + 2) * 2 + 1], 0x5A);
    EXPECT_EQ(ScreenCell(3, 2), &Session.Screen[(1 * 80 + 2) * 2]);
}

TEST_F(LocalConsoleTest, TestKeysReadInOrderWithTheirShiftFlags) {
    EXPECT_FALSE(ConKeyPressed());
    EXPECT_EQ(ConReadKey(), 0);  // no keyboard: NUL at once instead of waiting
    ConPushTestKeys("a");
    ConPushTestKeys(test::ExtendedKey(scan::AltC), 0x02);
    ASSERT_TRUE(ConKeyPressed());
    EXPECT_EQ(ConReadKey(), 'a');
    EXPECT_EQ(ConShiftFlags(), 0);
    EXPECT_EQ(ConReadKey(), 0);
    EXPECT_EQ(ConShiftFlags(), 0x02);
    EXPECT_EQ(ConReadKey(), 0x2E);
    EXPECT_FALSE(ConKeyPressed());
    EXPECT_EQ(ConKeyboardFd(), -1);  // headless: nothing to poll
}

TEST_F(LocalConsoleTest, KeyQueueKeepsWhatFitsWhenFlooded) {
    ConPushTestKeys(std::string(300, 'k'));
    int count = 0;
    while (ConKeyPressed()) {
        EXPECT_EQ(ConReadKey(), 'k');
        ++count;
    }
    EXPECT_EQ(count, 256);
}

TEST_F(LocalConsoleTest, DelayRunsOnTheTestClock) {
    uint64_t before = Clock.Microseconds;
    ConDelay(1500);
    EXPECT_EQ(Clock.Microseconds - before, 1500000u);
}

}  // namespace
}  // namespace door
