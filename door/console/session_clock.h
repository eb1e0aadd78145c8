// The caller's time: tick accounting, minute charging with warnings, the
// carrier watch and the inactivity watch.
#pragma once

#include <cstdint>

namespace door {

// Adds the ticks since the previous reading to the idle and used counters.
void AccountTicks();
// The clock step of every key poll: ticks, carrier, minutes, status-line clock.
void CheckClock();
// Moves minutes between left and used: positive gives time, negative takes it
// (taken as a 16-bit signed count).
void AdjustTime(int minutes);
// The inactivity step of every key poll; may disconnect the caller.
void CheckInactivity();
void ResetInactivity();
// The hooks start-up installs: TimeWarningHook and InactivityHook.
void WarnTimeLeft(uint16_t minutesLeft);
bool WarnInactivity(int16_t stage);

}  // namespace door
