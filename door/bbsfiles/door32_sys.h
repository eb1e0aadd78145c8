// DOOR32.SYS, the drop file of socket BBSs: eleven lines naming the caller
// and the line the BBS hands over as an inherited descriptor. Its reader,
// ReadDoor32, is declared with the others in drop_files.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace door {

struct Door32Caller {
    uint8_t CommType = 0;  // 0 local, 1 serial (a terminal), 2 telnet (a socket)
    uint64_t Handle = 0;   // the inherited descriptor
    uint32_t Baud = 0;
    std::string BbsName;
    std::string RealName;
    std::string Alias;
    uint32_t Security = 0;
    uint32_t MinutesLeft = 0;
    uint8_t Emulation = 0;  // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 most graphics
    uint8_t Node = 1;
};

// Takes the caller from the file's lines: "" when they are good, else what
// is wrong with them, for the sysop.
std::string ParseDoor32(const std::vector<std::string>& lines, Door32Caller& caller);

// "" when descriptor fd is open and is a socket or a terminal, else why the
// door must not use it.
std::string Door32HandleProblem(uint64_t fd);

}  // namespace door
