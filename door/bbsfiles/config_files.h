// The BBS's configuration: CONFIG.RA, MODEM.RA and LIMITS.RA.
#pragma once

#include <string>

#include <cstdint>

namespace door {

void LoadBbsConfig();
void ReadConfigFiles();
// The log CONFIG.RA names, read where ReadConfigFiles reads it but without
// a word on either screen, for a program's check before start-up.
std::string ConfiguredLogFile();
void ApplySecurityLimits(uint16_t newLevel);

}  // namespace door
