// The caller's time: tick accounting, minute charging with warnings, the
// carrier watch and the inactivity watch.
#pragma once

#include <cstdint>

namespace door {

void AccountTicks();
void CheckClock();
void AdjustTime(int minutes);
void CheckInactivity();
void ResetInactivity();
void WarnTimeLeft(uint16_t minutesLeft);
bool WarnInactivity(int16_t stage);

}  // namespace door
