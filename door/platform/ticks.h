// The BIOS tick counter and plain timed waits. Ticks run at the PC's rate,
// 1573040 a day (about 18.2 a second, 1092 a minute), counted from program
// start on the monotonic clock so that changes of the wall clock (summer
// time) never charge a caller an hour. Tests put their own clock in place, so
// that minutes and time-outs run in microseconds.
#pragma once

#include <cstdint>

namespace door {

constexpr uint32_t TicksPerDay = 1573040;
constexpr uint32_t TicksPerMinute = 1092;

// The current tick count.
uint32_t BiosTicks();

// The system's monotonic clock in microseconds, whatever clock tests install:
// for the line's and the views' own short timings.
uint64_t MonotonicMicroseconds();

// Milliseconds until the tick count next changes (0..55).
int MillisecondsToNextTick();

// A plain wait that serves nothing else (no key poll, no clock). It ends
// early once the interrupt check (below) says the program is to end.
void PlainDelay(int milliseconds);
// A plain wait that a signal does not end early: for the program's own
// end, whose steps run whatever ended it. A test clock advances instead.
void SteadyDelay(int milliseconds);
// The check a plain wait makes when a signal interrupts it (and before it
// starts): true ends the wait at once. The line's signal handling sets it.
void SetDelayInterrupt(bool (*interrupted)());

// A clock that tests advance themselves. While installed, BiosTicks returns
// its count and PlainDelay advances it instead of sleeping.
struct TestClock {
    uint64_t Microseconds = 0;  // time since the test clock's start
    void Advance(uint64_t microseconds) { Microseconds += microseconds; }
    void AdvanceTicks(uint32_t ticks);
    void SetTicks(uint32_t ticks);
};
void InstallTestClock(TestClock* clock);  // nullptr puts the real clock back
// A test clock is in place (waits then advance it instead of sleeping).
bool TestClockInstalled();

}  // namespace door
