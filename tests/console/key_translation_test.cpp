// The caller's bytes as the key poll translates them: editor controls and
// ANSI cursor keys become extended keys, with the waits that tell a lone
// Escape from a sequence measured on the test clock.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <thread>
#include <vector>

#include "console/key_test_support.h"
#include "door/core/pc_console.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/local_console.h"

namespace door::test {
namespace {

using namespace std::string_literals;

struct TranslationCase {
    const char* What;
    std::string Sent;
    int Polls;             // key polls run after the bytes are on the line
    std::string Buffered;  // RemoteKeyBuffer afterwards
    uint64_t WaitedUs;     // test-clock time the polls took
};

const TranslationCase TranslationCases[] = {
    {"NUL then a key code", "\0\x48"s, 1, "\0\x48"s, 0},
    {"NUL then any byte, even ESC", "\0\x1B"s, 1, "\0\x1B"s, 0},
    {"NUL with nothing after it is dropped", "\0"s, 1, "", 0},
    {"^A is word left", "\x01", 1, "\0s"s, 0},
    {"^C is PgDn", "\x03", 1, "\0Q"s, 0},
    {"^F is word right", "\x06", 1, "\0t"s, 0},
    {"^G is Del", "\x07", 1, "\0S"s, 0},
    {"^R is PgUp", "\x12", 1, "\0I"s, 0},
    {"^V is Ins, never a literal ^V", "\x16", 1, "\0R"s, 0},
    {"DEL is Del", "\x7F", 1, "\0S"s, 0},
    {"ESC [ A is Up", "\x1B[A", 1, "\0H"s, 0},
    {"ESC [ B is Down", "\x1B[B", 1, "\0P"s, 0},
    {"ESC [ C is Right", "\x1B[C", 1, "\0M"s, 0},
    {"ESC [ D is Left", "\x1B[D", 1, "\0K"s, 0},
    {"ESC [ H is Home", "\x1B[H", 1, "\0G"s, 0},
    {"ESC [ K is End", "\x1B[K", 1, "\0O"s, 0},
    {"ESC [ 2 J is no key: dropped in one poll", "\x1B[2Jx", 1, "", 0},
    {"ESC [ 2 J: the next byte on the next poll", "\x1B[2Jx", 2, "x", 0},
    {"ESC [ with a lower-case final byte passes", "\x1B[a", 1, "\x1B[a", 0},
    {"ESC and another byte pass unchanged", "\x1Bx", 1, "\x1Bx", 0},
    {"ESC alone after ten 10 ms checks", "\x1B", 1, "\x1B", 100000},
    {"ESC ESC is not a sequence", "\x1B\x1B[A", 2, "\x1B\x1B[", 0},
    {"ordinary bytes unchanged", "a", 1, "a", 0},
    {"CR unchanged", "\r", 1, "\r", 0},
    {"BS unchanged", "\b", 1, "\b", 0},
    {"a high byte unchanged", "\xE1", 1, "\xE1", 0},
    {"one byte per poll", "abc", 2, "ab", 0},
    {"one sequence per poll", "\x1B[A\x16x", 2, "\0H\0R"s, 0},
};

TEST_F(CallerKeysTest, TranslatesTheCallersBytes) {
    for (const TranslationCase& c : TranslationCases) {
        SCOPED_TRACE(c.What);
        Session.RemoteKeyBuffer.Length = 0;
        FlushKeys();
        SendFromCaller(c.Sent);
        uint64_t before = Clock.Microseconds;
        for (int i = 0; i < c.Polls; ++i) KeyAvailable();
        EXPECT_EQ(Text(Session.RemoteKeyBuffer), c.Buffered);
        EXPECT_EQ(Clock.Microseconds - before, c.WaitedUs);
        // Whatever is left belongs to the next case's flush, not to this one.
        while (KeyAvailable()) GetKey();
    }
}

// Every form of the cursor, editing and function keys that VT100, VT220 and
// xterm terminals (and the Linux console, and PuTTY) send, each read in one
// poll as the PC key the sysop's keyboard gives for it.
struct TerminalKeyCase {
    const char* Sent;
    uint8_t ScanCode;
};

const TerminalKeyCase TerminalKeyCases[] = {
    // ESC "[" and a letter: ANSI and xterm's normal cursor mode.
    {"\x1B[F", scan::End},
    // ESC "O" and a letter: VT100's application cursor mode, xterm's
    // application Home and End, VT100's PF1 to PF4.
    {"\x1BOA", scan::Up},
    {"\x1BOB", scan::Down},
    {"\x1BOC", scan::Right},
    {"\x1BOD", scan::Left},
    {"\x1BOH", scan::Home},
    {"\x1BOF", scan::End},
    {"\x1BOP", scan::F1},
    {"\x1BOQ", scan::F1 + 1},
    {"\x1BOR", scan::F1 + 2},
    {"\x1BOS", scan::F1 + 3},
    // ESC "[" n "~": VT220's editing keypad and function keys (and rxvt's
    // Home and End, PuTTY's F1 to F4).
    {"\x1B[1~", scan::Home},
    {"\x1B[2~", scan::Ins},
    {"\x1B[3~", scan::Del},
    {"\x1B[4~", scan::End},
    {"\x1B[5~", scan::PgUp},
    {"\x1B[6~", scan::PgDn},
    {"\x1B[7~", scan::Home},
    {"\x1B[8~", scan::End},
    {"\x1B[11~", scan::F1},
    {"\x1B[12~", scan::F1 + 1},
    {"\x1B[13~", scan::F1 + 2},
    {"\x1B[14~", scan::F1 + 3},
    {"\x1B[15~", scan::F1 + 4},
    {"\x1B[17~", scan::F1 + 5},
    {"\x1B[18~", scan::F7},
    {"\x1B[19~", scan::F8},
    {"\x1B[20~", scan::F9},
    {"\x1B[21~", scan::F10},
    {"\x1B[23~", scan::F11},
    {"\x1B[24~", scan::F12},
    // The Linux console's F1 to F5.
    {"\x1B[[A", scan::F1},
    {"\x1B[[E", scan::F1 + 4},
    // xterm's modifier parameter: 2 Shift, 3 Alt, 5 Ctrl.
    {"\x1B[1;5A", scan::CtrlUp},
    {"\x1B[1;5D", scan::CtrlLeft},
    {"\x1B[1;5C", scan::CtrlRight},
    {"\x1B[1;5H", scan::CtrlHome},
    {"\x1B[1;5F", scan::CtrlEnd},
    {"\x1B[3;5~", scan::CtrlDel},
    {"\x1B[5;5~", scan::CtrlPgUp},
    {"\x1B[1;2P", scan::ShiftF1},
    {"\x1B[15;3~", scan::AltF1 + 4},
    {"\x1B[24;5~", scan::CtrlF12},
    {"\x1BO5C", scan::CtrlRight},  // older xterms put the modifier after ESC "O"
};

TEST_F(CallerKeysTest, TodaysTerminalsKeysReadAsPcKeys) {
    for (const TerminalKeyCase& c : TerminalKeyCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.Sent)));
        FlushKeys();
        SendFromCaller(std::string(c.Sent) + "x");
        uint64_t before = Clock.Microseconds;
        KeyAvailable();
        std::string key{'\0', static_cast<char>(c.ScanCode)};
        EXPECT_EQ(Text(Session.RemoteKeyBuffer), key);
        EXPECT_EQ(Clock.Microseconds - before, 0u);  // no byte of it waited for
        KeyAvailable();
        EXPECT_EQ(Text(Session.RemoteKeyBuffer).substr(2), "x");  // the next key is its own
        while (KeyAvailable()) GetKey();
    }
}

// What is not a key of these forms: a complete sequence that names no key
// is dropped; one that a byte of another kind cuts short reaches the door as
// typed, that byte with it, as ESC "[" and a byte do.
const TranslationCase OtherSequenceCases[] = {
    {"an unknown number before ~", "\x1B[200~", 1, "", 0},
    {"a sequence with two modifiers", "\x1B[1;5;2A", 1, "", 0},
    {"an unknown letter after ESC O", "\x1BOz", 1, "", 0},
    {"a private parameter", "\x1B[?1u", 1, "", 0},
    {"Enter cuts ESC [ 1 short", "\x1B[1\r", 1, "\x1B[1\r", 0},
    {"Enter after ESC O", "\x1BO\r", 1, "\x1BO\r", 0},
    {"ESC O M is the keypad's Enter", "\x1BOM", 1, "\r", 0},
    {"a sequence longer than any key is dropped", "\x1B[" + std::string(30, '1') + "~", 1, "", 0},
};

TEST_F(CallerKeysTest, OtherSequencesAreDroppedOrTyped) {
    for (const TranslationCase& c : OtherSequenceCases) {
        SCOPED_TRACE(c.What);
        FlushKeys();
        SendFromCaller(c.Sent);
        uint64_t before = Clock.Microseconds;
        for (int i = 0; i < c.Polls; ++i) KeyAvailable();
        EXPECT_EQ(Text(Session.RemoteKeyBuffer), c.Buffered);
        EXPECT_EQ(Clock.Microseconds - before, c.WaitedUs);
        while (KeyAvailable()) GetKey();
    }
}

// A sequence may come in pieces, as a line delivers it: each piece after
// the ESC and the byte after it may come much later, and the key is the
// same. The pieces come on real time, from another thread.
TEST_F(CallerKeysTest, ASequenceSplitAcrossReadsIsOneKey) {
    InstallTestClock(nullptr);
    const std::vector<std::string> splits[] = {
        {"\x1B[", "3~"}, {"\x1B[3", "~"}, {"\x1B[1;", "5", "D"}, {"\x1BO", "P"}, {"\x1B[2", "4~"}};
    const std::string expected[] = {std::string{'\0', char(scan::Del)},
                                    std::string{'\0', char(scan::Del)},
                                    std::string{'\0', char(scan::CtrlLeft)},
                                    std::string{'\0', char(scan::F1)},
                                    std::string{'\0', char(scan::F12)}};
    for (size_t i = 0; i < std::size(splits); ++i) {
        SCOPED_TRACE(i);
        FlushKeys();
        SendFromCaller(splits[i][0]);
        std::thread rest([&, i] {
            for (size_t p = 1; p < splits[i].size(); ++p) {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                SendFromCaller(splits[i][p]);
            }
        });
        FossilLookAgain();  // the first piece is on the line now
        KeyAvailable();
        rest.join();
        EXPECT_EQ(Text(Session.RemoteKeyBuffer), expected[i]);
    }
}

TEST_F(CallerKeysTest, CursorKeyFromTheCallerReadsLikeTheLocalOne) {
    SendFromCaller("\x1B[A");
    std::string remote{GetKey()};
    remote += GetKey();
    ConPushTestKeys("\0\x48"s);
    std::string local{GetKey()};
    local += GetKey();
    EXPECT_EQ(remote, "\0H"s);
    EXPECT_EQ(local, remote);
}

TEST_F(CallerKeysTest, NulKeyCodeIsReturnedAsTwoCharacters) {
    SendFromCaller("\0\x3B"s);  // the caller's own F1: not a status key
    EXPECT_EQ(GetKey(), '\0');
    EXPECT_EQ(GetKey(), '\x3B');
    EXPECT_EQ(Session.ExitInfo.StatusLine, 1);
}

// A caller who sends ESC "[" and then goes away must not hold the door in
// the wait for the third byte: the wait ends with the line, the two bytes
// wait as keys, and the next poll ends the door in order.
TEST_F(CallerKeysTest, EndlessCsiEndsWithTheCarrier) {
    InstallTestClock(nullptr);  // real time: the minute cannot pass first
    SendFromCaller("\x1B[");
    std::thread hangUp([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        HangUpCaller();
    });
    std::string buffered;
    bool polledOn = false;
    int code = RunDoorEndingEarly([&] {
        KeyAvailable();
        buffered = Session.RemoteKeyBuffer.Str();
        KeyAvailable();
        polledOn = true;
    });
    hangUp.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(buffered, "\x1B[");
    EXPECT_FALSE(polledOn);
}

// A caller who sends ESC "[" and nothing more cannot stop the poll: after a
// minute the two bytes are keys and the clock and the sysop's keys run on.
TEST_F(CallerKeysTest, SilentCsiEndsAfterAMinute) {
    SendFromCaller("\x1B[");
    uint32_t before = BiosTicks();
    EXPECT_TRUE(KeyAvailable());
    EXPECT_EQ(BiosTicks() - before, TicksPerMinute);
    EXPECT_EQ(Text(Session.RemoteKeyBuffer), "\x1B[");
    SendFromCaller("A");
    KeyAvailable();
    EXPECT_EQ(Text(Session.RemoteKeyBuffer), "\x1B[A");  // a late byte is a key of its own
}

TEST_F(CallerKeysTest, EndlessCsiEndsOnATerminateRequest) {
    struct sigaction current {};
    sigaction(SIGTERM, nullptr, &current);
    if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)
        GTEST_SKIP() << "the line does not catch SIGTERM";
    InstallTestClock(nullptr);  // real time: the minute cannot pass first
    SendFromCaller("\x1B[");
    std::thread terminate([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(getpid(), SIGTERM);
    });
    std::string buffered;
    bool polledOn = false;
    int code = RunDoorEndingEarly([&] {
        KeyAvailable();
        buffered = Session.RemoteKeyBuffer.Str();
        KeyAvailable();
        polledOn = true;
    });
    terminate.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(buffered, "\x1B[");
    EXPECT_FALSE(polledOn);
}

}  // namespace
}  // namespace door::test
