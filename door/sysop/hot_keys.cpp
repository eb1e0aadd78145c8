// What the sysop's hot keys run (their table is door/session/hot_key_table.cpp):
// line noise, hang-up, lock-out, sysop-next, paging, quit, a new security
// level and a minute more or less. The key poll runs a hook with the hot
// keys disarmed and no stop keys; the paging prompt and the security editor
// read the sysop's keyboard alone, leaving the caller's line and the clock
// to wait until they are done.
#include "door/sysop/hot_keys.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "door/bbsfiles/config_files.h"
#include "door/bbsfiles/language_texts.h"
#include "door/bbsfiles/log_records.h"
#include "door/console/session_clock.h"
#include "door/console/status_line.h"
#include "door/core/pc_console.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/line_signals.h"
#include "door/line/local_console.h"
#include "door/output/control_codes.h"
#include "door/output/door_output.h"
#include "door/output/local_interpreter.h"
#include "door/output/remote_encoding.h"
#include "door/platform/date_time.h"
#include "door/platform/ticks.h"
#include "door/sysop/text_display.h"

namespace door {

namespace {

constexpr char Bs = '\b', Cr = '\r', Esc = '\x1B';
constexpr uint8_t Bell = 0x07, Xon = 0x11, Xoff = 0x13;
constexpr uint32_t MaxSecurity = 65000;
constexpr int GarbageLength = 51;
constexpr int LockOutText = 37;

// A key from the sysop's keyboard alone; an extended key is read whole and
// comes back as NUL. Without a keyboard (headless, or the sysop's terminal
// gone) nothing will come: that reads as ESC, so a prompt cannot wait for
// ever. SIGTERM or SIGHUP reads as ESC too: the prompt is left, and the key
// poll the hook returns to ends the door in order.
char ReadSysopKey() {
    while (!ConKeyPressed()) {
        if (TerminateRequested() || HangupSignalled()) return Esc;
        if (ConKeyboardFd() < 0) return Esc;
        ReleaseTimeSlice();
    }
    auto key = char(ConReadKey());
    if (key == '\0') ConReadKey();
    return key;
}

// Both status rows in the status-line colours; the text attribute stays.
void WriteStatusRows(const std::string& row24, const std::string& row25) {
    WriteStatusText(1, StatusRowTop, PadRight(row24, ScreenColumns), StatusLineAttr());
    WriteStatusText(1, StatusRowBottom, PadRight(row25, ScreenColumns), StatusLineAttr());
    ConRefresh();
}

// The cells a prompt writes over: rows 24 and 25, character and attribute.
using PromptRows = std::array<uint8_t, 2 * ScreenColumns * 2>;

PromptRows RowsUnderPrompt() {
    PromptRows rows;
    std::memcpy(rows.data(), ScreenCell(1, StatusRowTop), rows.size());
    return rows;
}

// Takes the prompt away again: the status page drawn over it, or, with the
// status line off, the door's own text on those rows put back as it was
// (nothing else writes there while a prompt waits for the sysop).
void RedrawStatusPage(const PromptRows& covered) {
    if (Session.ExitInfo.StatusLine == StatusOff) {
        std::memcpy(ScreenCell(1, StatusRowTop), covered.data(), covered.size());
        ConRefresh();
        return;
    }
    ShowStatusPage(Session.ExitInfo.StatusLine + RedrawPage);
}

// The noise generator, seeded once per run from the time of day.
std::minstd_rand& Noise() {
    static std::optional<std::minstd_rand> noise;
    if (!noise) {
        LocalDateTime t = GetLocalDateTime();
        auto seed = uint32_t(((t.Hour * 60 + t.Minute) * 60 + t.Second) * 100 + t.Hundredths);
        noise.emplace(seed);
    }
    return *noise;
}

// Codes that would act instead of showing as noise: the output's own codes
// (but the bell, which only rings, as on a noisy line), the AVATAR
// commands and XON/XOFF.
bool ActsInOutput(uint8_t a) {
    return (IsOutputCode(a) && a != Bell) || StartsAvatarCommand(a) || a == Xon || a == Xoff;
}

// A noise character: the second and third draws for a printable one make
// control characters much more frequent than in a uniform draw, as on a
// noisy line.
char NoiseCharacter() {
    std::uniform_int_distribution<int> draw(0, 254);
    for (;;) {
        int a = draw(Noise());
        if (a > 32) a = draw(Noise());
        if (a > 32) a = draw(Noise());
        if (!ActsInOutput(uint8_t(a))) return char(a);
    }
}

}  // namespace

void GarbageKey() {
    for (int count = 0; count < GarbageLength; ++count) DoorWrite(std::string(1, NoiseCharacter()));
}

// On a line the modem drops the caller and the carrier watch ends the door
// ("Carrier lost."); a local session has no line to drop.
void HangUpKey() {
    Session.SysopHungUp = true;
    if (Session.LocalMode) {
        if (Session.TodaysHost) WriteLog("Sysop hung up (Alt+H).");
        Halt(0);
    }
    FossilSetDtr(false);
}

void LockOutKey() {
    Session.ExitInfo.Security = 0;
    // What is still queued for the caller would only delay the message.
    if (!Session.LocalMode) FossilPurgeOutput();
    SetStopKeys("");
    // The caller's colours are set for certain, whatever they were thought to be.
    DoorWrite("`a255:`a7:");
    DoorClrScr();
    // With no stop keys a key waiting at the end of the file becomes the
    // display's result: only a missing file calls for the text instead.
    if (ShowTextFile("LockOut", "", false).Result == TextResult::NotFound)
        DoorWriteLine(GetLanguageText(LockOutText));
    WriteLog("User disconnected after lockout message.");
    FossilWaitDrained();
    // Every minute left moves to the used ones. Above 32767 minutes the
    // count wraps in 16 bits, and so do both fields: they still end at 0.
    AdjustTime(-int(Session.ExitInfo.TimeLimit));
    FossilSetDtr(false);
    Halt(0);
}

void NextOnKey() {
    Session.ExitInfo.SysopNext = Session.ExitInfo.SysopNext ? 0 : 1;
    ShowStatusPage(11);
}

void PagingKey() {
    ConNoSound();
    PromptRows covered = RowsUnderPrompt();
    WriteStatusRows("Paging options: Paging Hours/Off/oN. (H/O/N)", "");
    const std::string answers = "HON";
    char key;
    do key = UpCaseChar(ReadSysopKey());
    while (key != Esc && (key == '\0' || answers.find(key) == std::string::npos));
    if (key != Esc) WritePageStatus(uint8_t(answers.find(key) + 1));
    RedrawStatusPage(covered);
}

void QuitKey() {
    Halt(0);
}

// The first digit typed replaces the level shown; BS takes the last digit
// off; a digit that would pass 65000 is not taken. CR applies, ESC cancels.
void SecurityKey() {
    uint32_t value = Session.ExitInfo.Security;
    bool first = true;
    PromptRows covered = RowsUnderPrompt();
    char key;
    do {
        WriteStatusRows("Enter new security: " + IntToText(int32_t(value)) + "_", "");
        do key = ReadSysopKey();
        while (key != Bs && key != Cr && key != Esc && !(key >= '0' && key <= '9'));
        if (first && key != Bs && key != Cr) value = 0;
        if (key == Bs) {
            value /= 10;
        } else if (key >= '0' && key <= '9') {
            uint32_t longer = value * 10 + uint32_t(key - '0');
            if (longer <= MaxSecurity) value = longer;
        }
        first = false;
    } while (key != Cr && key != Esc);
    if (key == Cr) ApplySecurityLimits(uint16_t(value));
    RedrawStatusPage(covered);
}

void MoreTimeKey() {
    AdjustTime(1);
    ShowStatusPage(1);
}

// The ticks already counted toward the next minute are dropped: the minute
// is charged at once, with its warning, and may end the door.
void LessTimeKey() {
    Session.UsedTicks = uint16_t(TicksPerMinute);
    ShowStatusPage(1);
    CheckClock();
}

}  // namespace door
