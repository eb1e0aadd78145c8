// DOOR32.SYS, the drop file of socket BBSs: eleven lines naming the caller
// and the line the BBS hands over as an inherited descriptor or as the
// door's standard I/O. Its reader,
// ReadDoor32, is declared with the others in drop_files.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace door {

constexpr int64_t NoHandle = -1;

struct Door32Caller {
    uint8_t CommType = 0;  // 0 local, 1 serial (a terminal), 2 telnet (a socket)
    // The inherited descriptor; NoHandle (-1, written as such by hosts
    // that hand over none) for standard I/O.
    int64_t Handle = 0;
    uint32_t Baud = 0;
    std::string BbsName;
    std::string RealName;
    std::string Alias;
    uint32_t Security = 0;
    uint32_t MinutesLeft = 0;
    // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 most graphics; some hosts write
    // the word (ASCII, ANSI, AVATAR, RIP).
    uint8_t Emulation = 0;
    uint8_t Node = 1;
};

// Takes the caller from the file's lines: "" when they are good, else what
// is wrong with them, for the sysop.
std::string ParseDoor32(const std::vector<std::string>& lines, Door32Caller& caller);

// "" when the handle can be the caller's line, else why the door must not
// use it. Handle 0 or 1 names standard I/O (input from 0, output to 1, each
// a socket, a terminal or a pipe), and so does NoHandle; any other handle
// must be a socket, a terminal or a pipe open both ways.
std::string Door32HandleProblem(int64_t handle);

// True when line 4 names a host whose socket is its own telnet end: the
// host reads the caller's telnet and escapes what the door sends, so the
// door must speak none (Synchronet's passthru socket).
bool HostDoesTelnet(const std::string& bbsName);

// The line the file hands over, as a KivaLine form: "" for a local session,
// "stdio" for handle 0 or 1 or NoHandle, "telnet:fd:N" for comm type 2 on
// any other handle unless it is a terminal or a pipe or the host does the
// telnet work, else "fd:N". Telnet is spoken only where the door answers
// the caller's connection itself; a host that hands over standard I/O, a
// terminal or a pipe, or its own telnet end, did the telnet work.
std::string Door32LineFor(uint8_t commType, int64_t handle, bool hostDoesTelnet);

}  // namespace door
