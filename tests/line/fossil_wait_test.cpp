// ReleaseTimeSlice, the wait of every idle loop: under the test clock it
// moves the clock to the next tick unless input is there; bytes nobody
// takes and a dead line never make a loop spin; with the real clock it
// ends on input or at the next tick.
#include <chrono>
#include <thread>
#include <vector>

#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/platform/ticks.h"
#include "line/fossil_test_util.h"
#include "support/door_test.h"

namespace door::test {
namespace {

using namespace std::chrono_literals;

class FossilWait : public DoorTest {};

// A delay loop as the key input builds one: look for input, then wait,
// until the tick count reaches the target. Returns the passes it took.
int DelayLoop(uint32_t ticks) {
    uint32_t target = BiosTicks() + ticks;
    int passes = 0;
    while (BiosTicks() < target && passes < 1000) {
        FossilByteReady();
        ReleaseTimeSlice();
        ++passes;
    }
    return passes;
}

TEST_F(FossilWait, WithoutInputTheWaitLastsUntilTheNextTick) {
    ConnectCaller();
    uint32_t start = BiosTicks();
    EXPECT_FALSE(FossilByteReady());
    ReleaseTimeSlice();
    EXPECT_EQ(BiosTicks(), start + 1);
    EXPECT_EQ(DelayLoop(9), 9);
}

TEST_F(FossilWait, WithoutAPortTheWaitStillEndsAtTheNextTick) {
    uint32_t start = BiosTicks();
    ReleaseTimeSlice();
    EXPECT_EQ(BiosTicks(), start + 1);
}

TEST_F(FossilWait, ArrivingInputEndsTheWaitAtOnce) {
    ConnectCaller();
    EXPECT_FALSE(FossilByteReady());
    SendFromCaller("a");
    uint64_t before = Clock.Microseconds;
    ReleaseTimeSlice();
    EXPECT_EQ(Clock.Microseconds, before);
    EXPECT_TRUE(FossilByteReady());
}

TEST_F(FossilWait, BytesBeingTakenNeedNoWait) {
    ConnectCaller();
    SendFromCaller("abc");
    std::string got;
    std::vector<uint32_t> ticks;
    while (FossilByteReady()) {
        got += char(FossilReceiveByte());
        ReleaseTimeSlice();
        ticks.push_back(BiosTicks());
    }
    EXPECT_EQ(got, "abc");
    // Only the wait after the last byte found nothing more to take.
    EXPECT_EQ(ticks, (std::vector<uint32_t>{0, 0, 1}));
}

TEST_F(FossilWait, BytesNobodyTakesDoNotMakeTheLoopSpin) {
    ConnectCaller();
    // More than the door holds, so some stay in the kernel as well.
    SendFromCaller(std::string(5000, 'k'));
    EXPECT_EQ(DelayLoop(9), 9);
    EXPECT_EQ(DelayLoop(9), 9);
}

TEST_F(FossilWait, UnreadInputDoesNotEndWaitsOfALoopThatReadsNone) {
    ConnectCaller();
    SendFromCaller("k");
    uint32_t start = BiosTicks();
    ReleaseTimeSlice();  // nobody looked for input since the last wait
    EXPECT_EQ(BiosTicks(), start + 1);
}

TEST_F(FossilWait, ADeadLineDoesNotMakeTheLoopSpin) {
    ConnectCaller();
    HangUpCaller();
    EXPECT_LE(DelayLoop(9), 10);  // one extra pass may note the hang-up
    EXPECT_EQ(DelayLoop(9), 9);
}

TEST_F(FossilWait, PendingOutputGoesOutDuringTheWait) {
    ConnectCaller();
    FossilSendText("queued");
    ReleaseTimeSlice();
    EXPECT_EQ(ReadCaller(), "queued");
}

TEST_F(FossilWait, RealClockWaitEndsWithinATickOrOnInput) {
    InstallTestClock(nullptr);
    ConnectCaller();
    Watchdog dog(10);
    uint32_t start = BiosTicks();
    for (int i = 0; i < 3; ++i) {
        FossilByteReady();
        ReleaseTimeSlice();
    }
    EXPECT_LE(BiosTicks() - start, 4u);
    std::thread caller([this] {
        std::this_thread::sleep_for(20ms);
        SendFromCaller("r");
    });
    while (!FossilByteReady()) ReleaseTimeSlice();
    EXPECT_EQ(FossilReceiveByte(), 'r');
    caller.join();
}

}  // namespace
}  // namespace door::test
