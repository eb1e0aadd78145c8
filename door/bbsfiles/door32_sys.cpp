// The DOOR32.SYS reader: its eleven lines, checked before anything is
// used, since a wrong number here would have the door talk on a descriptor
// the BBS never handed over; and the line the handle makes, which speaks
// telnet only on a socket. The caller is set up as a DORINFO caller is: a
// host without CONFIG.RA, and no EXITINFO.BBS read or written.
#include "door/bbsfiles/door32_sys.h"

#include <fcntl.h>

#include <climits>
#include <iterator>

#include "door/bbsfiles/drop_file_lines.h"
#include "door/bbsfiles/drop_files.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/platform/descriptors.h"
#include "door/platform/dos_files.h"
#include "door/platform/environment.h"

namespace door {

namespace {

constexpr size_t Door32Lines = 11;

// Handle 0 or 1 is the door's standard I/O, as a host that runs its doors
// on it names the line; so is -1, the handle of none, which hosts that run
// their doors on a pseudo-terminal write.
bool IsStandardIo(int64_t handle) {
    return handle == NoHandle || handle == 0 || handle == 1;
}

// The emulation as a number, or as the word some hosts write in any case;
// false for anything else.
bool ParseEmulation(const std::string& text, uint64_t& emulation) {
    static const char* const words[] = {"ASCII", "ANSI", "AVATAR", "RIP"};
    std::string word = UpCaseText(Trim(text));
    for (uint64_t i = 0; i < std::size(words); ++i) {
        if (word != words[i]) continue;
        emulation = i;
        return true;
    }
    return ParseWholeNumber(text, emulation);
}

}  // namespace

std::string ParseDoor32(const std::vector<std::string>& lines, Door32Caller& caller) {
    if (lines.size() < Door32Lines)
        return std::to_string(lines.size()) + " lines, " + std::to_string(Door32Lines) + " needed";
    uint64_t comm = 0, handle = 0, baud = 0, record = 0, security = 0, minutes = 0, emulation = 0,
             node = 0;
    // Line 2 may be -1, the handle of none.
    bool noHandle = Trim(lines[1]) == "-1";
    std::string problem = ReadNumberFields(lines, {{1, "comm type", &comm}});
    if (problem.empty() && !noHandle)
        problem = ReadNumberFields(lines, {{2, "comm handle", &handle}});
    if (problem.empty())
        problem = ReadNumberFields(lines, {
                                              {3, "baud rate", &baud},
                                              {5, "user record", &record},
                                              {8, "security level", &security},
                                              {9, "minutes left", &minutes},
                                          });
    if (problem.empty() && !ParseEmulation(lines[9], emulation))
        problem = LineProblem(10, "emulation", "is not a number");
    if (problem.empty()) problem = ReadNumberFields(lines, {{11, "node number", &node}});
    if (!problem.empty()) return problem;
    // Where a value out of range would change what the door does, it is
    // refused; elsewhere the largest value the door keeps stands for it.
    if (comm > 2) return LineProblem(1, "comm type", "must be 0, 1 or 2");
    if (emulation > 4) return LineProblem(10, "emulation", "must be 0 to 4");
    if (node > 255) return LineProblem(11, "node number", "must be 1 to 255");
    caller.CommType = uint8_t(comm);
    caller.Handle = noHandle ? NoHandle : AtMost(handle, int64_t(INT64_MAX));
    caller.Baud = AtMost(baud, uint32_t(UINT32_MAX));
    caller.BbsName = Trim(lines[3]);
    caller.RealName = Trim(lines[5]);
    caller.Alias = Trim(lines[6]);
    caller.Security = AtMost(security, uint16_t(UINT16_MAX));
    caller.MinutesLeft = AtMost(minutes, uint16_t(UINT16_MAX));
    caller.Emulation = uint8_t(emulation);
    caller.Node = node == 0 ? 1 : uint8_t(node);
    if (caller.RealName.empty() && caller.Alias.empty()) return "no caller's name on line 6 or 7";
    return {};
}

std::string Door32HandleProblem(int64_t handle) {
    std::string name = "comm handle " + std::to_string(handle);
    if (IsStandardIo(handle)) {
        // Input from descriptor 0, output to 1: two ends of pipes, or one
        // socket or terminal on both.
        if (std::string problem = LineDescriptorProblem(0, true, false); !problem.empty())
            return name + " is standard I/O, and standard input " + problem;
        if (std::string problem = LineDescriptorProblem(1, false, true); !problem.empty())
            return name + " is standard I/O, and standard output " + problem;
        return {};
    }
    if (handle > INT_MAX) return name + " is not open";
    // The number may be taken since by a descriptor of the door's own (the
    // sysop's terminal): only one the BBS handed over is the caller's line.
    if (fcntl(int(handle), F_GETFD) != -1 && !OpenAtStart(int(handle)))
        return name + " was not open when the door started";
    // One descriptor carries both ways: one end of a pipe cannot.
    if (std::string problem = LineDescriptorProblem(int(handle), true, true); !problem.empty())
        return name + " " + problem;
    return {};
}

bool HostDoesTelnet(const std::string& bbsName) {
    return UpCaseText(bbsName).starts_with("SYNCHRONET");
}

std::string Door32LineFor(uint8_t commType, int64_t handle, bool hostDoesTelnet) {
    if (commType == 0) return {};
    if (IsStandardIo(handle)) return "stdio";
    std::string fd = "fd:" + std::to_string(handle);
    if (commType != 2 || hostDoesTelnet) return fd;
    // A terminal or a pipe comes from a host that did the telnet work
    // itself; the handle of a telnet connection is its socket.
    bool raw = handle <= INT_MAX && IsTerminalOrPipe(int(handle));
    return raw ? fd : "telnet:" + fd;
}

void ReadDoor32(std::string_view path) {
    Session.ComPort = 0;
    DosFile file;
    OpenDropFile(file, "DOOR32.SYS", path);
    std::vector<std::string> lines = ReadDropFileLines(file, Door32Lines);
    if (int error = file.Close()) RunTimeFailure(error, file.FullPath());

    Door32Caller caller;
    if (std::string problem = ParseDoor32(lines, caller); !problem.empty())
        FailDropFile("DOOR32.SYS", path, problem);
    // KivaLine, when set, names the line instead of the file; with comm
    // type 0 it makes a caller on that line of what would be a local
    // session, as hosts that run their doors on standard I/O write comm
    // type 0 for a remote caller too.
    bool named = !GetEnv("KivaLine").empty();
    bool remote = caller.CommType != 0 || named;
    if (caller.CommType != 0 && !named) {
        if (std::string problem = Door32HandleProblem(caller.Handle); !problem.empty())
            FailDropFile("DOOR32.SYS", path, problem);
    }
    Session.DropFileLine =
        caller.CommType == 0 && named
            ? "stdio"
            : Door32LineFor(caller.CommType, caller.Handle, HostDoesTelnet(caller.BbsName));

    Session.ConfigRa.SystemName = caller.BbsName;
    ExitInfoImage& info = Session.ExitInfo;
    // A local session has no speed; a remote caller keeps the rate given,
    // as far as the drop file's 16 bits go.
    info.Baud = uint16_t(!remote ? 0 : AtMost(caller.Baud, uint16_t(UINT16_MAX)));
    info.UserName = caller.RealName.empty() ? caller.Alias : caller.RealName;
    info.Handle = caller.Alias;
    info.Security = uint16_t(caller.Security);
    info.TimeLimit = uint16_t(caller.MinutesLeft);
    // RIP and the richest graphics a BBS offers both draw ANSI; an AVATAR
    // caller keeps ANSI beside it, as a DORINFO one does.
    Session.AnsiMode = caller.Emulation != 0;
    Session.AvatarMode = caller.Emulation == 2;
    if (Session.AnsiMode) info.Attribute |= AttrAnsi;
    if (Session.AvatarMode) info.Attribute2 |= Attr2Avatar;
    TakeDropFileDefaults(info);
    Session.Node = caller.Node;
}

}  // namespace door
