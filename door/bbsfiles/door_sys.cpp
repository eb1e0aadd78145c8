// The DOOR.SYS reader: the short form's 31 lines or the long form's 52,
// every field the door uses checked before any is taken. The caller is set
// up as a DORINFO caller is: a host without CONFIG.RA, no EXITINFO.BBS read
// or written, and (for a remote caller) the line on standard I/O, where the
// BBSs that write DOOR.SYS run their doors. The password on line 14 is
// never taken: the line reader leaves no other copy of it, and its line is
// wiped once the file is read.
#include "door/bbsfiles/door_sys.h"

#include <string.h>

#include <climits>

#include "door/bbsfiles/drop_file_lines.h"
#include "door/bbsfiles/drop_files.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/platform/dos_files.h"

namespace door {

namespace {

constexpr size_t ShortFormLines = 31;
constexpr size_t LongFormLines = 52;
constexpr size_t PasswordLine = 14;
constexpr size_t AliasLine = 36;
constexpr size_t SysopNameLine = 35;
constexpr size_t TimeOfCallLine = 44;
constexpr size_t SecondsLine = 18;
constexpr size_t MinutesLine = 19;
// Line 44 is taken as the time of this call only this many hours before the
// door started, at most: fewer than twelve, so that a host writing the
// afternoon on a 12-hour clock (14:30 as 02:30) is never believed.
constexpr int CallHoursBeforeStart = 6;

// Line n (from 1), blanks around it removed; a line past the end is empty.
std::string Field(const std::vector<std::string>& lines, size_t n) {
    return n <= lines.size() ? Trim(lines[n - 1]) : std::string();
}

// "COM1:" (the colon may be missing, or followed by the port's speed, as
// in COM1:19200): the port's number; false for anything else.
bool ParsePort(const std::string& text, uint64_t& port) {
    std::string t = UpCaseText(text);
    if (!t.starts_with("COM")) return false;
    t.erase(0, 3);
    if (size_t colon = t.find(':'); colon != std::string::npos) {
        uint64_t speed = 0;
        std::string after = t.substr(colon + 1);
        if (!after.empty() && !ParseWholeNumber(after, speed)) return false;
        t.erase(colon);
    }
    return ParseWholeNumber(t, port) && !t.empty();
}

// A count of time left: a whole number, or a negative one for none left.
bool ParseTimeLeft(const std::string& text, uint64_t& value) {
    if (text.starts_with('-') && ParseWholeNumber(std::string_view(text).substr(1), value)) {
        value = 0;
        return true;
    }
    return ParseWholeNumber(text, value);
}

// Minutes since midnight of an HH:MM time of IsClockTime.
int ClockMinutes(const std::string& text) {
    return ((text[0] - '0') * 10 + (text[1] - '0')) * 60 + (text[3] - '0') * 10 + (text[4] - '0');
}

// "HH:MM", both numbers in their range; the seconds some hosts add are cut.
bool IsClockTime(const std::string& text) {
    auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (text.size() < 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4))
        return false;
    if (text.size() > 5 && text[5] != ':') return false;
    return (text[0] - '0') * 10 + (text[1] - '0') < 24 && text[3] < '6';
}

// Line 44 as the time of this call: a clock time, not the 00:00 hosts write
// for none, at most CallHoursBeforeStart hours before the door started
// (across midnight too).
bool IsTimeOfThisCall(const std::string& text, const std::string& started) {
    if (!IsClockTime(text) || text.starts_with("00:00")) return false;
    if (!IsClockTime(started)) return true;
    int before = (ClockMinutes(started) - ClockMinutes(text) + 24 * 60) % (24 * 60);
    return before <= CallHoursBeforeStart * 60;
}

}  // namespace

std::string ParseDoorSys(const std::vector<std::string>& lines, const std::string& started,
                         DoorSysCaller& caller) {
    if (lines.size() < ShortFormLines)
        return std::to_string(lines.size()) + " lines, " + std::to_string(ShortFormLines) +
               " needed";
    uint64_t port = 0;
    if (!ParsePort(Field(lines, 1), port) || port > 255)
        return LineProblem(1, "port", "must be COM0: to COM255:");
    uint64_t baud = 0, node = 0, security = 0, timesOn = 0, minutes = 0, pageLength = 0;
    // A local caller's speed may be written LOCAL, or left out.
    std::string speed = UpCaseText(Field(lines, 2));
    std::string problem;
    if (!speed.empty() && speed != "LOCAL")
        problem = ReadNumberFields(lines, {{2, "baud rate", &baud}});
    if (problem.empty())
        problem = ReadNumberFields(lines, {
                                              {4, "node number", &node},
                                              {15, "security level", &security},
                                              {16, "times on", &timesOn},
                                          });
    // The caller's time: the seconds of line 18 where they are a number
    // (some hosts put a placeholder or a cap on line 19), else line 19. A
    // 0 there is a host that leaves the seconds out: no host lets a caller
    // with no time left into a door.
    uint64_t seconds = 0;
    if (problem.empty()) {
        if (ParseTimeLeft(Field(lines, SecondsLine), seconds) &&
            (seconds > 0 || Field(lines, SecondsLine).starts_with('-')))
            minutes = seconds / 60;
        else if (!ParseTimeLeft(Field(lines, MinutesLine), minutes))
            problem = LineProblem(MinutesLine, "minutes left", "is not a number");
    }
    if (problem.empty()) problem = ReadNumberFields(lines, {{21, "page length", &pageLength}});
    if (!problem.empty()) return problem;
    // Where a value out of range would change what the door does, it is
    // refused; elsewhere the largest value the door keeps stands for it.
    if (node > 255) return LineProblem(4, "node number", "must be 1 to 255");
    if (pageLength > 255) return LineProblem(21, "page length", "must be 0 to 255");
    std::string graphics = UpCaseText(Field(lines, 20));
    // GR is ANSI; NG and 7E (seven-bit) are plain text; RIP draws ANSI.
    if (graphics != "GR" && graphics != "NG" && graphics != "7E" && graphics != "RIP")
        return LineProblem(20, "graphics", "must be GR, NG or 7E");

    caller.Port = uint8_t(port);
    caller.Baud = AtMost(baud, UINT32_MAX);
    caller.Node = node == 0 ? 1 : uint8_t(node);
    caller.Name = Field(lines, 10);
    caller.Location = Field(lines, 11);
    caller.Security = AtMost(security, uint16_t(UINT16_MAX));
    caller.TimesOn = AtMost(timesOn, int32_t(INT32_MAX));
    caller.MinutesLeft = AtMost(minutes, uint16_t(UINT16_MAX));
    caller.Ansi = graphics == "GR" || graphics == "RIP";
    caller.PageLength = uint16_t(pageLength);
    caller.SysopName = Field(lines, SysopNameLine);
    caller.Alias = Field(lines, AliasLine);
    std::string timeOn = Field(lines, TimeOfCallLine);
    caller.TimeOn = IsTimeOfThisCall(timeOn, started) ? timeOn.substr(0, 5) : std::string();
    // A host that has no real name writes UNKNOWN: the alias names the caller.
    if (UpCaseText(caller.Name) == "UNKNOWN" && !caller.Alias.empty()) caller.Name = caller.Alias;
    if (caller.Name.empty() && caller.Alias.empty()) return "no caller's name on line 10";
    return {};
}

void ReadDoorSys(std::string_view path) {
    Session.ComPort = 0;
    DosFile file;
    OpenDropFile(file, "DOOR.SYS", path);
    std::vector<std::string> lines = ReadDropFileLines(file, LongFormLines);
    // The lines are the only copy of the password: wiped before anything
    // else can end the door.
    if (lines.size() >= PasswordLine) {
        std::string& password = lines[PasswordLine - 1];
        explicit_bzero(password.data(), password.size());
        password.clear();
    }
    if (int error = file.Close()) RunTimeFailure(error, file.FullPath());

    DoorSysCaller caller;
    // ReadDropFiles has set the log-on time to the door's start.
    if (std::string problem = ParseDoorSys(lines, Session.CallTimeOn.Str(), caller);
        !problem.empty())
        FailDropFile("DOOR.SYS", path, problem);
    bool remote = caller.Port != 0;
    Session.ComPort = caller.Port;
    Session.DropFileLine = remote ? "stdio" : "";

    if (!caller.SysopName.empty()) Session.ConfigRa.SysopName = caller.SysopName;
    ExitInfoImage& info = Session.ExitInfo;
    // A local session has no speed; a remote caller keeps the rate given,
    // as far as the drop file's 16 bits go.
    info.Baud = uint16_t(!remote ? 0 : AtMost(caller.Baud, uint32_t(UINT16_MAX)));
    info.UserName = caller.Name.empty() ? caller.Alias : caller.Name;
    info.Handle = caller.Alias;
    info.Location = caller.Location;
    info.Security = caller.Security;
    info.TimesCalled = caller.TimesOn;
    info.TimeLimit = caller.MinutesLeft;
    Session.AnsiMode = caller.Ansi;
    Session.AvatarMode = false;
    if (caller.Ansi) info.Attribute |= AttrAnsi;
    TakeDropFileDefaults(info);
    if (caller.PageLength != 0) info.ScreenLength = caller.PageLength;
    Session.Node = caller.Node;
    if (!caller.TimeOn.empty()) Session.CallTimeOn = caller.TimeOn;
}

}  // namespace door
