// The line's signals: SIGPIPE never kills the door, SIGHUP makes the carrier
// absent, SIGTERM only raises the flag the key poll acts on; closing the
// port clears both flags.
#include <signal.h>

#include "door/line/fossil.h"
#include "door/line/line_signals.h"
#include "line/fossil_test_util.h"
#include "support/door_test.h"

namespace door::test {
namespace {

class FossilSignals : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        ConnectCaller();  // opening the port installs the handlers
    }
};

TEST_F(FossilSignals, BrokenPipeIsIgnored) {
    struct sigaction now {};
    sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    EXPECT_EQ(write(fds[1], "x", 1), -1);  // the process lives on
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);
}

TEST_F(FossilSignals, WriteToAHungUpStreamIsCarrierLostNotADeadDoor) {
    HangUpCaller();
    FossilSendText(std::string(10000, 'x'));
    FossilWaitDrained();
    EXPECT_FALSE(FossilCarrier());
}

TEST_F(FossilSignals, HangupSignalTakesTheCarrierAway) {
    EXPECT_TRUE(FossilCarrier());
    raise(SIGHUP);
    EXPECT_TRUE(HangupSignalled());
    EXPECT_FALSE(FossilCarrier());
    EXPECT_EQ(FossilStatus() & StatusCarrier, 0);
    FossilSendText("dropped");
    FossilStatus();
    EXPECT_EQ(ReadCaller(), "");
    EXPECT_FALSE(TerminateRequested());
}

TEST_F(FossilSignals, TerminateSignalOnlySetsTheFlag) {
    EXPECT_FALSE(TerminateRequested());
    raise(SIGTERM);
    EXPECT_TRUE(TerminateRequested());
    EXPECT_TRUE(FossilCarrier());  // the line is untouched until the door ends
    FossilSendText("still here");
    FossilStatus();
    EXPECT_EQ(ReadCaller(), "still here");
}

TEST_F(FossilSignals, ClosingThePortClearsTheFlags) {
    raise(SIGHUP);
    raise(SIGTERM);
    FossilClose();
    EXPECT_FALSE(HangupSignalled());
    EXPECT_FALSE(TerminateRequested());
}

}  // namespace
}  // namespace door::test
