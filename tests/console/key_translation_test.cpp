// The caller's bytes as the key poll translates them: editor controls and
// ANSI cursor keys become extended keys, with the waits that tell a lone
// Escape from a sequence measured on the test clock.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "console/key_test_support.h"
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
    {"ESC [ 2 J: three bytes in one poll", "\x1B[2J", 1, "\x1B[2", 0},
    {"ESC [ 2 J: the J on the next poll", "\x1B[2J", 2, "\x1B[2J", 0},
    {"ESC [ with a lower-case final byte passes", "\x1B[a", 1, "\x1B[a", 0},
    {"ESC and another byte pass unchanged", "\x1BO", 1, "\x1BO", 0},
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
