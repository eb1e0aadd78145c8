// The split-screen chat in a door session: the layout, each side's editing
// keys, wrap and scrolling as the screen memory shows them, the same picture
// on the caller's ANSI terminal (rendered by an independent emulator), the
// AVATAR bytes, and the arrows kept from the time hot keys.
#include "door/chat/split_chat.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "chat/chat_test_support.h"
#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/line/cp437.h"
#include "door/line/local_console.h"
#include "support/ansi_render.h"

namespace door::test {
namespace {

// A key is a string, so the cases can join it to typed text. These must stand above EditCases and
// FullLineCases, which are built from them at start-up in the order of definition.
const std::string Home = ExtendedKey(scan::Home), Up = ExtendedKey(scan::Up),
                  Left = ExtendedKey(scan::Left), Right = ExtendedKey(scan::Right),
                  End = ExtendedKey(scan::End), Down = ExtendedKey(scan::Down),
                  Ins = ExtendedKey(scan::Ins), Del = ExtendedKey(scan::Del);

std::string Repeat(const std::string& keys, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += keys;
    return all;
}

class SplitChatTest : public ChatTest {
  protected:
    // What the screen, the cursor and the caller's terminal show while the
    // chat waits for its next key.
    struct Picture {
        std::vector<std::string> Rows;  // rows 1..25, code page 437
        int Column = 0, Row = 0;
        std::vector<std::string> Caller;  // the caller's 25 rows, UTF-8
    };
    // The picture is held by reference and filled while SplitChat runs, so it must outlive that
    // call. Rows are appended: the tests' check for 25 rows also shows that the look took place
    // exactly once.
    Turn Snap(Picture& picture) {
        return Look([this, &picture] {
            for (int row = 1; row <= 25; ++row) picture.Rows.push_back(ScreenRow(row));
            picture.Column = CursorColumn();
            picture.Row = CursorRow();
            // A terminal's picture is the result of all it was ever sent, and ReadCaller hands
            // over only new bytes, so they are gathered here for every rendering.
            Wire += ReadCaller();
            // An AVATAR caller's rows stay empty, so tests compare the two pictures only for ANSI.
            if (Session.AnsiMode) picture.Caller = RenderAnsi(Wire);
        });
    }
    // Rows 1..23 as UTF-8, to compare with the caller's terminal.
    static std::vector<std::string> Utf8Rows(const Picture& picture) {
        std::vector<std::string> rows;
        for (int row = 0; row < 23; ++row) rows.push_back(Cp437ToUtf8(picture.Rows[size_t(row)]));
        return rows;
    }
    // The caller's rows 1..23; byte 255 (a no-break space to the emulator)
    // is the blank the PC screen shows.
    static std::vector<std::string> First23(std::vector<std::string> rows) {
        // A list with no rows becomes 23 empty ones, so indexing stays in range and a picture that
        // was never rendered fails to match.
        rows.resize(23);
        for (std::string& row : rows)
            for (size_t at; (at = row.find("\xC2\xA0")) != std::string::npos;)
                row.replace(at, 2, " ");
        return rows;
    }
    std::string Wire;  // everything the caller has received
};

std::string Padded(const std::string& text) {
    // The text must have at most 80 characters: the size is unsigned, and a longer one would ask
    // for a huge number of blanks.
    return text + std::string(80 - text.size(), ' ');
}

struct LayoutCase {
    const char* name;
    int screenLength;
    int callerBar;  // the caller's window starts on the row after it
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitLayout : public SplitChatTest, public ::testing::WithParamInterface<LayoutCase> {};

// Shows where the caller's bar goes: lengths of 50 and 0 (unknown) give row 12 as 24 does, while
// 20 gives row 11.
TEST_P(SplitLayout, BarsAndWindowsFollowTheScreenLength) {
    const LayoutCase& c = GetParam();
    StartChatSession(Terminal::Ansi);
    // StartChatSession has set 24, so this must come after it.
    Session.ExitInfo.ScreenLength = uint16_t(c.screenLength);
    Picture picture;
    Play({Sysop("sysop"), Caller("caller"), Snap(picture), Sysop("\x1B")});
    EXPECT_EQ(SplitChat(), ChatResult::Ended);
    ASSERT_EQ(picture.Rows.size(), 25u);
    EXPECT_EQ(picture.Rows[0], Padded("THE SYSOP"));
    // callerBar counts rows from 1 and Rows from 0: bar 12 is Rows[11], and Rows[12], screen row
    // 13, is the caller's first line.
    EXPECT_EQ(picture.Rows[size_t(c.callerBar - 1)], Padded("JOHN SMITH"));
    EXPECT_EQ(picture.Rows[1], Padded("sysop"));
    EXPECT_EQ(picture.Rows[size_t(c.callerBar)], Padded("caller"));
    // The caller typed last: the cursor is after the caller's text.
    EXPECT_EQ(picture.Column, 7);
    EXPECT_EQ(picture.Row, c.callerBar + 1);
    EXPECT_EQ(Utf8Rows(picture), First23(picture.Caller));
}

INSTANTIATE_TEST_SUITE_P(Table, SplitLayout,
                         ::testing::Values(LayoutCase{"TwentyFourRows", 24, 12},
                                           LayoutCase{"FiftyRows", 50, 12},
                                           LayoutCase{"TwentyRows", 20, 11},
                                           LayoutCase{"UnknownLength", 0, 12}),
                         [](const ::testing::TestParamInfo<LayoutCase>& layout) {
                             return std::string(layout.param.name);
                         });

TEST_F(SplitChatTest, BarsAreBlackOnGreyAndTypingIsCyan) {
    StartChatSession(Terminal::Ansi);
    std::vector<uint8_t> barAttrs, textAttrs;
    // The attributes are read inside the look because the screen is cleared when the chat ends.
    Play({Sysop("abc"), Look([&] {
              for (int col = 1; col <= 80; ++col) barAttrs.push_back(ScreenAttr(col, 1));
              for (int col = 1; col <= 80; ++col) barAttrs.push_back(ScreenAttr(col, 12));
              for (int col = 1; col <= 3; ++col) textAttrs.push_back(ScreenAttr(col, 2));
          }),
          Sysop("\x1B")});
    SplitChat();
    // Two bars of 80 columns make 160. 112 is 7 * 16 + 0, black on grey; 3 is cyan on black.
    EXPECT_EQ(barAttrs, std::vector<uint8_t>(160, 112));
    EXPECT_EQ(textAttrs, std::vector<uint8_t>(3, 3));
}

struct EditCase {
    const char* name;
    std::string keys;  // the sysop's
    std::string row2;  // the sysop's first line afterwards
    int column;        // the cursor afterwards (row 2)
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

// The column is where the next key would land. In OvertypeByDefault two Lefts take the cursor from
// 4 to 2, "X" replaces "b" and the cursor ends on 3. In BackspaceRemovesTheCharacterBefore it goes
// from 5 to 3, the "b" in column 2 goes, and the cursor follows to 2.
// RightStopsAtColumnSeventyNine shows that column 80 is not reached.
const EditCase EditCases[] = {
    {"RightStopsAtColumnSeventyNine", "a" + Repeat(Right, 90), "a", 79},
    {"LeftStopsAtTheStart", "ab" + Repeat(Left, 5) + "X", "Xb", 2},
    {"UpStopsAtTheTop", Up + "q", "q", 2},
    {"OvertypeByDefault", "abc" + Left + Left + "X", "aXc", 3},
    {"HomeAndEnd", "abc" + Home + "Z" + End + "d", "Zbcd", 5},
    {"InsertShiftsTheRest", "abc" + Home + Ins + "XY", "XYabc", 3},
    {"InsertTwiceIsOvertypeAgain", "abc" + Home + Ins + Ins + "XY", "XYc", 3},
    {"BackspaceRemovesTheCharacterBefore", "abcd" + Left + Left + "\b", "acd", 2},
    {"BackspaceAtTheStartDoesNothing", "ab" + Home + "\b", "ab", 1},
    {"DeleteRemovesTheCharacterAt", "abcd" + Home + Del, "bcd", 1},
    {"DeleteInsideTheLine", "abcd" + Left + Left + Left + Del, "acd", 2},
    {"ControlBytesAndBackquoteShowNothing", std::string("a\x01\x0B\x16`\x19\x1A", 7) + "b", "ab",
     3},
};

class SplitEdit : public SplitChatTest,
                  public ::testing::WithParamInterface<std::tuple<Terminal, EditCase>> {};

TEST_P(SplitEdit, BothScreensShowTheEdit) {
    auto [terminal, c] = GetParam();
    StartChatSession(terminal);
    Picture picture;
    Play({Sysop(c.keys), Snap(picture), Sysop("\x1B")});
    SplitChat();
    ASSERT_EQ(picture.Rows.size(), 25u);
    EXPECT_EQ(picture.Rows[1], Padded(c.row2));
    EXPECT_EQ(picture.Column, c.column);
    EXPECT_EQ(picture.Row, 2);
    if (terminal == Terminal::Ansi) {
        EXPECT_EQ(Utf8Rows(picture), First23(picture.Caller));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SplitEdit,
                         ::testing::Combine(::testing::Values(Terminal::Ansi, Terminal::Avatar),
                                            ::testing::ValuesIn(EditCases)),
                         [](const auto& edit) {
                             // GoogleTest wants each name in a suite to be unique, and each case
                             // comes twice, so the terminal goes in front.
                             return std::string(std::get<0>(edit.param) == Terminal::Ansi
                                                    ? "Ansi"
                                                    : "Avatar") +
                                    std::get<1>(edit.param).name;
                         });

TEST_F(SplitChatTest, InsertMarkShowsOnTheSidesBar) {
    StartChatSession(Terminal::Ansi);
    Picture on, off, callerOn;
    // The caller's ^V is the Ins key.
    Play({Sysop(Ins), Snap(on), Sysop(Ins), Snap(off), Caller("\x16"), Snap(callerOn),
          Sysop("\x1B")});
    SplitChat();
    ASSERT_EQ(on.Rows.size(), 25u);
    ASSERT_EQ(off.Rows.size(), 25u);
    ASSERT_EQ(callerOn.Rows.size(), 25u);
    // Nine letters and 65 blanks put the mark in column 75; the caller's ten letters and 64 blanks
    // give the same column.
    EXPECT_EQ(on.Rows[0], Padded("THE SYSOP" + std::string(65, ' ') + "I"));
    EXPECT_EQ(off.Rows[0], Padded("THE SYSOP"));
    EXPECT_EQ(callerOn.Rows[11], Padded("JOHN SMITH" + std::string(64, ' ') + "I"));
    EXPECT_EQ(callerOn.Rows[0], Padded("THE SYSOP"));
}

TEST_F(SplitChatTest, WordReachingTheLastColumnMovesToTheNextLine) {
    StartChatSession(Terminal::Ansi);
    std::string first = std::string(70, 'a') + " " + "bcdefgh";  // 78 characters
    Picture picture;
    // The "i" makes 79 characters and sends "bcdefghi" down; the "j" follows it there, which
    // leaves the cursor in column 10.
    Play({Sysop(first + "ij"), Snap(picture), Sysop("\x1B")});
    SplitChat();
    ASSERT_EQ(picture.Rows.size(), 25u);
    EXPECT_EQ(picture.Rows[1], Padded(std::string(70, 'a')));
    EXPECT_EQ(picture.Rows[2], Padded("bcdefghij"));
    EXPECT_EQ(picture.Column, 10);
    EXPECT_EQ(picture.Row, 3);
    EXPECT_EQ(Utf8Rows(picture), First23(picture.Caller));
}

TEST_F(SplitChatTest, TypingInTheLastColumnWrapsAtOnce) {
    StartChatSession(Terminal::Ansi);
    Picture picture;
    // From column 2 the cursor needs 77 Rights to reach 79, where the rest do nothing, so the "x"
    // is typed into the last column.
    Play({Sysop("a" + Repeat(Right, 90) + "xy"), Snap(picture), Sysop("\x1B")});
    SplitChat();
    ASSERT_EQ(picture.Rows.size(), 25u);
    // The "x" is a word of its own after the blanks: it moves down.
    EXPECT_EQ(picture.Rows[1], Padded("a"));
    EXPECT_EQ(picture.Rows[2], Padded("xy"));
    EXPECT_EQ(picture.Column, 3);
    EXPECT_EQ(picture.Row, 3);
    EXPECT_EQ(Utf8Rows(picture), First23(picture.Caller));
}

TEST_F(SplitChatTest, UnbrokenLineJustContinuesOnTheNext) {
    StartChatSession(Terminal::Avatar);
    Picture picture;
    Play({Sysop(std::string(79, 'w') + "xy"), Snap(picture), Sysop("\x1B")});
    SplitChat();
    ASSERT_EQ(picture.Rows.size(), 25u);
    EXPECT_EQ(picture.Rows[1], Padded(std::string(79, 'w')));
    EXPECT_EQ(picture.Rows[2], Padded("xy"));
}

// End on a line of all 79 columns: the cursor wraps as after typing the
// line's last character, so the next key lands on the next line.
struct FullLineCase {
    const char* name;
    std::string keys;  // the sysop's
    std::string row2, row3;
    int column;  // the cursor afterwards (row 3)
};

void PrintTo(const FullLineCase& c, std::ostream* os) {
    *os << c.name;
}

// In LastWordMoves the typed line has 78 characters and does not wrap; the inserted "Z" makes it
// 79. End then moves "bcdefgh" to row 3, "X" goes in column 8 and the cursor ends on 9.
const FullLineCase FullLineCases[] = {
    // Typing the 79th character has already wrapped; Up goes back to the line.
    {"Unbroken", std::string(79, 'w') + Up + End + "X", std::string(79, 'w'), "X", 2},
    // The line filled up by insert: its last word moves down.
    {"LastWordMoves", std::string(70, 'a') + " bcdefgh" + Home + Ins + "Z" + End + "X",
     "Z" + std::string(70, 'a'), "bcdefghX", 9},
};

class SplitFullLine : public SplitChatTest,
                      public ::testing::WithParamInterface<std::tuple<Terminal, FullLineCase>> {};

TEST_P(SplitFullLine, EndWrapsAsTypingDoes) {
    auto [terminal, c] = GetParam();
    StartChatSession(terminal);
    Picture picture;
    Play({Sysop(c.keys), Snap(picture), Sysop("\x1B")});
    SplitChat();
    ASSERT_EQ(picture.Rows.size(), 25u);
    EXPECT_EQ(picture.Rows[1], Padded(c.row2));
    EXPECT_EQ(picture.Rows[2], Padded(c.row3));
    EXPECT_EQ(picture.Column, c.column);
    EXPECT_EQ(picture.Row, 3);
    if (terminal == Terminal::Ansi) {
        EXPECT_EQ(Utf8Rows(picture), First23(picture.Caller));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SplitFullLine,
                         ::testing::Combine(::testing::Values(Terminal::Ansi, Terminal::Avatar),
                                            ::testing::ValuesIn(FullLineCases)),
                         [](const auto& edit) {
                             return std::string(std::get<0>(edit.param) == Terminal::Ansi
                                                    ? "Ansi"
                                                    : "Avatar") +
                                    std::get<1>(edit.param).name;
                         });

// Lines "L1" to "Ln", each ended by Enter.
std::string Lines(int n) {
    std::string keys;
    // The Enter after the last line leaves the cursor on the line below it, so tests that mean to
    // fill a window type its last line without one.
    for (int i = 1; i <= n; ++i) keys += "L" + std::to_string(i) + "\r";
    return keys;
}

TEST_F(SplitChatTest, AnsiWindowScrollsByFiveWithARedraw) {
    StartChatSession(Terminal::Ansi);
    Picture full, scrolled;
    // The sysop's window holds ten lines (rows 2 to 11).
    Play({Sysop(Lines(9) + "L10"), Snap(full), Sysop("\r"), Snap(scrolled), Sysop("\x1B")});
    SplitChat();
    ASSERT_EQ(full.Rows.size(), 25u);
    ASSERT_EQ(scrolled.Rows.size(), 25u);
    EXPECT_EQ(full.Rows[10], Padded("L10"));
    // L1 to L5 are gone and L6 to L10 stand on rows 2 to 6: for i = 0, Rows[1] holds "L6". The
    // cursor goes on at row 7, the first free one.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(scrolled.Rows[size_t(1 + i)], Padded("L" + std::to_string(6 + i)));
    for (int row = 7; row <= 11; ++row) EXPECT_EQ(scrolled.Rows[size_t(row - 1)], Padded(""));
    EXPECT_EQ(scrolled.Rows[11], Padded("JOHN SMITH"));
    EXPECT_EQ(scrolled.Column, 1);
    EXPECT_EQ(scrolled.Row, 7);
    EXPECT_EQ(Utf8Rows(scrolled), First23(scrolled.Caller));
}

TEST_F(SplitChatTest, AvatarWindowScrollsByOneOnTheTerminal) {
    StartChatSession(Terminal::Avatar);
    Picture scrolled;
    std::string sent;
    // The caller's window holds eleven lines (rows 13 to 23).
    Play({Caller(Lines(10) + "L11"), Look([&] { sent = ReadCaller(); }), Caller("\r"),
          Snap(scrolled), Sysop("\x1B")});
    SplitChat();
    ASSERT_EQ(scrolled.Rows.size(), 25u);
    // One line up: "L1" is gone, "L2" is on row 13 and "L11" on row 22, which leaves row 23 free
    // for the cursor.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(scrolled.Rows[size_t(12 + i)], Padded("L" + std::to_string(2 + i)));
    EXPECT_EQ(scrolled.Rows[22], Padded(""));
    EXPECT_EQ(scrolled.Rows[11], Padded("JOHN SMITH"));
    EXPECT_EQ(scrolled.Row, 23);
    EXPECT_EQ(scrolled.Column, 1);
    // Rows 13 to 23, columns 1 to 80, one line up.
    EXPECT_NE(Wire.find("\x16\x0A\x01\x0D\x01\x17\x50"), std::string::npos);
    // Filling eleven lines needs no scroll, so the command must not be there yet.
    EXPECT_EQ(sent.find("\x16\x0A"), std::string::npos);
}

TEST_F(SplitChatTest, DownPastTheBottomScrolls) {
    StartChatSession(Terminal::Ansi);
    Picture picture;
    // Nine Downs go from row 2 to row 11, the tenth scrolls by five and lands on row 7. The column
    // is kept, so the "x" follows three blanks.
    Play({Sysop("top" + Repeat(Down, 10) + "x"), Snap(picture), Sysop("\x1B")});
    SplitChat();
    ASSERT_EQ(picture.Rows.size(), 25u);
    EXPECT_EQ(picture.Rows[1], Padded(""));  // "top" has scrolled away
    EXPECT_EQ(picture.Rows[6], Padded("   x"));
    EXPECT_EQ(picture.Row, 7);
    EXPECT_EQ(picture.Column, 5);
}

TEST_F(SplitChatTest, SmallWindowsScrollWithoutLosingTheCursor) {
    StartChatSession(Terminal::Ansi);
    Session.ExitInfo.ScreenLength = 8;  // windows of three rows (2-4) and three (6-8)
    Picture picture;
    // The third Enter scrolls the whole window away; typing goes on at its top.
    Play({Sysop(Lines(4) + "x"), Snap(picture), Sysop("\x1B")});
    SplitChat();
    ASSERT_EQ(picture.Rows.size(), 25u);
    EXPECT_EQ(picture.Rows[4], Padded("JOHN SMITH"));
    // L1 to L3 fill rows 2 to 4. A scroll of five is more than the window holds, so it empties,
    // "L4" goes on row 2 and "x" on row 3.
    EXPECT_EQ(picture.Rows[1], Padded("L4"));
    EXPECT_EQ(picture.Rows[2], Padded("x"));
    EXPECT_EQ(picture.Rows[3], Padded(""));
    EXPECT_EQ(picture.Row, 3);
    EXPECT_EQ(picture.Column, 2);
    EXPECT_EQ(Utf8Rows(picture), First23(picture.Caller));
}

// The counter is at file scope because the hot key table holds plain function pointers, which
// carry no state; the test sets it back to 0.
int timeKeyCalls = 0;
void CountingTimeKey() {
    ++timeKeyCalls;
}

TEST_F(SplitChatTest, ArrowsMoveTheCursorInsteadOfChangingTheTime) {
    StartChatSession(Terminal::Ansi);
    // 72 and 80 are the codes of Up and Down.
    Session.HotKeyTable[72] = CountingTimeKey;
    Session.HotKeyTable[80] = CountingTimeKey;
    timeKeyCalls = 0;
    Picture picture;
    // The "b" goes in column 2 of row 4, since Down keeps the column. Up then takes the cursor to
    // row 3, column 3, for the "c".
    Play({Sysop("a" + Down + Down + "b" + Up + "c"), Snap(picture), Sysop("\x1B")});
    SplitChat();
    EXPECT_EQ(timeKeyCalls, 0);
    ASSERT_EQ(picture.Rows.size(), 25u);
    EXPECT_EQ(picture.Rows[3], Padded(" b"));
    EXPECT_EQ(picture.Rows[2], Padded("  c"));
    // Afterwards the arrows are the time keys again.
    EXPECT_EQ(Session.HotKeyTable[72], CountingTimeKey);
    EXPECT_EQ(Session.HotKeyTable[80], CountingTimeKey);
}

TEST_F(SplitChatTest, BellGoesToTheCallerAlone) {
    StartChatSession(Terminal::Ansi);
    std::string sent;
    // The first look throws away what "ab" sent, so the second gets only what the bell caused.
    Play({Sysop("ab"), Look([&] { ReadCaller(); }), Sysop("\a"), Look([&] { sent = ReadCaller(); }),
          Sysop("\x1B")});
    SplitChat();
    EXPECT_EQ(sent, "\a");
}

struct ResultCase {
    const char* name;
    std::vector<Turn> turns;
    ChatResult result;
};

void PrintTo(const ResultCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitResult : public SplitChatTest, public ::testing::WithParamInterface<ResultCase> {};

// The codes of Alt-R and Alt-[ are 13 and 1B in hex, the values of ^S and Escape, so they give the
// same results. In CallersKeysDoNot the result would be Switch if the caller's ^S counted.
TEST_P(SplitResult, SysopAloneEndsTheChat) {
    StartChatSession(Terminal::Ansi);
    Play(GetParam().turns);
    EXPECT_EQ(SplitChat(), GetParam().result);
    // Both screens are cleared at the end.
    EXPECT_EQ(ScreenRow(1), Padded(""));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitResult,
    ::testing::Values(
        ResultCase{"Escape", {Sysop("\x1B")}, ChatResult::Ended},
        ResultCase{"CtrlS", {Sysop("\x13")}, ChatResult::Switch},
        ResultCase{"AltR", {Sysop(ExtendedKey(scan::AltR))}, ChatResult::Switch},
        ResultCase{"AltBracket", {Sysop(std::string("\0\x1B", 2))}, ChatResult::Ended},
        ResultCase{"CallersKeysDoNot", {Caller("\x13"), Sysop("\x1B")}, ChatResult::Ended}),
    [](const ::testing::TestParamInfo<ResultCase>& r) { return std::string(r.param.name); });

// Bytes a caller's line noise or a runaway program might send: anything,
// escape sequences included, from a fixed seed.
std::string Noise(size_t count) {
    std::string bytes;
    // The fixed start makes each run send the same bytes. The multiplication may pass 32 bits:
    // unsigned numbers wrap, which the generator relies on.
    uint32_t seed = 12345;
    const char* sequences[] = {"\x1B[A", "\x1B[B",      "\x1B[C", "\x1B[D",   "\x1B[2J",
                               "\x1B[H", "\x1B[99;99H", "\x1BO",  "\x16\x0A", "\x19"};
    // A sequence is added whole, so the result can be up to seven bytes longer than count.
    while (bytes.size() < count) {
        seed = seed * 1103515245 + 12345;
        // The low bits of such a generator repeat after a few steps, so the byte comes from bits
        // 16 to 23.
        uint8_t b = uint8_t(seed >> 16);
        if (b < 16) {
            // Sixteen of 256 values lead here, so about one step in 16 adds a whole sequence. Byte
            // 0 and the Enter are among them and are never sent as such.
            bytes += sequences[b % 10];
        } else if (b < 128 && b > 90) {
            // 91 to 127 become 31 to 67: 92 gives 32, a blank, and 127 gives 67, the letter "C".
            bytes += char(b - 60);  // plenty of blanks and letters, for wraps
        } else {
            bytes += char(b);
        }
    }
    return bytes;
}

class SplitNoise : public SplitChatTest, public ::testing::WithParamInterface<Terminal> {};

TEST_P(SplitNoise, CallerTypingWithoutEndKeepsTheLayout) {
    StartChatSession(GetParam());
    Picture picture;
    std::vector<Turn> turns;
    // Each turn starts the same noise from its beginning; the growing length, 1500 to 1507, lets
    // it end in different places.
    for (int i = 0; i < 8; ++i) turns.push_back(Caller(Noise(1500 + size_t(i))));
    turns.push_back(Snap(picture));
    turns.push_back(Sysop("\x1B"));
    Play(turns);
    EXPECT_EQ(SplitChat(), ChatResult::Ended);
    ASSERT_EQ(picture.Rows.size(), 25u);
    EXPECT_EQ(picture.Rows[0], Padded("THE SYSOP"));
    // Only the start of the bar is compared, because a ^V in the noise may have left the insert
    // mark at its right.
    EXPECT_EQ(picture.Rows[11].substr(0, 11), "JOHN SMITH ");
    // The caller typed last, so the cursor must be in the caller's window, rows 13 to 23.
    EXPECT_GE(picture.Row, 13);
    EXPECT_LE(picture.Row, 23);
    if (GetParam() == Terminal::Ansi) {
        std::vector<std::string> local = Utf8Rows(picture), caller = First23(picture.Caller);
        for (size_t r = 0; r < 23; ++r) EXPECT_EQ(local[r], caller[r]) << "row " << r + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, SplitNoise, ::testing::Values(Terminal::Ansi, Terminal::Avatar),
                         [](const ::testing::TestParamInfo<Terminal>& kind) {
                             return std::string(kind.param == Terminal::Ansi ? "Ansi" : "Avatar");
                         });

}  // namespace
}  // namespace door::test
