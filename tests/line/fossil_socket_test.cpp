// The port over a socket, as a socket BBS hands the door its caller
// (KivaLine=fd:N), each test on a local socket pair and on a TCP connection:
// bytes both ways, the status bits, carrier until the caller hangs up, sends
// that never block on a dead line, DTR shutting the connection down, drain,
// purge and break.
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/line_signals.h"
#include "door/line/line_state.h"
#include "line/fossil_test_util.h"
#include "support/door_test.h"

namespace door::test {
namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;

class FossilSocket : public DoorTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        if (Tcp()) {
            int door = -1;
            ASSERT_TRUE(TcpPair(&door, &CallerFd));
            fcntl(CallerFd, F_SETFL, fcntl(CallerFd, F_GETFL) | O_NONBLOCK);
            setenv("KivaLine", ("fd:" + std::to_string(door)).c_str(), 1);
            FossilSetPort(0);
            FossilOpen();
        } else {
            ConnectCaller();
        }
        ASSERT_GE(FossilLineFd(), 0);
    }
    static bool Tcp() { return GetParam(); }
    // Fills the kernel's buffers between door and caller, so that the next
    // send has to wait for room.
    void FillLine() {
        static const std::string chunk(65536, 'f');
        while (send(FossilLineFd(), chunk.data(), chunk.size(), MSG_DONTWAIT) > 0) {
        }
    }
    // Reads from the caller's side until the bytes end with tail or the time is up.
    std::string ReadCallerUntil(std::string_view tail, int milliseconds) {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!got.ends_with(tail) && std::chrono::steady_clock::now() < end)
            got += ReadFor(CallerFd, 20);
        return got;
    }
};

TEST_P(FossilSocket, BytesGoBothWaysUnchanged) {
    const std::string out = "hello\r\n\xFF\x00\x1B[0m"s;
    FossilSendText(out);
    FossilStatus();  // the door hands what it holds to the line whenever it looks at it
    EXPECT_EQ(ReadCaller(), out);

    SendFromCaller("k\xFF\x00\r\n"s);
    std::string got;
    while (FossilByteReady()) got += char(FossilReceiveByte());
    EXPECT_EQ(got, "k\xFF\x00\r\n"s);
}

TEST_P(FossilSocket, StatusBitsFollowTheLine) {
    EXPECT_EQ(FossilStatus(), StatusCarrier | StatusOutputEmpty);
    SendFromCaller("x");
    EXPECT_EQ(FossilStatus(), StatusCarrier | StatusOutputEmpty | StatusDataReady);
    FossilReceiveByte();
    EXPECT_EQ(FossilStatus(), StatusCarrier | StatusOutputEmpty);
    HangUpCaller();
    EXPECT_EQ(FossilStatus() & StatusCarrier, 0);
}

TEST_P(FossilSocket, OutputEmptyOnlyOnceTheCallerHasTheBytes) {
    FillLine();
    FossilSendText("held");
    // A TCP connection holds what the caller has not taken; a local socket
    // has handed it over, but the door still holds its own bytes.
    EXPECT_EQ(FossilStatus() & (StatusOutputEmpty | StatusCarrier), StatusCarrier);
    // The caller reads; the door, looking at its status, hands over the rest.
    std::string got;
    uint16_t status = 0;
    for (int i = 0; i < 500 && !(status & StatusOutputEmpty); ++i) {
        got += ReadFor(CallerFd, 10);
        status = FossilStatus();
    }
    EXPECT_NE(status & StatusOutputEmpty, 0);
    for (int i = 0; i < 500 && !got.ends_with("held"); ++i) got += ReadFor(CallerFd, 10);
    EXPECT_TRUE(got.ends_with("held"));
}

TEST_P(FossilSocket, CarrierLastsUntilTheCallerHangsUp) {
    EXPECT_TRUE(FossilCarrier());
    SendFromCaller("q");
    HangUpCaller();
    EXPECT_FALSE(FossilCarrier());
    EXPECT_FALSE(FossilCarrier());  // and stays gone
    // What the caller typed before hanging up can still be read.
    ASSERT_TRUE(FossilByteReady());
    EXPECT_EQ(FossilReceiveByte(), 'q');
    EXPECT_FALSE(FossilByteReady());
}

TEST_P(FossilSocket, HalfClosedByTheCallerIsAHangUp) {
    shutdown(CallerFd, SHUT_WR);
    EXPECT_FALSE(FossilCarrier());
}

TEST_P(FossilSocket, SendOnADeadFullLineReturnsAtOnce) {
    FillLine();
    HangUpCaller();
    Watchdog dog(10);
    FossilSendText(std::string(100000, 'x'));
    FossilWaitDrained();
    EXPECT_FALSE(FossilCarrier());
}

TEST_P(FossilSocket, SendOnAFullLineWaitsForRoomWhileTheCallerReads) {
    FillLine();
    std::string got;
    std::thread caller([&] {
        std::this_thread::sleep_for(30ms);
        got = ReadCallerUntil("the end", 5000);
    });
    Watchdog dog(20);
    const std::string tail = "the end";
    FossilSendText(std::string(200000, 'y') + tail);
    FossilWaitDrained();
    caller.join();
    ASSERT_GT(got.size(), tail.size());
    EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
    EXPECT_EQ(got.find_first_not_of("fy"), got.size() - tail.size());
    EXPECT_TRUE(FossilCarrier());
}

TEST_P(FossilSocket, HangUpWhileWaitingForRoomEndsTheSend) {
    FillLine();
    int fd = CallerFd;
    CallerFd = -1;
    std::thread caller([fd] {
        std::this_thread::sleep_for(50ms);
        close(fd);
    });
    Watchdog dog(10);
    FossilSendText(std::string(100000, 'x'));
    caller.join();
    EXPECT_FALSE(FossilCarrier());
}

TEST_P(FossilSocket, HangUpSignalWhileWaitingForRoomEndsTheSend) {
    InstallLineSignals();
    FillLine();
    pthread_t door = pthread_self();
    std::thread bbs([door] {
        std::this_thread::sleep_for(50ms);
        pthread_kill(door, SIGHUP);
    });
    Watchdog dog(10);
    FossilSendText(std::string(100000, 'x'));
    bbs.join();
    EXPECT_FALSE(FossilCarrier());
    EXPECT_TRUE(HangupSignalled());
}

TEST_P(FossilSocket, LoweringDtrShutsTheConnectionDown) {
    FossilSendText("bye");
    FossilSetDtr(false);
    EXPECT_FALSE(FossilCarrier());
    // What was sent before the hang-up arrives, then the end of the connection.
    EXPECT_EQ(ReadFor(CallerFd, 1000), "bye");
    pollfd p{CallerFd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    char b;
    EXPECT_EQ(read(CallerFd, &b, 1), 0);
    // Raising DTR again does not bring a connection back; sends go nowhere.
    FossilSetDtr(true);
    EXPECT_FALSE(FossilCarrier());
    FossilSendText("late");
    FossilWaitDrained();
    EXPECT_EQ(read(CallerFd, &b, 1), 0);
}

TEST_P(FossilSocket, WaitDrainedReturnsAtOnceWhenNothingIsPending) {
    Watchdog dog(10);
    FossilWaitDrained();
    EXPECT_NE(FossilStatus() & StatusOutputEmpty, 0);
}

TEST_P(FossilSocket, WaitDrainedEndsWhenTheCallerHasEverything) {
    FillLine();
    std::string got;
    std::thread caller([&] {
        std::this_thread::sleep_for(30ms);
        got = ReadCallerUntil("drain", 5000);
    });
    Watchdog dog(10);
    FossilSendText("drain");
    FossilWaitDrained();
    caller.join();
    EXPECT_TRUE(got.ends_with("drain"));
    EXPECT_NE(FossilStatus() & StatusOutputEmpty, 0);
}

// Bytes the kernel still holds for a TCP caller are output not yet sent,
// though the door holds none of its own: the status is not empty and the
// drain waits until the caller reads; once the caller has them, both say so.
TEST_P(FossilSocket, TheKernelsQueueIsOutputUntilTheCallerHasIt) {
    if (!Tcp()) GTEST_SKIP() << "a local socket hands its bytes over at once";
    FillLine();
    ASSERT_EQ(Line.LineOutputCount, 0u);
    EXPECT_EQ(FossilStatus() & StatusOutputEmpty, 0);
    std::atomic<bool> reading{false};
    std::thread caller([&] {
        std::this_thread::sleep_for(100ms);
        reading = true;
        while (!ReadFor(CallerFd, 200).empty()) {
        }
    });
    Watchdog dog(10);
    FossilWaitDrained();
    EXPECT_TRUE(reading);  // the drain waited for the caller
    EXPECT_NE(FossilStatus() & StatusOutputEmpty, 0);
    caller.join();
}

TEST_P(FossilSocket, WaitDrainedEndsWhenTheCallerHangsUp) {
    FillLine();
    int fd = CallerFd;
    CallerFd = -1;
    std::thread caller([fd] {
        std::this_thread::sleep_for(30ms);
        close(fd);
    });
    Watchdog dog(10);
    FossilWaitDrained();
    caller.join();
    EXPECT_FALSE(FossilCarrier());
}

TEST_P(FossilSocket, PurgeDropsWhatTheDoorStillHolds) {
    FillLine();
    FossilSendText("dropped");  // no room: held by the door
    FossilPurgeOutput();
    FossilSendText("kept");
    std::string got;
    for (int i = 0; i < 500 && !got.ends_with("kept"); ++i) {
        got += ReadFor(CallerFd, 10);
        FossilStatus();
    }
    EXPECT_TRUE(got.ends_with("kept"));
    EXPECT_EQ(got.find("dropped"), std::string::npos);
}

TEST_P(FossilSocket, PurgeTakesHalfASecondOnlyWithSendBreak) {
    for (int sendBreak : {0, 1, 255}) {
        Session.ModemRa.SendBreak = uint8_t(sendBreak);
        uint64_t before = Clock.Microseconds;
        FossilPurgeOutput();
        EXPECT_EQ(Clock.Microseconds - before, sendBreak ? 500000u : 0u) << sendBreak;
    }
    EXPECT_TRUE(FossilCarrier());
}

TEST_P(FossilSocket, ReceiveByteWaitsForTheNextByte) {
    std::thread caller([this] {
        std::this_thread::sleep_for(30ms);
        SendFromCaller("z");
    });
    Watchdog dog(10);
    EXPECT_EQ(FossilReceiveByte(), 'z');
    caller.join();
}

TEST_P(FossilSocket, ReceiveByteGivesZeroWhenTheCallerHangsUp) {
    int fd = CallerFd;
    CallerFd = -1;
    std::thread caller([fd] {
        std::this_thread::sleep_for(30ms);
        close(fd);
    });
    Watchdog dog(10);
    EXPECT_EQ(FossilReceiveByte(), 0);
    caller.join();
}

TEST_P(FossilSocket, CloseReleasesTheLine) {
    FossilSendText("last");
    FossilClose();
    EXPECT_EQ(FossilLineFd(), -1);
    EXPECT_EQ(ReadFor(CallerFd, 1000), "last");
    char b;
    EXPECT_EQ(read(CallerFd, &b, 1), 0);  // the door's end is closed
}

INSTANTIATE_TEST_SUITE_P(Sockets, FossilSocket, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& kind) {
                             return kind.param ? "Tcp" : "Local";
                         });

}  // namespace
}  // namespace door::test
