// The tick counter at the BIOS rate under the test clock: minutes, days,
// large counts, the wait to the next tick, and plain delays.
#include "door/platform/ticks.h"

#include <gtest/gtest.h>

namespace door {
namespace {

class TicksTest : public ::testing::Test {
  protected:
    void SetUp() override { InstallTestClock(&Clock); }
    void TearDown() override { InstallTestClock(nullptr); }
    TestClock Clock;
};

TEST_F(TicksTest, RunsAtTheBiosRate) {
    constexpr uint64_t Second = 1000000;
    const std::pair<uint64_t, uint32_t> cases[] = {
        {0, 0},
        {54925, 0},  // a tick is 54925.4 microseconds
        {54926, 1},
        {Second, 18},
        {60 * Second, 1092},
        {59978640, 1091},  // the 1092nd tick begins at 59978641
        {59978641, 1092},
        {3600 * Second, 65543},
        {86400 * Second, 1573040},
        {100 * 86400 * Second, 157304000},
        {2000 * 86400 * Second, 3146080000u},  // no overflow far from the start
    };
    for (const auto& [us, ticks] : cases) {
        Clock.Microseconds = us;
        EXPECT_EQ(BiosTicks(), ticks) << us;
    }
}

TEST_F(TicksTest, SetAndAdvanceByTicks) {
    for (uint32_t ticks :
         {0u, 1u, 1092u, 1573039u, 1573040u, 300000000u, 4000000000u, 0xFFFFFFFFu}) {
        Clock.SetTicks(ticks);
        EXPECT_EQ(BiosTicks(), ticks);
        if (ticks > 0) {
            // The tick has only just begun.
            Clock.Microseconds -= 1;
            EXPECT_EQ(BiosTicks(), ticks - 1);
        }
    }
    Clock.SetTicks(100);
    Clock.Advance(30000);  // partway into tick 100
    Clock.AdvanceTicks(1092);
    EXPECT_EQ(BiosTicks(), 1192u);
    Clock.SetTicks(0xFFFFFFFFu);
    uint64_t before = Clock.Microseconds;
    Clock.AdvanceTicks(2);
    EXPECT_EQ(BiosTicks(), 1u);  // the 32-bit count wraps; the clock goes on forward
    EXPECT_GT(Clock.Microseconds, before);
}

TEST_F(TicksTest, MillisecondsToNextTickIsTheWaitUntilTheCountChanges) {
    Clock.SetTicks(5000);
    for (int step = 0; step < 120; ++step) {
        Clock.Microseconds += 1000 + 3 * step;  // many positions inside ticks
        TestClock at = Clock;
        uint32_t now = BiosTicks();
        int ms = MillisecondsToNextTick();
        ASSERT_GE(ms, 1);
        ASSERT_LE(ms, 55);
        Clock.Advance(static_cast<uint64_t>(ms - 1) * 1000);
        EXPECT_EQ(BiosTicks(), now) << "changed before the wait was over";
        Clock.Advance(1000);
        EXPECT_EQ(BiosTicks(), now + 1);
        Clock = at;
    }
}

TEST_F(TicksTest, PlainDelayAdvancesTheTestClock) {
    Clock.Microseconds = 777;
    PlainDelay(500);
    EXPECT_EQ(Clock.Microseconds, 500777u);
    PlainDelay(60000);
    EXPECT_EQ(BiosTicks(), 1092u + 9u);  // 60.5 s
    uint64_t before = Clock.Microseconds;
    PlainDelay(0);
    PlainDelay(-5);
    EXPECT_EQ(Clock.Microseconds, before);
}

// The program's end waits on: a wait a signal would end early runs its
// time all the same.
TEST_F(TicksTest, SteadyDelayRunsThroughTheProgramsEnd) {
    SetDelayInterrupt([] { return true; });
    PlainDelay(500);
    EXPECT_EQ(Clock.Microseconds, 0u);
    SteadyDelay(500);
    EXPECT_EQ(Clock.Microseconds, 500000u);
    SteadyDelay(0);
    SteadyDelay(-5);
    EXPECT_EQ(Clock.Microseconds, 500000u);
    SetDelayInterrupt(nullptr);
    InstallTestClock(nullptr);
    uint64_t before = MonotonicMicroseconds();
    SteadyDelay(20);
    EXPECT_GE(MonotonicMicroseconds() - before, 20000u);
}

TEST(RealTicks, CountForwardFromTheProgramStart) {
    InstallTestClock(nullptr);
    uint32_t first = BiosTicks();
    EXPECT_LT(first, TicksPerDay);  // the tests have not run for a day
    int ms = MillisecondsToNextTick();
    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, 55);
    PlainDelay(2);
    EXPECT_GE(BiosTicks(), first);
}

}  // namespace
}  // namespace door
