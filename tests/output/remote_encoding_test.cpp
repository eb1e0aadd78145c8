// Colours, cursor moves, clears and repeats as the caller receives them and
// as the local screen shows them, for ANSI, AVATAR and plain-text callers.
#include "door/output/remote_encoding.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/fossil.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/output/output_state.h"
#include "output/output_fixture.h"

namespace door::test {
namespace {

// One row of the colour table: the attribute the caller is taken to have, the one wanted, and the
// bytes expected in between. The length travels beside the pointer, so the comparison counts bytes
// and does not stop at a NUL.
struct ColourCase {
    Terminal terminal;
    uint8_t from, to;
    const char* sent;
    size_t sentLength;
};

class ColourChange : public OutputTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourChange, SendsOnlyWhatChanged) {
    const ColourCase& c = GetParam();
    Start(c.terminal);
    // Both attributes are set directly, which sends nothing; whatever ReadCaller returns
    // afterwards comes from the one SyncRemoteAttr call.
    Session.RemoteAttr = c.from;
    Session.LocalAttr = c.to;
    SyncRemoteAttr();
    EXPECT_EQ(ReadCaller(), std::string(c.sent, c.sentLength));
    // A plain-text caller is sent no colour code, so the record of the caller's attribute must
    // stay at the old value instead of claiming a change.
    uint8_t expected = c.terminal == Terminal::Plain ? c.from : c.to;
    EXPECT_EQ(Session.RemoteAttr, expected);
}

// Gives two initialisers, the pointer and the length without the closing NUL. The argument must be
// a string literal: for a pointer, sizeof would give the pointer's size.
#define SENT(s) s, sizeof(s) - 1
// Attributes hold the foreground in the low four bits (8 is intensity), the background in the next
// three and blink in the top bit. So 07 to 1F adds intensity and blue background, sent as 1;44,
// while white stays unmentioned. AVATAR sends the low seven bits after ^V^A and blink as a
// separate ^V^B: 8E becomes 0E, then ^V^B.
INSTANTIATE_TEST_SUITE_P(
    Table, ColourChange,
    ::testing::Values(
        // Intensity off needs a reset, then the colours that differ from it.
        ColourCase{Terminal::Ansi, 0x0E, 0x03, SENT("\x1B[0;36m")},
        ColourCase{Terminal::Ansi, 0x07, 0x1F, SENT("\x1B[1;44m")},
        ColourCase{Terminal::Ansi, 0x0F, 0x07, SENT("\x1B[0m")},
        ColourCase{Terminal::Ansi, 0x07, 0x87, SENT("\x1B[5m")},
        ColourCase{Terminal::Ansi, 0x07, 0x70, SENT("\x1B[30;47m")},
        ColourCase{Terminal::Ansi, 0x4F, 0x0F, SENT("\x1B[40m")},
        // Blink off with bold kept: the reset brings bold and the colours back.
        ColourCase{Terminal::Ansi, 0x9E, 0x1E, SENT("\x1B[0;1;33;44m")},
        ColourCase{Terminal::Ansi, 0x07, 0x07, SENT("")},
        ColourCase{Terminal::Avatar, 0x07, 0x8E, SENT("\x16\x01\x0E\x16\x02")},
        ColourCase{Terminal::Avatar, 0x07, 0x1E, SENT("\x16\x01\x1E")},
        ColourCase{Terminal::Avatar, 0x1E, 0x1E, SENT("")},
        ColourCase{Terminal::Plain, 0x07, 0x1E, SENT("")}),
    [](const ::testing::TestParamInfo<ColourCase>& c) {
        // GoogleTest wants unique names of letters, digits and underscores. The longest here, such
        // as Avatar_07_to_8E, has 15 characters, well inside the buffer.
        char name[32];
        snprintf(name, sizeof name, "%s_%02X_to_%02X", TerminalName(c.param.terminal).c_str(),
                 c.param.from, c.param.to);
        return std::string(name);
    });

TEST_F(OutputTest, ColourOperationsChangeTheLocalAttributeByTheirRules) {
    Start(Terminal::Ansi);
    // Starting with both sides equal keeps the first expected sequence down to what DoorTextColor
    // itself changes.
    Session.LocalAttr = Session.RemoteAttr = 0x17;
    DoorTextColor(14);  // foreground replaced, background kept
    EXPECT_EQ(Session.LocalAttr, 0x1E);
    EXPECT_EQ(ReadCaller(), "\x1B[1;33m");
    // 20 is blink plus colour 4, so 1E becomes 80 + 10 + 04 = 94 (hex). Intensity goes off, which
    // takes a reset, and the reset forces blink, red and the blue background to be sent again.
    DoorTextColor(16 + 4);  // 16 and above: blink
    EXPECT_EQ(Session.LocalAttr, 0x94);
    EXPECT_EQ(ReadCaller(), "\x1B[0;5;31;44m");
    // 10 keeps its low three bits, giving 2: the background becomes 20 (hex), while blink and the
    // red foreground stay, hence A4. The high and low video calls then set and clear bit 08 alone.
    DoorTextBackground(2 + 8);  // only three bits of background
    EXPECT_EQ(Session.LocalAttr, 0xA4);
    DoorHighVideo();
    EXPECT_EQ(Session.LocalAttr, 0xAC);
    DoorLowVideo();
    EXPECT_EQ(Session.LocalAttr, 0xA4);
    EXPECT_EQ(Session.RemoteAttr, 0xA4);
    ReadCaller();
}

// RemoteAttr follows the change although no byte leaves. Compare the test before the start, where
// it stays at 7.
TEST_F(OutputTest, ColourInLocalModeIsNotSentButRemembered) {
    Start(Terminal::Ansi);
    Session.LocalMode = true;
    DoorTextColor(12);
    EXPECT_EQ(ReadCaller(), "");
    EXPECT_EQ(Session.RemoteAttr, 12);
}

TEST_F(OutputTest, BeforeStartColourAndCursorActLocallyOnly) {
    Start(Terminal::Ansi);
    // With this flag off, the calls below still change the local attribute and cursor, but neither
    // send anything nor record a colour for the caller.
    Session.KitStarted = false;
    DoorTextColor(12);
    DoorGotoXY(30, 40);  // not clamped: the console ignores it
    DoorGotoXY(5, 6);
    DoorClrEol();
    EXPECT_EQ(ReadCaller(), "");
    EXPECT_EQ(Session.LocalAttr, 12);
    EXPECT_EQ(Session.RemoteAttr, 7);
    EXPECT_EQ(CursorColumn(), 5);
    EXPECT_EQ(CursorRow(), 6);
}

// A move from one position to another, the bytes expected for it, and where the local cursor must
// end. The end differs from the target when the target is clamped or cannot be reached.
struct CursorCase {
    Terminal terminal;
    int fromX, fromY, toX, toY;
    bool statusLine;
    const char* sent;
    size_t sentLength;
    int endX, endY;
};

class CursorMove : public OutputTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorMove, SendsTheShortestForm) {
    const CursorCase& c = GetParam();
    Start(c.terminal, c.statusLine);
    // Places the local cursor without sending anything. The door works out its move from this
    // position, so the caller's bytes hold the DoorGotoXY move alone.
    ConGotoXY(c.fromX, c.fromY);
    DoorGotoXY(c.toX, c.toY);
    EXPECT_EQ(ReadCaller(), std::string(c.sent, c.sentLength));
    EXPECT_EQ(CursorColumn(), c.endX);
    EXPECT_EQ(CursorRow(), c.endY);
}

// For ANSI the shortest candidate wins: from column 10 to 30 on row 5, ESC[20C takes 5 bytes and
// ESC[5;30H takes 7. Parameters equal to 1 are left out, as in ESC[;7H for row 1. Targets are held
// to the screen: 90,30 ends at 80,25, or at 80,23 with the status line shown. AVATAR's ^V^H
// carries the row before the column, so 07 14 (hex) is row 7, column 20.
INSTANTIATE_TEST_SUITE_P(
    Table, CursorMove,
    ::testing::Values(CursorCase{Terminal::Ansi, 10, 5, 1, 1, false, SENT("\x1B[H"), 1, 1},
                      CursorCase{Terminal::Ansi, 10, 5, 30, 5, false, SENT("\x1B[20C"), 30, 5},
                      CursorCase{Terminal::Ansi, 10, 5, 12, 5, false, SENT("\x1B[2C"), 12, 5},
                      CursorCase{Terminal::Ansi, 10, 5, 10, 4, false, SENT("\x1B[1A"), 10, 4},
                      CursorCase{Terminal::Ansi, 10, 5, 3, 5, false, SENT("\x1B[7D"), 3, 5},
                      CursorCase{Terminal::Ansi, 10, 5, 80, 25, false, SENT("\x1B[25;80H"), 80, 25},
                      // Equal length: the earlier candidate (row only) beats the relative move.
                      CursorCase{Terminal::Ansi, 1, 5, 1, 7, false, SENT("\x1B[7H"), 1, 7},
                      CursorCase{Terminal::Ansi, 40, 12, 40, 1, false, SENT("\x1B[11A"), 40, 1},
                      CursorCase{Terminal::Ansi, 40, 12, 7, 1, false, SENT("\x1B[;7H"), 7, 1},
                      CursorCase{Terminal::Ansi, 10, 5, 10, 5, false, SENT(""), 10, 5},
                      CursorCase{Terminal::Ansi, 1, 1, 90, 30, true, SENT("\x1B[23;80H"), 80, 23},
                      CursorCase{Terminal::Ansi, 1, 1, 90, 30, false, SENT("\x1B[25;80H"), 80, 25},
                      CursorCase{Terminal::Avatar, 10, 5, 10, 6, false, SENT("\x16\x04"), 10, 6},
                      CursorCase{Terminal::Avatar, 10, 5, 10, 4, false, SENT("\x16\x03"), 10, 4},
                      CursorCase{Terminal::Avatar, 10, 5, 11, 5, false, SENT("\x16\x06"), 11, 5},
                      CursorCase{Terminal::Avatar, 10, 5, 9, 5, false, SENT("\x16\x05"), 9, 5},
                      CursorCase{Terminal::Avatar, 10, 5, 20, 7, false, SENT("\x16\x08\x07\x14"),
                                 20, 7},
                      CursorCase{Terminal::Avatar, 10, 5, 10, 5, false, SENT(""), 10, 5},
                      // Plain text: line ends, then spaces or BS; the row never goes up.
                      CursorCase{Terminal::Plain, 5, 5, 1, 3, false, SENT("\b\b\b\b"), 1, 5},
                      CursorCase{Terminal::Plain, 3, 2, 4, 4, false, SENT("\r\n\r\n   "), 4, 4},
                      CursorCase{Terminal::Plain, 5, 5, 0, 5, false, SENT("\b\b\b\b"), 1, 5}),
    [](const ::testing::TestParamInfo<CursorCase>& c) {
        // The status line suffix is needed for uniqueness: the move from 1,1 to 90,30 stands in
        // the table both with and without it.
        const CursorCase& m = c.param;
        return TerminalName(m.terminal) + "_" + std::to_string(m.fromX) + "_" +
               std::to_string(m.fromY) + "_to_" + std::to_string(m.toX) + "_" +
               std::to_string(m.toY) + (m.statusLine ? "_WithStatusLine" : "");
    });

TEST_F(OutputTest, LocalModeAnsiMovesOnlyTheLocalCursor) {
    Start(Terminal::Ansi);
    Session.LocalMode = true;
    DoorGotoXY(7, 8);
    EXPECT_EQ(ReadCaller(), "");
    EXPECT_EQ(CursorColumn(), 7);
    EXPECT_EQ(CursorRow(), 8);
}

TEST_F(OutputTest, AvatarCursorMoveEndsInsertMode) {
    Start(Terminal::Avatar);
    // Set by hand, so that the move has a mode to end; the flag must follow what the AVATAR code
    // does on the caller's side.
    Output.AvatarInsertMode = true;
    DoorGotoXY(3, 3);
    EXPECT_FALSE(Output.AvatarInsertMode);
}

TEST_F(OutputTest, PlainCursorWalkStopsWhenOutputIsInterrupted) {
    Start(Terminal::Plain);
    ConGotoXY(1, 1);
    // The explicit length 2 matters: the first byte is NUL, and a string built from the bare
    // literal would be empty. A plain move to row 5 works by writing line ends, and while output
    // is stopped these do not advance the row, so a walk waiting for row 5 would not end.
    Session.StopKeys = std::string("\0S", 2);  // a stop key was pressed
    DoorGotoXY(10, 5);                         // nothing moves; must not loop
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(ReadCaller(), "");
}

TEST_F(OutputTest, ClearScreenAnsi) {
    Start(Terminal::Ansi);
    DoorWrite("old text");
    ReadCaller();
    // The clear must not take over this colour: it sets attribute 3 on both sides and fills the
    // screen with it.
    Session.LocalAttr = 0x1E;
    DoorClrScr();
    // The colon is wiped again by backspace, blank, backspace. The colour then goes out in full,
    // with a reset, although going from 7 to 3 by differences would need no reset.
    EXPECT_EQ(ReadCaller(), ":\b \b\x1B[0;36m\x1B[2J\x1B[H");
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
    EXPECT_EQ(ScreenAttr(1, 1), 3);
    EXPECT_EQ(ScreenAttr(80, 25), 3);
    EXPECT_EQ(Session.LocalAttr, 3);
    EXPECT_EQ(Session.RemoteAttr, 3);
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 1);
}

TEST_F(OutputTest, ClearScreenAvatarAndPlainWithClearCodes) {
    for (Terminal terminal : {Terminal::Avatar, Terminal::Plain}) {
        Start(terminal);
        // With this value the plain caller gets the same clear bytes as the AVATAR one; in the
        // plain test further down, which does not set it, nothing is sent and the local screen
        // stays.
        Session.ExitInfo.Attribute = 0x02;
        Output.AvatarInsertMode = true;
        DoorWrite("old");
        ReadCaller();
        DoorClrScr();
        EXPECT_EQ(ReadCaller(), ":\b \b\x16\x01\x03\x0C");
        EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
        EXPECT_FALSE(Output.AvatarInsertMode);
        // Ends this session's line before the next pass calls Start again for the other terminal.
        HangUpCaller();
        FossilClose();
    }
}

TEST_F(OutputTest, ClearScreenPlainWithoutClearCodesLeavesBothScreens) {
    Start(Terminal::Plain);
    DoorWrite("old");
    ReadCaller();
    ConPushTestKeys("k");
    DoorClrScr();
    EXPECT_EQ(ReadCaller(), "");
    EXPECT_EQ(ScreenRow(1).substr(0, 3), "old");
    // The empty write still ran the key poll once.
    EXPECT_EQ(Session.LocalKeyBuffer.Str(), "k");
}

TEST_F(OutputTest, ClearToEndOfLine) {
    Start(Terminal::Ansi);
    Fill(2, "abcdefgh");
    // Column 4 holds the d, and the clear includes the cursor's own cell, so abc is what remains.
    ConGotoXY(4, 2);
    DoorClrEol();
    EXPECT_EQ(ReadCaller(), "\x1B[K");
    EXPECT_EQ(ScreenRow(2).substr(0, 8), "abc     ");
}

TEST_F(OutputTest, ClearToEndOfLineAvatarAndPlain) {
    Start(Terminal::Avatar);
    Fill(2, "abcdefgh");
    ConGotoXY(4, 2);
    Output.AvatarInsertMode = true;
    DoorClrEol();
    EXPECT_EQ(ReadCaller(), "\x16\x07");
    EXPECT_EQ(ScreenRow(2).substr(0, 8), "abc     ");
    EXPECT_FALSE(Output.AvatarInsertMode);

    Session.AvatarMode = false;  // plain text: nothing on either side
    Fill(3, "abcdefgh");
    ConGotoXY(4, 3);
    DoorClrEol();
    EXPECT_EQ(ReadCaller(), "");
    EXPECT_EQ(ScreenRow(3).substr(0, 8), "abcdefgh");
}

TEST_F(OutputTest, RepeatCharacter) {
    Start(Terminal::Avatar);
    // Two characters go out as they are; from three on, AVATAR's ^Y sequence is used, which takes
    // three bytes whatever the count. A count of 0 sends nothing and leaves the cell after the y's
    // blank.
    DoorRepeatChar('x', 2);
    EXPECT_EQ(ReadCaller(), "xx");
    DoorRepeatChar('y', 3);
    EXPECT_EQ(ReadCaller(), "\x19y\x03");
    DoorRepeatChar('z', 0);
    EXPECT_EQ(ReadCaller(), "");
    EXPECT_EQ(ScreenRow(1).substr(0, 6), "xxyyy ");

    Session.AvatarMode = false;
    Session.AnsiMode = true;
    DoorRepeatChar('q', 4);
    EXPECT_EQ(ReadCaller(), "qqqq");
}

// What a caller's terminal shows for the bytes it got: ^Y c n is n times c.
int CharactersShown(const std::string& bytes, char c) {
    int shown = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A ^Y too close to the end to have both its operands is not treated as a sequence.
        if (bytes[i] == '\x19' && i + 2 < bytes.size()) {
            // The cast keeps a count of FF at 255; as a signed char it would be -1.
            if (bytes[i + 1] == c) shown += uint8_t(bytes[i + 2]);
            // Together with the loop's own step this passes the whole sequence, so a count byte
            // that happens to equal c is not counted as a character.
            i += 2;
        } else if (bytes[i] == c) {
            ++shown;
        }
    }
    return shown;
}

TEST_F(OutputTest, RepeatsAtTheLimitOfTheOneByteCount) {
    // An AVATAR repeat carries its count in one byte: 255 is one sequence,
    // 256 must still show 256 characters (a count byte of 0 would show none).
    Start(Terminal::Avatar);
    for (Terminal terminal : {Terminal::Avatar, Terminal::Ansi}) {
        for (int count : {255, 256}) {
            bool avatar = terminal == Terminal::Avatar;
            SCOPED_TRACE(std::string(avatar ? "AVATAR " : "ANSI ") + std::to_string(count));
            Session.AvatarMode = avatar;
            Session.AnsiMode = !avatar;
            // Clears the local screen alone, so that the count below sees this pass's characters
            // and none left from the last. 256 characters fill three rows and 16 cells, so nothing
            // scrolls away.
            ConClrScr();
            DoorRepeatChar('#', count);
            std::string sent = ReadCaller();
            // For 256 to an AVATAR caller the exact bytes are left open; what counts is how many
            // characters they show.
            EXPECT_EQ(CharactersShown(sent, '#'), count);
            if (avatar && count == 255) {
                EXPECT_EQ(sent, "\x19#\xFF");
            } else if (!avatar) {
                EXPECT_EQ(sent, std::string(size_t(count), '#'));
            }
            int local = 0;
            for (int row = 1; row <= ScreenRows; ++row)
                for (char ch : ScreenRow(row)) local += ch == '#';
            EXPECT_EQ(local, count);
        }
    }
}

class NodeMessage : public OutputTest {
  protected:
    void SetUp() override {
        OutputTest::SetUp();
        Start(Terminal::Ansi);
        Session.ConfigRa.MultiNode = 1;
        Session.Node = 3;
        Session.RaPath = Dir.Path() + "/";
    }
    // What one DoorClrScr sends to an ANSI caller. Expected output with a message has it twice:
    // before the text, and again once the message is done.
    static constexpr const char* Clear = ":\b \b\x1B[0;36m\x1B[2J\x1B[H";
};

TEST_F(NodeMessage, IsShownDeletedAndLookedForAgain) {
    Dir.Write("NODE3.RA", "Hello\r\nfrom 2\r\n");
    DoorClrScr();
    EXPECT_EQ(ReadCaller(), std::string(Clear) + "Hello\r\nfrom 2\r\n" + Clear);
    EXPECT_FALSE(Dir.Exists("NODE3.RA"));
}

TEST_F(NodeMessage, WaitsForEnterAtEachCtrlA) {
    Dir.Write("NODE3.RA", "Read\x01 me");
    // The x is there to be swallowed: the wait goes on until the Enter, both keys are used up, and
    // neither is shown to the caller. The unfinished last line still gets its line end.
    ConPushTestKeys("x\r");
    DoorClrScr();
    EXPECT_EQ(ReadCaller(), std::string(Clear) + "Read me\r\n" + Clear);
    EXPECT_TRUE(Session.LocalKeyBuffer.Empty());
}

TEST_F(NodeMessage, SemaphorePathWinsAndOtherNodesAreLeft) {
    std::filesystem::create_directory(Dir.Path() + "/sem");
    Session.ConfigRa.SemaphorePath = Dir.Path() + "/sem";
    Dir.Write("sem/NODE3.RA", "A\r\n");
    // Decoys: the same name in the path not used, and another node's message in the path that is.
    // Both must survive the clear.
    Dir.Write("NODE3.RA", "not here\r\n");
    Dir.Write("sem/NODE2.RA", "other line\r\n");
    DoorClrScr();
    EXPECT_EQ(ReadCaller(), std::string(Clear) + "A\r\n" + Clear);
    EXPECT_TRUE(Dir.Exists("NODE3.RA"));
    EXPECT_TRUE(Dir.Exists("sem/NODE2.RA"));
}

TEST_F(NodeMessage, NotShownWithoutMultiNode) {
    Session.ConfigRa.MultiNode = 0;
    Dir.Write("NODE3.RA", "Hello\r\n");
    DoorClrScr();
    EXPECT_EQ(ReadCaller(), Clear);
    // The message is neither shown nor deleted, so it is still there for a later look.
    EXPECT_TRUE(Dir.Exists("NODE3.RA"));
}

TEST_F(NodeMessage, AHugeMessageIsShownOnlyAsFarAsAScreenNeeds) {
    // 16 KiB of lines are shown; the rest of the file is never read.
    std::string line = std::string(62, 'm') + "\r\n";
    // Lines of 64 bytes make exactly 16384 bytes after 256 turns, so the limit falls on a line end
    // and no part of the x's that follow belongs in the expected output.
    std::string shown;
    while (shown.size() < 16 * 1024) shown += line;
    Dir.Write("NODE3.RA", shown + std::string(1 << 20, 'x'));
    // The caller reads as the door sends, so the line never fills.
    std::string received;
    // Set by the main thread and read by the caller thread, hence atomic. The received string
    // needs no lock because it is looked at only after the join.
    std::atomic<bool> done = false;
    std::thread caller([&] {
        char buf[4096];
        for (;;) {
            pollfd p{CallerFd, POLLIN, 0};
            // The 50 ms timeout lets the thread notice the flag. It leaves only when the line is
            // quiet as well, so bytes still waiting are read first.
            if (poll(&p, 1, 50) <= 0) {
                if (done) return;
                continue;
            }
            ssize_t n = read(CallerFd, buf, sizeof buf);
            if (n <= 0) return;
            received.append(buf, size_t(n));
        }
    });
    DoorClrScr();
    // Must come before the flag is set: otherwise the reader could meet a quiet moment and leave
    // while the door still holds bytes.
    FossilWaitDrained();
    done = true;
    caller.join();
    std::string expected = std::string(Clear) + shown + Clear;
    size_t at =
        std::mismatch(received.begin(), received.end(), expected.begin(), expected.end()).first -
        received.begin();
    // Finds the first differing byte, so a failure prints some 60 bytes around it instead of the
    // whole 16 KiB. Reaching the end proves the expected bytes are a prefix; the size check below
    // rules out extra ones.
    EXPECT_EQ(at, expected.size()) << received.substr(at > 20 ? at - 20 : 0, 60);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_FALSE(Dir.Exists("NODE3.RA"));
}

TEST_F(NodeMessage, AFifoOrDeviceInItsPlaceIsPassedOver) {
    ASSERT_EQ(mkfifo((Dir.Path() + "/NODE3.RA").c_str(), 0644), 0);
    DoorClrScr();  // no writer ever comes: it must not wait for one
    EXPECT_EQ(ReadCaller(), Clear);
    std::filesystem::remove(Dir.Path() + "/NODE3.RA");
    // Unlike the FIFO, this can be read at once but has no end. It must be neither shown nor
    // deleted.
    std::filesystem::create_symlink("/dev/zero", Dir.Path() + "/NODE3.RA");
    DoorClrScr();
    EXPECT_EQ(ReadCaller(), Clear);
    EXPECT_TRUE(std::filesystem::is_symlink(Dir.Path() + "/NODE3.RA"));
}

TEST_F(NodeMessage, LongLinesAreCutAt255) {
    Dir.Write("NODE3.RA", std::string(300, 'a') + "\r\nb");
    DoorClrScr();
    // The 45 characters past the limit are dropped, not carried to a new line, and the next line
    // starts where it should.
    EXPECT_EQ(ReadCaller(), std::string(Clear) + std::string(255, 'a') + "\r\nb\r\n" + Clear);
}

}  // namespace
}  // namespace door::test
