// The session clock: charges the caller's time in whole minutes from the BIOS
// tick count, watches the carrier, warns when time runs short, keeps the two
// running fields of the status line current and disconnects an idle caller.
// Runs from the key poll (CheckClock first, CheckInactivity last); start-up
// installs WarnTimeLeft and WarnInactivity as the clock's hooks.
#include "door/console/session_clock.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "door/bbsfiles/language_texts.h"
#include "door/bbsfiles/log_records.h"
#include "door/console/console_state.h"
#include "door/console/status_line.h"
#include "door/console/status_pages.h"
#include "door/core/pc_console.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/fossil.h"
#include "door/line/line_signals.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/output/output_shared.h"
#include "door/output/remote_encoding.h"
#include "door/output/screen_snapshot.h"
#include "door/platform/ticks.h"

namespace door {

namespace {

// Minutes left above this have gone below zero and wrapped.
constexpr uint16_t WrappedMinutes = 60000;

// The page-1 minutes field (column 23 of row 25) and the wants-chat marker.
void RefreshPageOneClock() {
    WriteStatusText(23, StatusRowBottom,
                    PadRight(IntToText(Session.ExitInfo.TimeLimit) + " mins ", 10),
                    StatusLineAttr());
    if (Session.ExitInfo.WantChat) WriteWantsChatMark();
    Console.ShownMinutes = Session.ExitInfo.TimeLimit;
    Console.ShownWantChat = Session.ExitInfo.WantChat != 0;
}

// The page-4 time of day (column 68 of row 24).
void RefreshPageFourClock() {
    Console.ClockShownAt = BiosTicks();
    WriteStatusText(ClockMarkColumn, StatusRowTop, ClockMark(), StatusLineAttr());
}

// The RA family's and DORINFO's log says "Carrier lost." for every end of
// the line; a DOOR.SYS or DOOR32.SYS host's tells the sysop's hang-up and
// the end of a pipe's input apart from a caller who went.
std::string LineEndText() {
    if (!Session.TodaysHost) return "Carrier lost.";
    if (Session.SysopHungUp) return "Sysop hung up (Alt+H).";
    if (Session.LineInputEnded) return "The caller's input ended (end of file on the line).";
    return "Carrier lost.";
}

void ChargeMinutes() {
    while (Session.UsedTicks >= TicksPerMinute) {
        Session.UsedTicks = static_cast<uint16_t>(Session.UsedTicks - TicksPerMinute);
        Session.ExitInfo.TimeLimit = static_cast<uint16_t>(Session.ExitInfo.TimeLimit - 1);
        Session.ExitInfo.Elapsed = static_cast<int16_t>(Session.ExitInfo.Elapsed + 1);
        if (Session.TimeWarningHook) Session.TimeWarningHook(Session.ExitInfo.TimeLimit);
        // Redraw the page shown (none is before start-up has shown one).
        uint8_t page = Session.ExitInfo.StatusLine;
        if (page >= 1 && page <= StatusOff) ShowStatusPage(page + RedrawPage);
        uint16_t left = Session.ExitInfo.TimeLimit;
        if (left == 0 || left > WrappedMinutes) {
            // The RA family's and DORINFO's log keeps no line for it.
            if (Session.TodaysHost) WriteLog("Time limit exceeded. User disconnected.");
            Halt(0);
        }
    }
}

void RefreshRunningFields() {
    switch (Session.ExitInfo.StatusLine) {
        case 1:
            if (Console.ShownMinutes != Session.ExitInfo.TimeLimit ||
                Console.ShownWantChat != (Session.ExitInfo.WantChat != 0)) {
                RefreshPageOneClock();
            }
            break;
        case 4: {
            // Widened so that a count near the top of the range cannot wrap.
            uint64_t now = BiosTicks();
            if (now < Console.ClockShownAt ||
                now > uint64_t(Console.ClockShownAt) + TicksPerMinute) {
                RefreshPageFourClock();
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

void AccountTicks() {
    uint32_t now = BiosTicks();
    // Compared as signed counts, as the BIOS counter is: a reading below the
    // previous one (midnight) and the very first reading only record the count.
    auto nowSigned = static_cast<int32_t>(now);
    auto lastSigned = static_cast<int32_t>(Console.LastTickReading);
    if (nowSigned > lastSigned && lastSigned > 0) {
        auto delta = static_cast<uint16_t>(now - Console.LastTickReading);
        Session.IdleTicks = static_cast<uint16_t>(Session.IdleTicks + delta);
        if (!Session.ClockFrozen)
            Session.UsedTicks = static_cast<uint16_t>(Session.UsedTicks + delta);
    }
    Console.LastTickReading = now;
}

void CheckClock() {
    AccountTicks();
    // Only a caller on an open line can lose the carrier: a remote caller
    // without a name runs without a line, and after the exit handler has
    // closed the port there is no line left to watch. Without a line, a
    // hang-up signal (the sysop's terminal, a local session) ends the door
    // the same way; once the end steps run nothing ends it again.
    bool lineOpen = !Session.LocalMode && Session.FossilPort != NoPort;
    if ((lineOpen && !FossilCarrier()) || (!lineOpen && HangupSignalled() && !ProgramEnding())) {
        WriteLog(LineEndText());
        Halt(0);
    }
    ChargeMinutes();
    RefreshRunningFields();
}

void AdjustTime(int minutes) {
    auto n = static_cast<int16_t>(minutes);
    while (n != 0) {
        if (n < 0) {
            Session.ExitInfo.Elapsed = static_cast<int16_t>(Session.ExitInfo.Elapsed + 1);
            Session.ExitInfo.TimeLimit = static_cast<uint16_t>(Session.ExitInfo.TimeLimit - 1);
            ++n;
        } else {
            Session.ExitInfo.Elapsed = static_cast<int16_t>(Session.ExitInfo.Elapsed - 1);
            Session.ExitInfo.TimeLimit = static_cast<uint16_t>(Session.ExitInfo.TimeLimit + 1);
            --n;
        }
        CheckClock();
    }
}

void ResetInactivity() {
    Session.IdleTicks = 0;
    Session.IdleTicksReported = 0;
}

void CheckInactivity() {
    auto sinceReport = static_cast<uint16_t>(Session.IdleTicks - Session.IdleTicksReported);
    if (sinceReport <= TicksPerMinute) return;
    Session.IdleTicksReported = Session.IdleTicks;
    if (!Session.InactivityHook) return;
    if (Session.InactivityHook(static_cast<int16_t>(Session.IdleTicks / TicksPerMinute))) {
        WriteLog("Keyboard inactivity timeout. User disconnected.");
        FossilSetDtr(false);
        Halt(0);
    }
}

namespace {

// How long a notice on the last row stays before the row is given back.
constexpr int LastRowNoticeMs = 2000;

// Writes one of the kit's notices: where the cursor is, with a line end;
// or on the last row, which (unless the door is about to end) gets its
// cells, the cursor and the colour back after a moment.
void WriteNotice(const std::string& text, bool ending) {
    if (!Session.NoticesOnLastRow) {
        DoorWriteLine(text);
        return;
    }
    int row = LastUsableRow(), column = CursorColumn(), cursorRow = CursorRow();
    uint8_t attr = Session.RemoteAttr;
    uint8_t under[ScreenColumns * 2];
    std::memcpy(under, ScreenCell(1, row), sizeof under);
    // Blanks to column 79: the last usable row's last cell would scroll.
    DoorGotoXY(1, row);
    DoorWrite(text.substr(0, ScreenColumns - 1));
    DoorWriteLiteral(std::string(size_t(std::max(0, ScreenColumns - CursorColumn())), ' '));
    if (ending) return;
    FossilWaitDrained();
    PlainDelay(LastRowNoticeMs);
    // The last usable row's last cell cannot be written without scrolling.
    DrawScreenCells(under, 1, row, ScreenColumns - 1, 1, column, cursorRow, attr);
}

}  // namespace

void WarnTimeLeft(uint16_t minutesLeft) {
    if (minutesLeft >= 1 && minutesLeft <= 3) {
        WriteNotice(GetLanguageText(65) + " " + IntToText(minutesLeft) + " " +
                        GetLanguageText(40) + "!\a",
                    false);
    } else if (minutesLeft == 0) {
        WriteNotice(GetLanguageText(64), true);
        FossilWaitDrained();
    }
}

bool WarnInactivity(int16_t stage) {
    if (stage == 3) {
        WriteNotice(GetLanguageText(67) + "\a", false);
        return false;
    }
    if (stage == 4) {
        WriteNotice(GetLanguageText(66) + "\a", true);
        FossilWaitDrained();
        return true;
    }
    // Past the time-out minute the caller is disconnected without another
    // word: a BBS text that waits for Enter (^A) keeps the minute-4 call from
    // returning, and only this nested call can still end the session.
    return stage > 4;
}

}  // namespace door
