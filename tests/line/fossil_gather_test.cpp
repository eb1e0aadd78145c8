// The port gathers what the door sends and trusts a look at the line for a
// moment: sends reach the caller at a look, at every wait, when the buffer
// fills, and (on the real clock) once a millisecond old; purge and a lost
// carrier drop them; a look trusted for a moment never hides a caller's byte
// or a hang-up past the next wait.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/line_state.h"
#include "line/fossil_test_util.h"
#include "support/door_test.h"

namespace door::test {
namespace {

using namespace std::chrono_literals;

class FossilGather : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        ConnectCaller();
        ASSERT_GE(FossilLineFd(), 0);
    }
    // What the caller has now, without asking the door to hand anything over.
    std::string OnTheLine() {
        std::string got;
        char buf[4096];
        ssize_t n;
        while ((n = read(CallerFd, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
        return got;
    }
};

TEST_F(FossilGather, SendsWaitForALookAtTheLine) {
    FossilSendText("abc");
    FossilSendByte('d');
    EXPECT_EQ(OnTheLine(), "");
    EXPECT_EQ(FossilStatus() & StatusOutputEmpty, StatusOutputEmpty);
    EXPECT_EQ(OnTheLine(), "abcd");
}

struct Look {
    const char* Name;
    void (*Run)();
};

TEST_F(FossilGather, EveryLookAndWaitHandsTheBytesOver) {
    const Look looks[] = {
        {"status", [] { FossilStatus(); }},         {"carrier", [] { FossilCarrier(); }},
        {"byte ready", [] { FossilByteReady(); }},  {"send held", FossilSendHeld},
        {"time slice", ReleaseTimeSlice},           {"wait drained", FossilWaitDrained},
        {"lower DTR", [] { FossilSetDtr(false); }}, {"close", FossilClose},
    };
    for (const Look& look : looks) {
        HangUpCaller();
        FossilClose();
        ConnectCaller();
        FossilSendText(std::string("sent before ") + look.Name);
        look.Run();
        EXPECT_EQ(ReadFor(CallerFd, 1000), std::string("sent before ") + look.Name);
    }
}

TEST_F(FossilGather, AFullBufferGoesOutWithoutALook) {
    const std::string text(sizeof Line.LineOutput + 1000, 'z');
    FossilSendText(text);
    std::string got = OnTheLine();
    EXPECT_GE(got.size(), sizeof Line.LineOutput);
    got += ReadCaller();
    EXPECT_EQ(got, text);
}

TEST_F(FossilGather, PurgeDropsGatheredBytes) {
    FossilSendText("dropped");
    FossilPurgeOutput();
    EXPECT_NE(FossilStatus() & StatusOutputEmpty, 0);
    FossilSendText("kept");
    EXPECT_EQ(ReadCaller(), "kept");
}

// The same port on the real clock, where the millisecond counts.
class FossilGatherRealClock : public FossilGather {
  protected:
    void SetUp() override {
        FossilGather::SetUp();
        InstallTestClock(nullptr);
    }
};

TEST_F(FossilGatherRealClock, GatheredBytesGoOutAtALookOnceAMillisecondOld) {
    FossilSendText("aged");
    std::this_thread::sleep_for(2ms);
    FossilCarrier();
    EXPECT_EQ(OnTheLine(), "aged");

    FossilSendText("again");
    std::this_thread::sleep_for(2ms);
    FossilByteReady();
    EXPECT_EQ(OnTheLine(), "again");
}

TEST_F(FossilGatherRealClock, AByteIsSeenAfterTheNextWaitOrAMillisecond) {
    EXPECT_FALSE(FossilByteReady());
    SendFromCaller("k");
    ReleaseTimeSlice();  // ends at once: input was looked for
    ASSERT_TRUE(FossilByteReady());
    EXPECT_EQ(FossilReceiveByte(), 'k');

    EXPECT_FALSE(FossilByteReady());
    SendFromCaller("m");
    std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(FossilByteReady());
    EXPECT_EQ(FossilReceiveByte(), 'm');
}

TEST_F(FossilGatherRealClock, AHangUpIsSeenAfterTheNextWait) {
    EXPECT_FALSE(FossilByteReady());
    EXPECT_TRUE(FossilCarrier());
    HangUpCaller();
    ReleaseTimeSlice();
    EXPECT_FALSE(FossilCarrier());
}

// Gathered bytes never wait on a line that is gone: they are dropped.
TEST_F(FossilGatherRealClock, ALostCarrierDropsGatheredBytes) {
    EXPECT_TRUE(FossilCarrier());
    FossilSendText("never read");
    HangUpCaller();
    EXPECT_EQ(FossilStatus(), StatusOutputEmpty);
}

TEST_F(FossilGatherRealClock, AHangUpSignalEndsTheCarrierAtOnce) {
    EXPECT_FALSE(FossilByteReady());
    EXPECT_TRUE(FossilCarrier());
    FossilSendText("dropped");
    raise(SIGHUP);
    EXPECT_FALSE(FossilCarrier());
    EXPECT_EQ(FossilStatus(), StatusOutputEmpty);
}

}  // namespace
}  // namespace door::test
