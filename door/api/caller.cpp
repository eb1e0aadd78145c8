// The caller's facts through the public API (kiva/caller.h), read from the
// caller's record, and the two changes a door may make to it: minutes, as
// the sysop's Up and Down keys give them, and security, as Alt+S sets it.
#include "kiva/caller.h"

#include <algorithm>

#include "door/bbsfiles/config_files.h"
#include "door/console/session_clock.h"
#include "door/console/status_line.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/line/caller_charset.h"
#include "door/line/fossil.h"

namespace kiva {

namespace {

using door::Session;

// Above this the clock takes the minutes left as gone below zero.
constexpr int MostMinutes = 60000;
// The highest level the sysop's security editor gives.
constexpr int MostSecurity = 65000;
// AdjustTime takes its count in 16 signed bits.
constexpr int LongestTimeStep = 30000;

}  // namespace

std::string CallerName() {
    return Session.ExitInfo.UserName.Str();
}

std::string CallerAlias() {
    return Session.ExitInfo.Handle.Str();
}

std::string CallerLocation() {
    return Session.ExitInfo.Location.Str();
}

int CallerSecurity() {
    return Session.ExitInfo.Security;
}

int MinutesLeft() {
    return Session.ExitInfo.TimeLimit;
}

Terminal CallerTerminal() {
    if (Session.AvatarMode) return Terminal::Avatar;
    return Session.AnsiMode ? Terminal::Ansi : Terminal::Plain;
}

int Node() {
    return Session.Node;
}

bool LocalSession() {
    return Session.LocalMode;
}

int ScreenLength() {
    return Session.ExitInfo.ScreenLength;
}

Charset CallerCharset() {
    return Session.LineCharset == door::CharsetUtf8 ? Charset::Utf8 : Charset::Cp437;
}

std::string BbsName() {
    return Session.ConfigRa.SystemName.Str();
}

std::string SysopName() {
    return Session.ConfigRa.SysopName.Str();
}

void HangUp() {
    if (Session.KitStarted && !Session.LocalMode) {
        door::FossilWaitDrained();
        door::FossilSetDtr(false);
    }
    door::Halt(0);
}

void AddMinutes(int minutes) {
    if (!Session.KitStarted) return;
    int left = Session.ExitInfo.TimeLimit;
    int change = std::clamp(left + minutes, 0, MostMinutes) - left;
    bool taking = change < 0;
    while (change != 0) {
        int step = std::clamp(change, -LongestTimeStep, LongestTimeStep);
        door::AdjustTime(step);
        change -= step;
    }
    if (taking && Session.ExitInfo.TimeLimit == 0) {
        // As when the clock charges the last minute: the warning hook says
        // the time is up, and the door ends.
        if (Session.TimeWarningHook) Session.TimeWarningHook(0);
        door::Halt(0);
    }
}

void SetSecurity(int level) {
    if (!Session.KitStarted) return;
    door::ApplySecurityLimits(static_cast<uint16_t>(std::clamp(level, 0, MostSecurity)));
    door::ShowStatusPage(Session.ExitInfo.StatusLine + 10);
}

}  // namespace kiva
