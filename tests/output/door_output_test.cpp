// The door text device: write calls and their passes, the key poll after
// each transfer, stop keys, centring, line input, and arbitrary output bytes.
#include "door/output/door_output.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/local_console.h"
#include "door/output/output_state.h"
#include "door/output/remote_encoding.h"
#include "output/output_fixture.h"

namespace door::test {
namespace {

TEST_F(OutputTest, BeforeInstallWritesReachTheLocalConsoleOnly) {
    Start(Terminal::Ansi);
    RemoveDoorDevice();
    EXPECT_FALSE(DoorDeviceInstalled());
    DoorWriteLine("local \x1B[1m");
    EXPECT_EQ(ReadCaller(), "");
    // The console stream shows the bytes as they are, ESC included.
    EXPECT_EQ(ScreenRow(1).substr(0, 9), "local \x1B[1");
    EXPECT_EQ(CursorRow(), 2);
    InstallDoorDevice();
    EXPECT_TRUE(DoorDeviceInstalled());
    DoorWrite("both");
    EXPECT_EQ(ReadCaller(), "both");
    EXPECT_EQ(ScreenRow(2).substr(0, 4), "both");
}

// One key poll per transfer: a buffer that fills is one, the end of the
// write call another (also for an empty write call).
struct PollCase {
    size_t length;
    size_t polls;
};
class PollsPerWrite : public OutputTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollsPerWrite, OnePollPerTransfer) {
    Start(Terminal::Ansi);
    ConPushTestKeys("abcdef");
    DoorWrite(std::string(GetParam().length, 'x'));
    EXPECT_EQ(Session.LocalKeyBuffer.Length, GetParam().polls);
    EXPECT_EQ(ReadCaller(), std::string(GetParam().length, 'x'));
}

INSTANTIATE_TEST_SUITE_P(Table, PollsPerWrite,
                         ::testing::Values(PollCase{0, 1}, PollCase{1, 1}, PollCase{127, 1},
                                           PollCase{128, 2}, PollCase{300, 3}),
                         [](const ::testing::TestParamInfo<PollCase>& c) {
                             return std::to_string(c.param.length) + "Bytes";
                         });

TEST_F(OutputTest, WriteLineIsOneWriteCall) {
    Start(Terminal::Ansi);
    ConPushTestKeys("abc");
    DoorWriteLine("hi");
    EXPECT_EQ(Session.LocalKeyBuffer.Length, 1);
    EXPECT_EQ(ReadCaller(), "hi\r\n");
    EXPECT_EQ(CursorRow(), 2);
}

TEST_F(OutputTest, LocalScreenFollowsAndWrapsAfterColumn80) {
    Start(Terminal::Ansi);
    DoorWrite(std::string(80, 'a') + "b");
    EXPECT_EQ(ScreenRow(1), std::string(80, 'a'));
    EXPECT_EQ(ScreenRow(2).substr(0, 2), "b ");
}

TEST_F(OutputTest, StopKeyInterruptsTheRestOfTheOutput) {
    Start(Terminal::Ansi);
    Session.StopKeys = "S";
    // Two keys that are not stop keys are read and lost; the third stops.
    ConPushTestKeys("xyS");
    DoorWrite(std::string(200, '#'));
    DoorWrite("later");
    EXPECT_EQ(ReadCaller(), "###");
    EXPECT_EQ(ScreenRow(1).substr(0, 4), "### ");
    EXPECT_EQ(Session.StopKeys.Str(), std::string("\0S", 2));
    // The stop key is the next key read.
    EXPECT_EQ(Session.LocalKeyBuffer.Str(), "S");
}

TEST_F(OutputTest, StopKeyFromTheCallerGoesBackToTheRemoteBuffer) {
    Start(Terminal::Ansi);
    Session.StopKeys = "pq";
    SendFromCaller("q");
    DoorWrite("abc");
    EXPECT_EQ(ReadCaller(), "a");
    EXPECT_EQ(Session.RemoteKeyBuffer.Str(), "q");
    EXPECT_TRUE(Session.LocalKeyBuffer.Empty());
}

TEST_F(OutputTest, CodeOfAnExtendedKeyIsNotAStopKey) {
    Start(Terminal::Ansi);
    Session.StopKeys = "H";
    ConPushTestKeys(std::string("\0HH", 3));  // Up arrow, then the letter
    DoorWrite("abcd");
    EXPECT_EQ(ReadCaller(), "ab");
}

TEST_F(OutputTest, WithoutStopKeysTypedKeysStayBuffered) {
    Start(Terminal::Ansi);
    ConPushTestKeys("S");
    DoorWrite("abcd");
    EXPECT_EQ(ReadCaller(), "abcd");
    EXPECT_EQ(Session.LocalKeyBuffer.Str(), "S");
}

struct CentreCase {
    const char* name;
    std::string text;
    int fromColumn;
    const char* move;
};
class Centring : public OutputTest, public ::testing::WithParamInterface<CentreCase> {};

TEST_P(Centring, MovesToTheCentreOfTheRow) {
    const CentreCase& c = GetParam();
    Start(Terminal::Ansi);
    ConGotoXY(c.fromColumn, 3);
    DoorWrite(c.text);
    std::string got = ReadCaller();
    std::string move = c.move;
    EXPECT_EQ(got.substr(0, move.size()), move) << got;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Centring,
    ::testing::Values(
        // Five visible characters start at column 39.
        CentreCase{"Five", "`C:Hello", 1, "\x1B[38C"},
        CentreCase{"LowerCaseLetter", "`c:Hello", 1, "\x1B[38C"},
        CentreCase{"CodesDoNotCount", "`C:`a14:Hel`X5:lo", 1, "\x1B[38C"},
        CentreCase{"UpToTheFirstLineEnd", "`C:abc\r\ndefghijkl", 1, "\x1B[39C"},
        CentreCase{"UpToTheFirstCr", "`C:abcd\rdefghijkl", 1, "\x1B[38C"},
        CentreCase{"LongerThan80", "`C:" + std::string(81, 'w'), 10, "\x1B[3H"},
        CentreCase{"Width79", "`C:" + std::string(79, 'w'), 10, "\x1B[8D"},
        // A ^F whose letter is another ^F, and an info code at the very end.
        CentreCase{"InfoCodes", "`C:ab\x06\x06\x0B", 1, "\x1B["},
        CentreCase{"NotAtTheStart", " `C:Hello", 1, " "}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(OutputTest, CentringLooksOnlyAtTheStartOfEachChunk) {
    Start(Terminal::Ansi);
    std::string text = std::string(128, '.') + "`C:Hi";
    DoorWrite(text);
    // The second chunk starts with the centre code: from (49, 2) to (40, 2).
    EXPECT_EQ(ReadCaller().substr(0, 132), std::string(128, '.') + "\x1B[9D");
}

class ReadLine : public OutputTest {
  protected:
    void SetUp() override {
        OutputTest::SetUp();
        Start(Terminal::Ansi);
    }
};

TEST_F(ReadLine, EchoesAndReturnsTheLine) {
    ConPushTestKeys("abc\r");
    EXPECT_EQ(DoorReadLine(), "abc");
    EXPECT_EQ(ReadCaller(), "abc\r\n");
    EXPECT_EQ(ScreenRow(1).substr(0, 4), "abc ");
    EXPECT_EQ(CursorRow(), 2);
}

TEST_F(ReadLine, TakesTheCallersKeysToo) {
    SendFromCaller("hi\r");
    EXPECT_EQ(DoorReadLine(), "hi");
    EXPECT_EQ(ReadCaller(), "hi\r\n");
}

TEST_F(ReadLine, BackspaceRubsOutButNotPastTheStart) {
    ConPushTestKeys("\bab\b\b\bc\r");
    EXPECT_EQ(DoorReadLine(), "c");
    EXPECT_EQ(ReadCaller(), "ab\b \b\b \bc\r\n");
    EXPECT_EQ(ScreenRow(1).substr(0, 3), "c  ");
}

TEST_F(ReadLine, ControlCharactersAreIgnored) {
    ConPushTestKeys(
        "a\x01\x07\x09\x0A\x0C\x1B\x1F"
        "b\r");
    EXPECT_EQ(DoorReadLine(), "ab");
    EXPECT_EQ(ReadCaller(), "ab\r\n");
}

TEST_F(ReadLine, ExtendedKeysAreSkippedAndTheirCodeNeverEndsTheLine) {
    ConPushTestKeys(std::string("\0Hx\0\ry\r", 7));
    EXPECT_EQ(DoorReadLine(), "xy");
    EXPECT_EQ(ReadCaller(), "xy\r\n");
}

TEST_F(ReadLine, BackquoteIsStoredOnce) {
    ConPushTestKeys("a`b\r");
    EXPECT_EQ(DoorReadLine(), "a`b");
}

TEST_F(ReadLine, HoldsAtMost126Characters) {
    ConPushTestKeys(std::string(130, 'k') + "\b!\r");
    EXPECT_EQ(DoorReadLine(), std::string(125, 'k') + "!");
    EXPECT_EQ(ReadCaller(), std::string(126, 'k') + "\b \b!\r\n");
}

// A thread that takes everything the caller is sent, so that the door never
// waits on a full line.
class CallerDrain {
  public:
    explicit CallerDrain(int fd)
        : thread_([this, fd] {
              char buf[65536];
              while (!stop_) {
                  pollfd p{fd, POLLIN, 0};
                  if (poll(&p, 1, 10) <= 0) continue;
                  ssize_t n = read(fd, buf, sizeof buf);
                  if (n <= 0) break;
                  bytes_ += size_t(n);
              }
          }) {}
    ~CallerDrain() {
        stop_ = true;
        thread_.join();
    }
    size_t Bytes() const { return bytes_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<size_t> bytes_{0};
    std::thread thread_;
};

// Arbitrary output bytes, weighted towards the bytes that start or carry
// sequences and control codes: the pass always returns, the cursor and
// window stay on the screen, and the status line rows are never written.
// ^A (wait for Enter), ^K (whose X hangs up) and ^W (a second's pause, in
// which the clock redraws the status line) are left out: they wait or end
// the session by design.
class ArbitraryOutput : public OutputTest, public ::testing::WithParamInterface<Terminal> {};

TEST_P(ArbitraryOutput, StaysInsideTheScreen) {
    Start(GetParam(), true);
    for (int row = 24; row <= 25; ++row) Fill(row, std::string(80, 'S'));
    DoorWrite("");  // the key poll may draw the status line itself
    const std::string statusLine = ScreenRow(24) + ScreenRow(25);
    CallerDrain drain(CallerFd);
    std::mt19937 random(4711);
    const std::string special =
        "\x1B[;0123456789HfABCDsuJKLMm\x0C\x16\x19\x02\x08\x09\x0A\x0D\x0E"
        "````aAbBfFgGdDxXyYhHlLcC+-,::\x06\x1A";
    for (int call = 0; call < 400; ++call) {
        std::string text;
        size_t length = random() % 300;
        for (size_t i = 0; i < length; ++i) {
            if (random() % 3 == 0)
                text += char(random() % 256);
            else
                text += special[random() % special.size()];
            if (text.back() == '\x01' || text.back() == '\x0B' || text.back() == '\x17')
                text.back() = '\x0E';
        }
        DoorWrite(text);
        ASSERT_GE(Session.WindowLeft, 1);
        ASSERT_LE(Session.WindowRight, 80);
        ASSERT_EQ(Session.WindowTop, 1);
        ASSERT_EQ(Session.WindowBottom, 23);
        ASSERT_GE(CursorColumn(), 1);
        ASSERT_LE(CursorColumn(), 80);
        ASSERT_GE(CursorRow(), 1);
        ASSERT_LE(CursorRow(), 23);
        ASSERT_EQ(Output.AvatarRepeatDepth, 0);
        ASSERT_EQ(Output.OutputCount, 0);
        if (random() % 20 == 0) DoorGotoXY(int(random() % 90), int(random() % 30));
        if (random() % 40 == 0) DoorClrScr();
    }
    EXPECT_EQ(ScreenRow(24) + ScreenRow(25), statusLine);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ArbitraryOutput,
                         ::testing::Values(Terminal::Plain, Terminal::Ansi, Terminal::Avatar),
                         [](const ::testing::TestParamInfo<Terminal>& kind) {
                             return TerminalName(kind.param);
                         });

}  // namespace
}  // namespace door::test
