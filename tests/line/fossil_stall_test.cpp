// A caller who stops taking output (a peer that no longer reads, a terminal
// held with XOFF) cannot keep the door waiting for ever: after a minute in
// which the line took nothing, the line is hung up and the carrier is gone.
// Nor can such a caller keep the sysop waiting: the sysop's hang-up or
// lock-out ends a wait on the line at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/line_signals.h"
#include "door/line/local_console.h"
#include "door/platform/ticks.h"
#include "support/door_test.h"

namespace door {
namespace {

class FossilStallTest : public test::DoorTest {
  protected:
    // A caller whose socket buffers are as small as the system allows and
    // who reads nothing.
    void ConnectSilentCaller() {
        ConnectCaller();
        int small = 1;
        setsockopt(FossilLineFd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(CallerFd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    // Fills the line's buffers past the door, so the next send finds no room.
    void FillLine() {
        char block[512] = {};
        while (send(FossilLineFd(), block, sizeof block, MSG_DONTWAIT) > 0) {
        }
    }
};

TEST_F(FossilStallTest, SendingToALineThatTakesNothingEndsWithTheCarrier) {
    ConnectSilentCaller();
    uint32_t start = BiosTicks();
    FossilSendText(std::string(1 << 20, 'x'));  // far more than the line holds
    uint32_t waited = BiosTicks() - start;
    EXPECT_FALSE(FossilCarrier());
    EXPECT_GE(waited, TicksPerMinute);
    EXPECT_LT(waited, 2 * TicksPerMinute);
    EXPECT_NE(FossilStatus() & StatusOutputEmpty, 0);  // nothing is held any more
}

TEST_F(FossilStallTest, HangUpWhileASendWaitsForRoomEndsTheSendAtOnce) {
    ConnectSilentCaller();
    // The caller's side is shut before the send; the door learns of it only
    // while it waits for room on the full line, and must stop there.
    ASSERT_EQ(shutdown(CallerFd, SHUT_WR), 0);
    uint32_t start = BiosTicks();
    FossilSendText(std::string(1 << 20, 'x'));
    uint32_t waited = BiosTicks() - start;
    EXPECT_FALSE(FossilCarrier());
    EXPECT_LT(waited, TicksPerMinute / 20);  // a wait or two, not the stall watch's minute
    EXPECT_NE(FossilStatus() & StatusOutputEmpty, 0);
}

TEST_F(FossilStallTest, ACallerWhoReadsSlowlyIsNotHungUp) {
    ConnectSilentCaller();
    // The caller takes a little every few milliseconds, while on the door's
    // clock each wait for room lasts far longer: all of it is progress.
    const size_t total = 160 << 10;
    size_t received = 0;
    std::thread reader([&] {
        char buf[1024];
        while (received < total) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ssize_t n = read(CallerFd, buf, sizeof buf);
            if (n > 0) received += size_t(n);
            if (n == 0 || (n < 0 && errno != EAGAIN)) break;  // the door hung up
        }
    });
    uint32_t start = BiosTicks();
    FossilSendText(std::string(total, 'y'));
    FossilWaitDrained();
    bool carrier = FossilCarrier();
    uint32_t waited = BiosTicks() - start;
    reader.join();  // the rest, still on its way, or the door's hang-up
    EXPECT_TRUE(carrier);
    EXPECT_EQ(received, total);
    EXPECT_GT(waited, TicksPerMinute);  // longer than a stall, yet never hung up
}

// A request to end (SIGTERM) stops every wait on a stalled line at once:
// the send, the drain and the wait for a key, without the stall watch's
// minute and without hanging the line up.
TEST_F(FossilStallTest, ARequestToEndStopsEveryWaitOnAStalledLine) {
    const std::pair<const char*, void (*)()> waits[] = {
        {"send", [] { FossilSendText(std::string(1 << 20, 'x')); }},
        {"drain",
         [] {
             FossilSendText(std::string(1 << 20, 'x'));
             FossilWaitDrained();
         }},
        {"key", [] { EXPECT_EQ(FossilReceiveByte(), 0); }},
    };
    for (const auto& [name, wait] : waits) {
        SCOPED_TRACE(name);
        ConnectSilentCaller();
        FillLine();  // the line is full before the request comes
        raise(SIGTERM);
        uint32_t start = BiosTicks();
        wait();
        EXPECT_LT(BiosTicks() - start, TicksPerMinute / 4);
        EXPECT_TRUE(FossilCarrier());  // ended by the request, not hung up as stalled
        ResetLineSignals();
    }
}

TEST_F(FossilStallTest, AHangUpSignalEndsASendThatWaitsForRoom) {
    ConnectSilentCaller();
    FillLine();
    raise(SIGHUP);
    uint32_t start = BiosTicks();
    FossilSendText(std::string(1 << 20, 'x'));
    FossilWaitDrained();
    EXPECT_LT(BiosTicks() - start, TicksPerMinute / 4);
    EXPECT_FALSE(FossilCarrier());
    ResetLineSignals();
}

// The sysop's keys while the door waits on a line the caller no longer
// reads. A hot key that ends the session (hang-up, lock-out) ends the wait
// at once, drops what waited to go, and is left for the key poll to run;
// the line is not hung up by the wait. Any other key stays in the sysop's
// queue, in order, and the wait runs its course.
TEST_F(FossilStallTest, SysopsEndingKeyEndsAWaitOnAStalledLineAtOnce) {
    constexpr uint8_t AltH = 35, AltL = 38, AltN = 49;
    auto send = [] { FossilSendText(std::string(1 << 20, 'x')); };
    auto drain = [] {
        FossilSendText("held for the line");
        FossilWaitDrained();
    };
    struct Case {
        const char* What;
        void (*Wait)();
        uint8_t Key;
        bool EndsTheWait;
    } cases[] = {
        {"send, hang-up", send, AltH, true},          {"send, lock-out", send, AltL, true},
        {"drain, hang-up", drain, AltH, true},        {"drain, lock-out", drain, AltL, true},
        {"send, another hot key", send, AltN, false},
    };
    const std::string before = "x", after = "y";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ResetSession();
        for (uint8_t k : {AltH, AltL, AltN}) Session.HotKeyTable[k] = [] {};
        Session.HotKeyEndsSession[AltH] = Session.HotKeyEndsSession[AltL] = true;
        ConnectSilentCaller();
        FillLine();
        std::string key{'\0', char(c.Key)};
        ConPushTestKeys(before + key + after);
        uint32_t start = BiosTicks();
        c.Wait();
        uint32_t waited = BiosTicks() - start;
        std::string left;
        while (ConKeyPressed()) left += char(ConReadKey());
        if (c.EndsTheWait) {
            EXPECT_LE(waited, 1u);
            EXPECT_TRUE(FossilCarrier());
            EXPECT_EQ(Session.PendingHotKey, c.Key);
            EXPECT_TRUE(Session.SysopEndsSession);
            EXPECT_EQ(left, before + after);
        } else {
            EXPECT_GE(waited, TicksPerMinute);
            EXPECT_FALSE(FossilCarrier());
            EXPECT_EQ(Session.PendingHotKey, 0);
            EXPECT_FALSE(Session.SysopEndsSession);
            EXPECT_EQ(left, before + key + after);
        }
        FossilClose();
        close(CallerFd);
        CallerFd = -1;
    }
}

// While the sysop ends the session (the lock-out writing its message) a
// line that takes nothing is waited on for a tick or two only, and is not
// hung up: the hot key ends the call itself. Once such a wait is given up,
// what the line cannot take at once is dropped without another wait, until
// it takes something again. A second ending key is not taken out of the
// sysop's keys meanwhile.
TEST_F(FossilStallTest, WhileTheSysopEndsTheSessionAStalledLineIsNotWaitedFor) {
    constexpr uint8_t AltH = 35;
    Session.HotKeyTable[AltH] = [] {};
    Session.HotKeyEndsSession[AltH] = true;
    Session.SysopEndsSession = true;
    ConnectSilentCaller();
    FillLine();
    ConPushTestKeys(std::string{'\0', char(AltH)});
    uint32_t start = BiosTicks();
    FossilSendText(std::string(1 << 20, 'x'));
    EXPECT_LE(BiosTicks() - start, 3u);
    EXPECT_TRUE(FossilCarrier());
    start = BiosTicks();
    FossilWaitDrained();
    EXPECT_EQ(BiosTicks() - start, 0u);
    EXPECT_NE(FossilStatus() & StatusOutputEmpty, 0);
    EXPECT_TRUE(FossilCarrier());
    EXPECT_EQ(Session.PendingHotKey, 0);
    EXPECT_TRUE(ConKeyPressed());

    // The caller reads again: the line takes bytes, and a full line is
    // waited on again, for the short while.
    ReadCaller();
    FossilSendText("after");
    EXPECT_EQ(ReadCaller(), "after");
    FillLine();
    start = BiosTicks();
    FossilSendText(std::string(1 << 20, 'x'));
    EXPECT_GE(BiosTicks() - start, 1u);
    EXPECT_LE(BiosTicks() - start, 3u);
    EXPECT_TRUE(FossilCarrier());
}

}  // namespace
}  // namespace door
