// The BBS's configuration: CONFIG.RA, MODEM.RA, LIMITS.RA, and the display.
#pragma once

#include <cstdint>

namespace door {

void DetectDisplay();
void LoadBbsConfig();
void ReadConfigFiles();
void ApplySecurityLimits(uint16_t newLevel);

}  // namespace door
