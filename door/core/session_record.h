// The door's shared state: the fields that more than one floor reads or
// writes, one instance, Session, for the life of the program. Each block
// names the floors that write it. What one floor alone keeps lives in that
// floor's own state (LineState, OutputState, ConsoleState, BbsFilesState,
// ChatState, StartUpState), which ResetSession puts back with the record.
#pragma once

#include <cstdint>

#include "door/core/pc_console.h"
#include "door/core/record_images.h"

namespace door {

using TimeWarningProc = void (*)(uint16_t minutesLeft);
using InactivityProc = bool (*)(int16_t stage);
using HotKeyProc = void (*)();

constexpr uint16_t NoPort = 255;
constexpr int HotKeyCount = 151;

struct SessionRecord {
    // -- Door-frame status (written by session; ExitInfoRead and ConfigLoaded
    // by bbsfiles, ClockFrozen by sysop and chat too) --
    bool KitStarted = false;
    bool LocalMode = false;
    bool ExitInfoRead = false;
    bool ConfigLoaded = false;
    bool ClockFrozen = false;

    // -- Caller and line (written by bbsfiles, the drop-file readers; ExitInfo
    // by session, console, sysop and chat too, AnsiMode by session,
    // FossilPort by line) --
    ExitInfoImage ExitInfo{};
    bool AnsiMode = false;
    bool AvatarMode = false;
    uint8_t Node = 0;
    uint8_t ComPort = 0;
    uint16_t FossilPort = NoPort;

    // -- Host configuration and environment (written by bbsfiles and session) --
    ShortText<255> ProgramDir{};
    ShortText<255> RaPath{};
    ConfigRaImage ConfigRa{};
    ModemRaImage ModemRa{};

    // -- Time keeping, in BIOS ticks (written by console and sysop) --
    uint16_t IdleTicks = 0;
    uint16_t IdleTicksReported = 0;
    uint16_t UsedTicks = 0;

    // -- Keyboard (written by line and console; StopKeys by output and sysop
    // too, the hot-key slots by sysop and chat, HotKeysArmed by session and
    // chat) --
    ShortText<255> LocalKeyBuffer{};
    ShortText<255> RemoteKeyBuffer{};
    ShortText<255> StopKeys{};
    bool LastKeyLocal = false;
    HotKeyProc HotKeyTable[HotKeyCount]{};
    bool HotKeysArmed = false;
    // The hot keys whose slots end the session (hang-up, lock-out). They act
    // even while the door waits for room on the caller's line: the wait
    // takes the sysop's keys, and one of these ends it and waits here for
    // the key poll, which runs it next. From the moment one is typed or run
    // the session is ending: a wait on the line lasts only while the line
    // takes something, and no second one is taken.
    bool HotKeyEndsSession[HotKeyCount]{};
    uint8_t PendingHotKey = 0;
    bool SysopEndsSession = false;

    // -- Hooks installed at start-up (written by session and api) --
    TimeWarningProc TimeWarningHook = nullptr;
    InactivityProc InactivityHook = nullptr;
    // The kit's own time and inactivity texts go on the caller's last row,
    // which is given back after a moment (a door's full-screen layout).
    bool NoticesOnLastRow = false;

    // -- Current colours (written by output, console, sysop, chat and session) --
    uint8_t LocalAttr = 0;
    uint8_t RemoteAttr = 0;

    // -- Language texts for the chats (written by session) --
    ShortText<255> ChatStartText{};
    ShortText<255> ChatEndText{};

    // -- Local console (written by line; chat puts back the Screen it saved) --
    // Screen memory: 80 x 25 cells, character then attribute, row-major.
    uint8_t Screen[ScreenRows * ScreenColumns * 2]{};
    uint8_t WindowLeft = 1, WindowTop = 1, WindowRight = ScreenColumns, WindowBottom = ScreenRows;
    uint8_t CursorX = 1, CursorY = 1;  // absolute screen column and row
    // Local-only text, mirrored to standard error by the headless view.
    bool ConLocalOnly = false;

    // -- Caller's line (written by line; SysopHungUp by sysop, DropFileLine by
    // bbsfiles and session) --
    // What ended the line, for the log of a DOOR.SYS or DOOR32.SYS host: the
    // end of a pipe's or file's input (not a connection's close), or the
    // sysop's hang-up key.
    bool LineInputEnded = false;
    bool SysopHungUp = false;
    // The caller's character set (CallerCharset, door/line/caller_charset.h),
    // and whether KivaCharset chose one.
    uint8_t LineCharset = 0;
    bool CharsetChosen = false;
    // The line the drop file names (DOOR32.SYS: "telnet:fd:N", "fd:N";
    // DOOR.SYS: "stdio"), used when KivaLine is unset.
    ShortText<40> DropFileLine{};

    // -- Line editing (written by output and console) --
    // A line is being edited (DoorEditLine): the DEL byte a caller's
    // terminal sends is its Backspace key, told apart from the Delete key's
    // sequence, which stays Del.
    bool CallerDelIsBackspace = false;

    // -- Start-up and exit (written by session; read by bbsfiles, console, sysop) --
    bool NoRaHost = false;
    // The host is one of today's, which hand over their caller in a DOOR.SYS
    // or DOOR32.SYS alone: they keep no RA language files (the built-in
    // texts serve without a warning), and the status pages leave out the
    // fields such a file did not give.
    bool TodaysHost = false;
    // The reader took the caller: the drop files were read to their end.
    bool CallerTaken = false;
    // The caller reached the door: start-up opened their line, or took a
    // local session someone can type into.
    bool CallerReached = false;

    // -- The history of callers and the door's own log (written by session;
    // HistoryAsked by api, CallTimeOn by bbsfiles too; read by bbsfiles) --
    // The door keeps LASTCALL.BBS itself (a host that keeps none, or
    // KivaHistory=on), naming callers by their alias (KivaHistory=alias).
    bool DoorKeepsHistory = false;
    bool HistoryByAlias = false;
    // The door asked to keep the history for a host that keeps none (the
    // bulletin does; a kit door need not).
    bool HistoryAsked = false;
    // KivaHistory=KIND or KIND:DIR: the host's own record of its callers
    // is read instead, KIND's word (synchronet, ..., maximus) from the
    // directory given or found; the door then keeps no history. Problem:
    // why KIND alone found no directory, for the sysop.
    std::string HostRecordKind;
    std::string HostRecordDir;
    std::string HostRecordProblem;
    // When the caller came on (HH:MM), for their history record.
    ShortText<5> CallTimeOn{};
    // The log of a host without CONFIG.RA when it is not ConfigRa's
    // LogFileName: the current directory's or the one KivaLog names.
    ShortText<255> DoorLogPath{};
    // How the drop file read was chosen, for the sysop's note when it cannot
    // be taken: "DOORSYS=...", "DOOR32=..." or "-D ...".
    std::string DropFileSetting;

    // -- The language in use (written by bbsfiles; read by console, output, sysop) --
    // The LANGUAGE.RA record's name and text directory as the door uses them.
    ShortText<20> LanguageName{};
    ShortText<60> LanguageTextPath{};
};

extern SessionRecord Session;

// Puts every field back to its program-start value, and every floor's own
// state with it through the resets the floors added (tests call it between
// cases).
void ResetSession();

// A floor above the core keeps its private state beside the record (Line,
// Output, ...). The file that defines it adds the function that puts it
// back, once, while the program starts; true, so that the file can do it in
// the initializer of a constant.
bool AddStateReset(void (*reset)());

}  // namespace door
