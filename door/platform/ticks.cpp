// The tick counter from the monotonic clock, or from a test clock.
#include "door/platform/ticks.h"

#include <time.h>

#include <cerrno>

namespace door {

namespace {

constexpr uint64_t MicrosecondsPerDay = 86400ull * 1000000ull;

TestClock* testClock = nullptr;
bool (*delayInterrupted)() = nullptr;

bool DelayInterrupted() {
    return delayInterrupted && delayInterrupted();
}

}  // namespace

uint64_t MonotonicMicroseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000ull + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

namespace {

const uint64_t programStart = MonotonicMicroseconds();

uint64_t Now() {
    return testClock ? testClock->Microseconds : MonotonicMicroseconds() - programStart;
}

// Ticks elapsed after a span of microseconds (exact integer arithmetic, in
// whole days and the rest, so that no product overflows 64 bits).
uint64_t TicksAt(uint64_t us) {
    return us / MicrosecondsPerDay * TicksPerDay +
           us % MicrosecondsPerDay * TicksPerDay / MicrosecondsPerDay;
}

// The first microsecond at which the tick count reaches ticks.
uint64_t MicrosecondsAt(uint64_t ticks) {
    return ticks / TicksPerDay * MicrosecondsPerDay +
           (ticks % TicksPerDay * MicrosecondsPerDay + TicksPerDay - 1) / TicksPerDay;
}

}  // namespace

uint32_t BiosTicks() {
    return static_cast<uint32_t>(TicksAt(Now()));
}

int MillisecondsToNextTick() {
    uint64_t now = Now();
    uint64_t next = MicrosecondsAt(TicksAt(now) + 1);
    return static_cast<int>((next - now + 999) / 1000);
}

void PlainDelay(int milliseconds) {
    if (milliseconds <= 0 || DelayInterrupted()) return;
    if (testClock) {
        testClock->Advance(static_cast<uint64_t>(milliseconds) * 1000);
        return;
    }
    timespec ts{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        if (DelayInterrupted()) return;
    }
}

void SteadyDelay(int milliseconds) {
    if (milliseconds <= 0) return;
    if (testClock) {
        testClock->Advance(static_cast<uint64_t>(milliseconds) * 1000);
        return;
    }
    timespec ts{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void SetDelayInterrupt(bool (*interrupted)()) {
    delayInterrupted = interrupted;
}

// Moves to the start of the tick that lies ticks ahead; the clock only ever
// moves forward, even where the 32-bit count wraps.
void TestClock::AdvanceTicks(uint32_t ticks) {
    Microseconds = MicrosecondsAt(TicksAt(Microseconds) + ticks);
}

void TestClock::SetTicks(uint32_t ticks) {
    Microseconds = MicrosecondsAt(ticks);
}

void InstallTestClock(TestClock* clock) {
    testClock = clock;
}

bool TestClockInstalled() {
    return testClock != nullptr;
}

}  // namespace door
