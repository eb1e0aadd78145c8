// The local interpreter: ANSI sequences and AVATAR commands as the local
// screen memory shows them, and what the AVATAR filter sends to the caller.
#include "door/output/local_interpreter.h"

#include <gtest/gtest.h>

#include <string>

#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/output/output_state.h"
#include "output/output_fixture.h"

namespace door::test {
namespace {

// Feeds control sequences and text to the local screen and compares the resulting cells, cursor
// and attributes. Put hands bytes straight to the local interpreter, so its tests see the screen
// side alone; DoorWrite takes them through the output path, so ReadCaller can also show what was
// sent on. The two tables drive parameterised tests that start from a set position, while the
// single tests follow longer effects such as insert mode, scrolling and patterns. Start comes
// first in each test, because it sets the terminal mode, window and attributes the checks rely on.
struct AnsiCase {
    const char* name;
    int fromX, fromY;
    // A PC text attribute: bits 0-2 foreground, bit 3 bright, bits 4-6 background, bit 7 blink.
    // 0x9E is thus blinking bright yellow on blue.
    uint8_t fromAttr;
    std::string input;
    int endX, endY;
    uint8_t endAttr;
};

class AnsiSequence : public OutputTest, public ::testing::WithParamInterface<AnsiCase> {};

TEST_P(AnsiSequence, MovesAndColours) {
    const AnsiCase& c = GetParam();
    Start(Terminal::Ansi);
    // The column comes first here but the row comes first in the sequence: ESC[5;10H ends at
    // column 10, row 5.
    ConGotoXY(c.fromX, c.fromY);
    Session.LocalAttr = Session.RemoteAttr = c.fromAttr;
    Put(c.input);
    EXPECT_EQ(CursorColumn(), c.endX);
    EXPECT_EQ(CursorRow(), c.endY);
    EXPECT_EQ(Session.LocalAttr, c.endAttr);
    EXPECT_FALSE(Output.LocalEscape.InSequence());
    // Nothing of a sequence is shown.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
}

// A move that would leave the screen is dropped whole, not cut short: from row 5, three up gives
// row 2 but five up stays on 5. A missing count is 1, a written 0 moves nothing. Colours are
// translated from ANSI to PC order: 31 (red) is PC colour 4, so 0x8F becomes 0x8C with bright and
// blink kept. Underline shows as foreground 1 and clears bright and blink, so 0x9E becomes 0x11.
INSTANTIATE_TEST_SUITE_P(
    Table, AnsiSequence,
    ::testing::Values(
        AnsiCase{"Position", 1, 1, 7, "\x1B[5;10H", 10, 5, 7},
        AnsiCase{"Home", 9, 9, 7, "\x1B[H", 1, 1, 7},
        AnsiCase{"ColumnOnly", 9, 9, 7, "\x1B[;7H", 7, 1, 7},
        AnsiCase{"PositionF", 1, 1, 7, "\x1B[3;4f", 4, 3, 7},
        AnsiCase{"OutsideIgnored", 2, 2, 7, "\x1B[30;90H", 2, 2, 7},
        AnsiCase{"UpOnRowOne", 5, 1, 7, "\x1B[A", 5, 1, 7},
        AnsiCase{"UpZero", 5, 5, 7, "\x1B[0A", 5, 5, 7},
        AnsiCase{"Up", 5, 5, 7, "\x1B[3A", 5, 2, 7},
        AnsiCase{"UpToRowZeroIgnored", 5, 5, 7, "\x1B[5A", 5, 5, 7},
        AnsiCase{"Down", 5, 5, 7, "\x1B[B", 5, 6, 7},
        AnsiCase{"DownOutside", 5, 5, 7, "\x1B[30B", 5, 5, 7},
        AnsiCase{"Right", 5, 5, 7, "\x1B[10C", 15, 5, 7},
        AnsiCase{"Left", 5, 5, 7, "\x1B[4D", 1, 5, 7},
        AnsiCase{"LeftTooFar", 5, 5, 7, "\x1B[5D", 5, 5, 7},
        AnsiCase{"SaveRestore", 5, 5, 7, "\x1B[s\x1B[9;9H\x1B[u", 5, 5, 7},
        AnsiCase{"ColourSet", 1, 1, 7, "\x1B[1;33;44m", 1, 1, 0x1E},
        AnsiCase{"ResetByEmpty", 1, 1, 0x9E, "\x1B[m", 1, 1, 7},
        AnsiCase{"Reset", 1, 1, 0x9E, "\x1B[0m", 1, 1, 7},
        AnsiCase{"IntensityOff", 1, 1, 0x1E, "\x1B[22m", 1, 1, 0x16},
        AnsiCase{"Faint", 1, 1, 0x1E, "\x1B[2m", 1, 1, 0x16},
        AnsiCase{"Underline", 1, 1, 0x9E, "\x1B[4m", 1, 1, 0x11},
        AnsiCase{"BlinkThenNotBlink", 1, 1, 0x1E, "\x1B[5m\x1B[25m", 1, 1, 0x1E},
        AnsiCase{"Reverse", 1, 1, 0x1E, "\x1B[7m", 1, 1, 0x70},
        AnsiCase{"Hidden", 1, 1, 0x1E, "\x1B[8m", 1, 1, 0x00},
        AnsiCase{"NoUnderline", 1, 1, 0x1E, "\x1B[24m", 1, 1, 0x17},
        AnsiCase{"NoReverse", 1, 1, 0x70, "\x1B[27m", 1, 1, 0x07},
        AnsiCase{"ForegroundKeepsBrightAndBlink", 1, 1, 0x8F, "\x1B[31m", 1, 1, 0x8C},
        AnsiCase{"Background", 1, 1, 0x8F, "\x1B[46m", 1, 1, 0xBF},
        AnsiCase{"Unknown", 1, 1, 0x1E, "\x1B[38;99m", 1, 1, 0x1E},
        AnsiCase{"LargestValue", 1, 1, 0x1E, "\x1B[255m", 1, 1, 0x1E},
        AnsiCase{"UnknownFinal", 3, 3, 7, "\x1B[5n\x1B[2h\x1B[R", 3, 3, 7},
        // A new ESC starts afresh, even in the middle of a sequence.
        AnsiCase{"EscRestarts", 1, 1, 7, "\x1B[5;\x1B[2;3H", 3, 2, 7},
        // ESC followed by anything but "[" has no effect, nor the old values.
        AnsiCase{"EscWithoutBracket", 4, 4, 7, "\x1B[5;10\x1BH", 4, 4, 7},
        AnsiCase{"EscDigit", 4, 4, 7, "\x1B" "5", 4, 4, 7},
        // Parameters past the hundredth are ignored.
        AnsiCase{"HundredParameters", 1, 1, 7,
                 [] {
                     std::string s = "\x1B[";
                     // These 99 resets leave attribute 7, so the bright bit in 0x0F has to come
                     // from a parameter after them.
                     for (int i = 0; i < 99; ++i) s += "0;";
                     return s + "1;1;1;1m";  // the hundredth is 1, the rest ignored
                 }(),
                 1, 1, 0x0F},
        AnsiCase{"PastHundredIgnored", 1, 1, 7,
                 [] {
                     std::string s = "\x1B[";
                     // A hundred zeros use up the limit. The values and 300 separators after it
                     // must still be swallowed up to the m, without showing on the screen.
                     for (int i = 0; i < 100; ++i) s += "0;";
                     return s + "1;44;" + std::string(300, ';') + "m";
                 }(),
                 1, 1, 0x07}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(OutputTest, ColourSequenceSetsRemoteAttr) {
    Start(Terminal::Ansi);
    Put("\x1B[1;33;44m");
    EXPECT_EQ(Session.LocalAttr, 0x1E);
    // Put bypasses the output path, so it is the interpreter itself that keeps RemoteAttr in step
    // with LocalAttr.
    EXPECT_EQ(Session.RemoteAttr, 0x1E);
    Put("\x1B[5m");
    EXPECT_EQ(Session.RemoteAttr, 0x9E);
    Put("\x1B[25m");
    EXPECT_EQ(Session.LocalAttr, 0x1E);
}

// A parameter of any size is read whole (as 9999 at most), as the caller's
// terminal reads it: nothing of the sequence reaches the screen as text.
TEST_F(OutputTest, ParameterPastTwoFiftyFiveIsReadWhole) {
    Start(Terminal::Ansi);
    Put("\x1B[999m");
    EXPECT_EQ(ScreenRow(1).substr(0, 2), "  ");
    EXPECT_EQ(Session.LocalAttr, 7);
    // X lands in column 1, which shows that no digit of 256 was printed before it.
    Put("\x1B[256mX");
    EXPECT_EQ(ScreenRow(1).substr(0, 4), "X   ");
    // Cut to 16 bits, 65536 would be 0.
    Put("\x1B[65536;1m");
    EXPECT_EQ(Session.LocalAttr, 0x0F);  // the huge one ignored, the next one taken
}

TEST_F(OutputTest, AnsiClears) {
    Start(Terminal::Ansi);
    Fill(1, "row one");
    Fill(3, "row three");
    ConGotoXY(5, 3);
    // Row 1 has to survive both, although the cursor is on row 3 and ESC[1J covers the rows above
    // it on an ANSI terminal.
    Put("\x1B[J\x1B[1J");
    EXPECT_EQ(ScreenRow(1).substr(0, 7), "row one");
    // Clears from column 5 to the end of the line, so "row " stays in columns 1-4.
    Put("\x1B[0K");
    EXPECT_EQ(ScreenRow(3).substr(0, 9), "row      ");
    // ESC[2J fills the cleared cells with LocalAttr, so the new attribute must be found far from
    // any text.
    Session.LocalAttr = 0x1F;
    Put("\x1B[2J");
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
    EXPECT_EQ(ScreenAttr(40, 20), 0x1F);
    EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(OutputTest, AnsiInsertAndDeleteLines) {
    Start(Terminal::Ansi);
    Fill(1, "one");
    Fill(2, "two");
    Fill(3, "three");
    ConGotoXY(1, 2);
    // The blank line goes in at row 2 and pushes "two" to row 3 and "three" to row 4.
    Put("\x1B[L");
    EXPECT_EQ(ScreenRow(2).substr(0, 3), "   ");
    EXPECT_EQ(ScreenRow(3).substr(0, 3), "two");
    // Deletes the blank row and "two", so "three" rises from row 4 to row 2.
    Put("\x1B[2M");
    EXPECT_EQ(ScreenRow(2).substr(0, 5), "three");
    EXPECT_EQ(ScreenRow(1).substr(0, 3), "one");
}

TEST_F(OutputTest, TextIsShownInLocalAttr) {
    Start(Terminal::Ansi);
    Put("\x1B[1;31mHi\x1B[0m!");
    EXPECT_EQ(ScreenRow(1).substr(0, 3), "Hi!");
    EXPECT_EQ(ScreenAttr(1, 1), 0x0C);
    EXPECT_EQ(ScreenAttr(3, 1), 0x07);
}

TEST_F(OutputTest, SequencesSpanWriteCalls) {
    Start(Terminal::Ansi);
    // The sequence is split after a separator and again before its final byte, so the interpreter
    // has to keep its parameters between calls.
    DoorWrite("\x1B[1;");
    DoorWrite("44");
    DoorWrite("mX");
    EXPECT_EQ(Session.LocalAttr, 0x1F);
    EXPECT_EQ(ScreenRow(1).substr(0, 2), "X ");
    EXPECT_EQ(ReadCaller(), "\x1B[1;44mX");
}

TEST_F(OutputTest, InsertModeShiftsTheRestOfTheLine) {
    Start(Terminal::Avatar);
    Fill(1, "12345678");
    Fill(1, "Z", 80);
    ConGotoXY(5, 1);
    DoorWrite("\x16\x09");
    EXPECT_TRUE(Output.AvatarInsertMode);
    DoorWrite("A");
    EXPECT_EQ(ScreenRow(1).substr(0, 10), "1234A5678 ");
    EXPECT_EQ(ScreenRow(1)[79], ' ');  // column 80 is lost
    DoorWrite("\r");                   // controls do not shift
    EXPECT_EQ(ScreenRow(1).substr(0, 10), "1234A5678 ");
    DoorWrite("\x16\x06");  // any other ^V command ends insert mode
    EXPECT_FALSE(Output.AvatarInsertMode);
    // CR put the cursor in column 1 and ^V ^F moved it to column 2, so B now overwrites the 2
    // instead of shifting it.
    DoorWrite("B");
    EXPECT_EQ(ScreenRow(1).substr(0, 10), "1B34A5678 ");
    // The literal is broken before A and B because a hex escape takes in all hex digits that
    // follow it.
    EXPECT_EQ(ReadCaller(),
              "\x16\x09"
              "A\r\x16\x06"
              "B");
}

struct AvatarCase {
    const char* name;
    std::string input;
    uint8_t endAttr;
    // The expected cursor; the test starts each command at column 10, row 10.
    int endX, endY;
};

class AvatarCommand : public OutputTest, public ::testing::WithParamInterface<AvatarCase> {};

TEST_P(AvatarCommand, IsCarriedOutAndSentAsCollected) {
    const AvatarCase& c = GetParam();
    Start(Terminal::Ansi);  // the command goes on whatever the terminal
    ConGotoXY(10, 10);
    DoorWrite(c.input);
    EXPECT_EQ(ReadCaller(), c.input);
    EXPECT_EQ(Session.LocalAttr, c.endAttr);
    EXPECT_EQ(Session.RemoteAttr, c.endAttr);
    EXPECT_EQ(CursorColumn(), c.endX);
    EXPECT_EQ(CursorRow(), c.endY);
    // A finished command must leave nothing collected, or the next byte would be taken as part of
    // it.
    EXPECT_TRUE(Output.AvatarSeq.Empty());
}

// ^V ^A drops the blink bit, so 0x8F sets 0x0F, and ^V ^B turns blink on again. ^V ^H takes the
// row before the column: 3 and 0x14 give column 20, row 3. Row 0x1E is 30, outside the screen, so
// the cursor stays, though the command is still sent.
INSTANTIATE_TEST_SUITE_P(
    Table, AvatarCommand,
    ::testing::Values(AvatarCase{"Attribute", std::string("\x16\x01\x8F"), 0x0F, 10, 10},
                      AvatarCase{"Blink", std::string("\x16\x01\x8F\x16\x02"), 0x8F, 10, 10},
                      AvatarCase{"Up", std::string("\x16\x03"), 7, 10, 9},
                      AvatarCase{"Down", std::string("\x16\x04"), 7, 10, 11},
                      AvatarCase{"Left", std::string("\x16\x05"), 7, 9, 10},
                      AvatarCase{"Right", std::string("\x16\x06"), 7, 11, 10},
                      AvatarCase{"Position", std::string("\x16\x08\x03\x14"), 7, 20, 3},
                      AvatarCase{"PositionOutside", std::string("\x16\x08\x1E\x14"), 7, 10, 10}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(OutputTest, AvatarCommandSpansWriteCalls) {
    Start(Terminal::Plain);
    DoorWrite("\x16");
    DoorWrite("\x01");
    // The command is held back until its attribute byte arrives, then sent in one piece.
    EXPECT_EQ(ReadCaller(), "");
    DoorWrite("\x1E");
    EXPECT_EQ(ReadCaller(), "\x16\x01\x1E");
    EXPECT_EQ(Session.LocalAttr, 0x1E);
}

TEST_F(OutputTest, AvatarClearScreenSendsTheColourFirst) {
    Start(Terminal::Avatar);
    DoorWrite("text\x0C");
    // The caller gets ^V ^A 3 ahead of the ^L, though the door wrote only the ^L; the clear itself
    // sets attribute 3 on both sides.
    EXPECT_EQ(ReadCaller(), "text\x16\x01\x03\x0C");
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
    EXPECT_EQ(ScreenAttr(1, 1), 3);
    EXPECT_EQ(Session.RemoteAttr, 3);
}

TEST_F(OutputTest, AvatarRepeatCharacter) {
    Start(Terminal::Avatar);
    // The character comes before its count. The screen shows five x, while the caller gets the
    // three command bytes unexpanded.
    DoorWrite("\x19x\x05!");
    EXPECT_EQ(ScreenRow(1).substr(0, 7), "xxxxx! ");
    EXPECT_EQ(ReadCaller(), "\x19x\x05!");
}

TEST_F(OutputTest, UnknownAvatarCommandIsText) {
    Start(Terminal::Avatar);
    // 0x1F after ^V is no command, so the bytes are released as text and the control codes appear
    // as characters in the cells.
    DoorWrite("\x16\x1FZ");
    EXPECT_EQ(ReadCaller(), "\x16\x1FZ");
    EXPECT_EQ(ScreenRow(1).substr(0, 3), "\x16\x1FZ");
}

TEST_F(OutputTest, AvatarClearToEndOfLineAndDeleteCharacter) {
    Start(Terminal::Avatar);
    Fill(4, "abcdefgh");
    Fill(4, "Z", 80);
    Session.RemoteAttr = Session.LocalAttr = 0x1E;
    ConGotoXY(3, 4);
    // ^V ^N removes the c under the cursor. The rest of the row moves left, Z from column 80 to
    // 79, and the freed last cell takes a blank in the current attribute.
    DoorWrite("\x16\x0E");
    EXPECT_EQ(ScreenRow(4).substr(0, 8), "abdefgh ");
    EXPECT_EQ(ScreenRow(4).substr(78), "Z ");
    EXPECT_EQ(ScreenAttr(80, 4), 0x1E);
    // ^V ^G clears from the cursor in column 3, so only "ab" is left.
    DoorWrite("\x16\x07");
    EXPECT_EQ(ScreenRow(4).substr(0, 8), "ab      ");
    EXPECT_EQ(ReadCaller(), "\x16\x0E\x16\x07");
}

TEST_F(OutputTest, AvatarFillAreaIsClippedAndKeepsTheCursor) {
    Start(Terminal::Avatar, true);
    ConGotoXY(75, 21);
    // Asks for 5 rows of 10 columns from column 75, row 21. The right edge leaves columns 75-80
    // and the window, which ends at row 23, leaves three rows.
    DoorWrite(std::string("\x16\x0D\x9E*\x05\x0A", 6));
    EXPECT_EQ(ScreenRow(21).substr(70), "    ******");
    EXPECT_EQ(ScreenRow(23).substr(74), "******");
    EXPECT_EQ(ScreenAttr(80, 23), 0x9E);
    EXPECT_EQ(ScreenRow(24)[79], '\0');  // the status line rows are not touched
    EXPECT_EQ(Session.LocalAttr, 0x9E);
    EXPECT_EQ(CursorColumn(), 75);
    EXPECT_EQ(CursorRow(), 21);
    // Clear area: attribute without blink, blanks; no rows changes nothing.
    ConGotoXY(76, 22);
    // One row of two columns: only columns 76 and 77 are blanked, and the 0x9F given is stored as
    // 0x1F.
    DoorWrite(std::string("\x16\x0C\x9F\x01\x02", 5));
    EXPECT_EQ(ScreenRow(22).substr(74), "*  ***");
    EXPECT_EQ(ScreenAttr(76, 22), 0x1F);
    EXPECT_EQ(Session.RemoteAttr, 0x1F);
    // The length 6 is needed because the row count is a NUL, which would otherwise end the
    // literal.
    DoorWrite(std::string("\x16\x0D\x70#\x00\x05", 6));
    EXPECT_EQ(ScreenRow(22).substr(74), "*  ***");
}

TEST_F(OutputTest, AvatarScrollArea) {
    Start(Terminal::Avatar);
    // Each row is filled with its own digit, so a moved piece shows which row it came from.
    for (int row = 1; row <= 5; ++row) Fill(row, std::string(10, char('0' + row)));
    ConGotoXY(7, 7);
    // Up one line in columns 2-4 of rows 2-4.
    DoorWrite(std::string("\x16\x0A\x01\x02\x02\x04\x04", 7));
    EXPECT_EQ(ScreenRow(1).substr(0, 6), "111111");
    EXPECT_EQ(ScreenRow(2).substr(0, 6), "233322");
    EXPECT_EQ(ScreenRow(3).substr(0, 6), "344433");
    EXPECT_EQ(ScreenRow(4).substr(0, 6), "4   44");
    EXPECT_EQ(ScreenRow(5).substr(0, 6), "555555");
    EXPECT_EQ(CursorColumn(), 7);
    EXPECT_EQ(CursorRow(), 7);
    // Scrolling an area must leave the session's window as it was.
    EXPECT_EQ(Session.WindowBottom, 25);
    // Down two lines in the same area.
    DoorWrite(std::string("\x16\x0B\x02\x02\x02\x04\x04", 7));
    EXPECT_EQ(ScreenRow(2).substr(0, 6), "2   22");
    EXPECT_EQ(ScreenRow(3).substr(0, 6), "3   33");
    // Row 4 takes the 333 that stood in row 2; the two rows above are left blank inside the area.
    EXPECT_EQ(ScreenRow(4).substr(0, 6), "433344");
    // n = 0 clears the area; zero corners count as 1.
    DoorWrite(std::string("\x16\x0A\x00\x00\x00\x02\x02", 7));
    EXPECT_EQ(ScreenRow(1).substr(0, 3), "  1");
    // The row was "2   22" and the area is now columns 1-2, so only the leading 2 goes.
    EXPECT_EQ(ScreenRow(2).substr(0, 6), "    22");
    EXPECT_EQ(CursorColumn(), 7);
    EXPECT_EQ(CursorRow(), 7);
}

TEST_F(OutputTest, AvatarPatternIsWrittenAsText) {
    Start(Terminal::Avatar);
    // Length 2, the pattern "ab", then count 3. The caller gets the expanded text and not the
    // command. The literal is split so that "ab" is not read as part of the hex escape.
    DoorWrite(
        "<\x16\x19\x02"
        "ab\x03>");
    EXPECT_EQ(ReadCaller(), "<ababab>");
    EXPECT_EQ(ScreenRow(1).substr(0, 9), "<ababab> ");
}

TEST_F(OutputTest, AvatarPatternAcrossTheBufferBoundary) {
    Start(Terminal::Avatar);
    // The command starts at byte 127 and ends at byte 131. "end" stands apart because its e is a
    // hex digit.
    std::string text = std::string(126, '.') + "\x16\x19\x01*\x04" + "end";
    DoorWrite(text);
    EXPECT_EQ(ReadCaller(), std::string(126, '.') + "****end");
}

TEST_F(OutputTest, AvatarPatternThatCannotFitPassesOn) {
    Start(Terminal::Avatar);
    // 0xFC announces 252 pattern bytes, which with ^V, ^Y, the length and the count make 256; 251
    // make 255. The command is given up at the length byte, so Z is plain text.
    DoorWrite("\x16\x19\xFCZ");
    EXPECT_EQ(ReadCaller(), "\x16\x19\xFCZ");
    EXPECT_TRUE(Output.AvatarSeq.Empty());
    EXPECT_EQ(ScreenRow(1).substr(0, 4), "\x16\x19\xFCZ");
    // 251 is the longest pattern that fits.
    DoorWrite("\x16\x19\xFB" + std::string(251, 'p') + "\x01");
    EXPECT_EQ(ReadCaller(), std::string(251, 'p'));
}

TEST_F(OutputTest, AvatarPatternInsideAPatternIsNotRepeatedAgain) {
    Start(Terminal::Avatar);
    // The inner pattern's bytes go out as text; its count is no control code.
    DoorWrite(std::string("\x16\x19\x05\x16\x19\x03x\x09\x02", 9));
    // The outer length 5 covers ^V ^Y 3 x and 9, and the count 2 gives ten bytes.
    EXPECT_EQ(ReadCaller(), std::string("\x16\x19\x03x\x09\x16\x19\x03x\x09", 10));
    // The depth outlives the call, so it must be back at 0 before the next pattern.
    EXPECT_EQ(Output.AvatarRepeatDepth, 0);
}

}  // namespace
}  // namespace door::test
