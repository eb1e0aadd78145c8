// The bulletin's main flow: reads LAST.CTL and the last eight records of
// LASTCALL.BBS, starts the door, draws the screen and returns to the BBS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kiva/file.h"
#include "kiva/host_callers.h"

namespace lastcallers {

constexpr int TableRows = 8;

struct CallerRow {
    std::string Name;      // at most 28 characters
    std::string Location;  // at most 25
    std::string LogOn;     // at most 5
    std::string LogOff;    // at most 5
    uint16_t Baud = 0;
    int32_t TimesCalled = 0;  // kept whole: only "equals 1" is ever asked of it
    // A row from a host's own record: Speed (at most 5, empty when the host
    // keeps none) is shown for Baud.
    bool FromHost = false;
    std::string Speed;
};

struct BulletinState {
    CallerRow CallerTable[TableRows];
    int16_t NormalColour = 0;
    int16_t FirstTimeColour = 0;
};

extern BulletinState Bulletin;

// Reads the two colour numbers from an opened LAST.CTL; the path names it
// to the sysop when it holds no two numbers.
void ReadControlColours(kiva::File& control, std::string_view path = "LAST.CTL");

// Fills the table from an opened LASTCALL.BBS: its last eight whole records,
// then the defaults for empty fields.
void FillCallerTable(kiva::File& history);

// Fills the table from a host's own record of its callers (oldest first):
// what the host does not keep stays empty, rows without a caller get the
// defaults.
void FillCallerTable(const std::vector<kiva::HostCaller>& callers);

// The whole run, as the program's body.
int RunLastCallers(int argc, char** argv);

}  // namespace lastcallers
