// DOOR.SYS, the drop file most Linux BBSs write for a door on standard I/O:
// 52 lines (the first 31 a short form of their own) naming the caller. Its
// reader, ReadDoorSys, is declared with the others in drop_files.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace door {

// The lines of DOOR.SYS the door uses. The password (line 14) is not among
// them: it is never taken.
struct DoorSysCaller {
    uint8_t Port = 0;  // line 1: COMn:, 0 a local session
    uint32_t Baud = 0;
    uint8_t Node = 1;
    std::string Name;
    std::string Location;
    uint16_t Security = 0;
    int32_t TimesOn = 0;
    uint16_t MinutesLeft = 0;
    bool Ansi = false;
    uint16_t PageLength = 0;  // 0: not known
    std::string SysopName;    // long form only
    std::string Alias;        // long form only
    // HH:MM, long form only; empty when not given or not a time of this
    // call (see ParseDoorSys).
    std::string TimeOn;
};

// Takes the caller from the file's lines: "" when they are good, else what
// is wrong with them, for the sysop. started is when the door started
// (HH:MM): line 44 is the time of this call only when it lies in the hours
// before it.
std::string ParseDoorSys(const std::vector<std::string>& lines, const std::string& started,
                         DoorSysCaller& caller);

}  // namespace door
