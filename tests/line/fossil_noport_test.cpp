// Without a port (255, compared in 16 bits) no operation reaches a line:
// nothing is sent or read, DTR and purge leave it alone, the status is 0.
#include <sys/socket.h>

#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/platform/ticks.h"
#include "line/fossil_test_util.h"
#include "support/door_test.h"

namespace door::test {
namespace {

class FossilNoPort : public DoorTest {
  protected:
    // Every operation, on a line that has the caller's byte waiting.
    void ExpectNothingReachesTheLine() {
        SendFromCaller("k");
        Session.ModemRa.SendBreak = 1;
        uint64_t before = Clock.Microseconds;
        Watchdog dog(10);
        EXPECT_EQ(FossilStatus(), 0);
        EXPECT_FALSE(FossilByteReady());
        EXPECT_FALSE(FossilCarrier());
        EXPECT_EQ(FossilReceiveByte(), 0);
        EXPECT_EQ(FossilLineFd(), -1);
        FossilSendByte('a');
        FossilSendText("bc");
        FossilWaitDrained();
        FossilPurgeOutput();
        FossilSetDtr(false);
        EXPECT_EQ(Clock.Microseconds, before);  // no break was sent
        EXPECT_EQ(ReadFor(CallerFd, 50), "");
        // The line is still up: DTR was not lowered on it.
        pollfd p{CallerFd, POLLRDHUP, 0};
        EXPECT_EQ(poll(&p, 1, 0), 0);
        char b = 'x';
        EXPECT_EQ(send(CallerFd, &b, 1, MSG_NOSIGNAL), 1);
    }
};

TEST_F(FossilNoPort, NothingIsOpened) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    CallerFd = fds[1];
    setenv("KivaLine", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    EXPECT_EQ(Session.FossilPort, NoPort);
    FossilOpen();
    ExpectNothingReachesTheLine();
    // The door never took the descriptor: closing the port leaves it open.
    FossilClose();
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1);
    close(fds[0]);
}

TEST_F(FossilNoPort, AnOpenLineIsLeftAloneOncePortIs255) {
    ConnectCaller();
    FossilSetPort(255);
    ExpectNothingReachesTheLine();
    // With the port back, the line works as before.
    FossilSetPort(0);
    EXPECT_TRUE(FossilCarrier());
    FossilSendText("on");
    FossilStatus();
    EXPECT_EQ(ReadFor(CallerFd, 1000), "on");
}

}  // namespace
}  // namespace door::test
