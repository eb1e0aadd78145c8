// The door's single shared state. Every subsystem reads and writes these
// fields directly; there is one instance, Session, for the life of the
// program. Fields that only one subsystem uses sit in that subsystem's block.
#pragma once

#include <cstdint>

#include "door/core/language_record.h"
#include "door/core/pc_console.h"
#include "door/core/record_images.h"
#include "door/platform/dos_files.h"

namespace door {

using TimeWarningProc = void (*)(uint16_t minutesLeft);
using InactivityProc = bool (*)(int16_t stage);
using HotKeyProc = void (*)();
using DropFileProc = void (*)();

constexpr uint16_t NoPort = 255;
constexpr int HotKeyCount = 151;

struct SessionRecord {
    // Door-frame status.
    bool KitStarted = false;
    bool LocalMode = false;
    bool ExitInfoRead = false;
    bool ConfigLoaded = false;
    bool ClockFrozen = false;

    // Caller and line.
    ExitInfoImage ExitInfo{};
    bool AnsiMode = false;
    bool AvatarMode = false;
    uint8_t Node = 0;
    uint8_t ComPort = 0;
    uint16_t FossilPort = NoPort;

    // Host configuration and environment.
    ShortText<255> ProgramDir{};
    ShortText<255> RaPath{};
    ConfigRaImage ConfigRa{};
    ModemRaImage ModemRa{};
    bool MultitaskerPresent = false;
    uint16_t VideoSegment = 0;

    // Time keeping, in BIOS ticks.
    uint16_t IdleTicks = 0;
    uint16_t IdleTicksReported = 0;
    uint16_t UsedTicks = 0;

    // Keyboard.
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

    // Hooks installed at start-up.
    TimeWarningProc TimeWarningHook = nullptr;
    InactivityProc InactivityHook = nullptr;
    // The kit's own time and inactivity texts go on the caller's last row,
    // which is given back after a moment (a door's full-screen layout).
    bool NoticesOnLastRow = false;

    // Screen and console.
    uint8_t LocalAttr = 0;
    uint8_t RemoteAttr = 0;

    // Language texts.
    uint16_t LanguageTextCount = 0;
    ShortText<255> ChatStartText{};
    ShortText<255> ChatEndText{};

    // -- Local console (door/line) --
    // Screen memory: 80 x 25 cells, character then attribute, row-major.
    uint8_t Screen[ScreenRows * ScreenColumns * 2]{};
    uint8_t WindowLeft = 1, WindowTop = 1, WindowRight = ScreenColumns, WindowBottom = ScreenRows;
    uint8_t CursorX = 1, CursorY = 1;  // absolute screen column and row
    // Sysop keys decoded and not yet read, each with the shift flags held for it.
    uint8_t ConKeys[256]{};
    uint8_t ConKeyShifts[256]{};
    uint16_t ConKeyCount = 0;
    uint8_t ConShift = 0;  // shift flags of the key read last
    // Local-only text, mirrored to standard error by the headless view.
    bool ConLocalOnly = false;
    uint8_t ConMirrorLine[256]{};
    uint16_t ConMirrorLength = 0;

    // -- Caller's line (door/line) --
    // The transport FossilOpen chose (LineKind, door/line/line_transport.h)
    // and what the door holds for it. The descriptors themselves are kept by
    // line_transport.cpp, which closes them in FossilClose.
    uint8_t LineKind = 0;
    bool LineTelnet = false;
    // Sticky: the far end hung up, the connection broke, or the door lowered
    // DTR on a line without modem control.
    bool LineCarrierLost = false;
    // What ended the line, for the log of a DOOR.SYS or DOOR32.SYS host: the
    // end of a pipe's or file's input (not a connection's close), or the
    // sysop's hang-up key.
    bool LineInputEnded = false;
    bool SysopHungUp = false;
    // Since the last ReleaseTimeSlice: a byte was taken (so the bytes still
    // held need no wait), and input was looked for but none was there (so
    // the next wait ends when a byte arrives). Unread input that nobody
    // takes never ends a wait, so it cannot make the door spin.
    bool LineInputTaken = false;
    bool LineInputSought = false;
    // Caller's bytes already taken from the transport (telnet removed).
    uint16_t LineInputHead = 0;
    uint16_t LineInputCount = 0;
    uint8_t LineInput[1024]{};
    // Bytes sent but not yet handed to the transport (telnet escaping done),
    // and when the first of them was sent (monotonic microseconds).
    uint16_t LineOutputCount = 0;
    uint8_t LineOutput[4096]{};
    uint64_t LineOutputSince = 0;
    // While the sysop ends the session: a wait for room has been given up
    // (or ended by the sysop's key), and until the line takes a byte again
    // the door does not wait on it any more.
    bool LineGivenUp = false;
    // When a look at the line last found no input, and found the carrier
    // there (monotonic microseconds; 0 when the next look must be fresh).
    uint64_t LineInputLookedAt = 0;
    uint64_t LineCarrierLookedAt = 0;
    // The telnet layer's state between reads (door/line/telnet.h).
    struct TelnetState {
        uint8_t Mode = 0;      // where in a command the last read ended
        uint8_t Verb = 0;      // WILL, WONT, DO or DONT awaiting its option
        bool AfterCr = false;  // a CR was the last data byte
        uint8_t Us[4]{};       // options 0..3 on the door's side
        uint8_t Him[4]{};      // options 0..3 on the caller's side
    } Telnet{};
    // The caller's character set (CallerCharset, door/line/caller_charset.h),
    // whether KivaCharset chose one, and a typed UTF-8 character not yet
    // complete.
    uint8_t LineCharset = 0;
    bool CharsetChosen = false;
    uint8_t ProbeAnswerDue = 0;  // answers the terminal was asked for and has not given
    // When the probe stopped waiting for them (a tick count), and the start
    // of one that the caller's input ended in, held back from the keys
    // until its rest comes (and since when).
    uint32_t ProbeGaveUpAt = 0;
    ShortText<15> ProbeAnswerHeld{};
    uint32_t ProbeHeldAt = 0;
    // A caller's terminal that wraps late (KivaWrap, or the probe); the
    // column its cursor stands in is followed in door/line/caller_charset.cpp.
    bool LineWrapsLate = false;
    struct Utf8Input {
        uint8_t Need = 0;
        uint8_t Low = 0x80, High = 0xBF;
        uint32_t Code = 0;
    } LineUtf8{};
    // The line the drop file names (DOOR32.SYS: "telnet:fd:N", "fd:N";
    // DOOR.SYS: "stdio"), used when KivaLine is unset.
    ShortText<40> DropFileLine{};

    // -- Output (door/output) --
    // The door text device: installed on the door's standard output, and its
    // 128-byte buffer with the count of bytes waiting in it.
    bool DoorDeviceActive = false;
    uint8_t OutputBuffer[128]{};
    uint8_t OutputCount = 0;
    // The AVATAR command being collected, insert mode, and how many ^V^Y
    // patterns are being written out right now.
    ShortText<255> AvatarSeq{};
    bool AvatarInsertMode = false;
    uint8_t AvatarRepeatDepth = 0;
    // The local ANSI interpreter: a sequence open (its reader is the
    // interpreter's own), and the cursor ESC [ s saved.
    bool AnsiEscPending = false;
    uint8_t SavedCursorX = 0, SavedCursorY = 0;
    // The control-code expander: the backquote code collected so far, the
    // ^K and ^F that want their next character, and the collectors after
    // ^K[ (a hex attribute) and ^K] (a language-text number), each holding
    // its marker "x" and what it has taken so far.
    ShortText<10> PendingCode{};
    bool AfterCtrlK = false;
    bool AfterCtrlF = false;
    ShortText<3> ColourDigits{};
    ShortText<4> TextNumberDigits{};
    // The bytes in OutputBuffer are a literal write: they bypass the expander.
    bool OutputLiteral = false;

    // -- Key input, clock, status line (door/console) --
    // key input
    // GetKey has returned the NUL of a remote extended key whose key code is
    // still in RemoteKeyBuffer: the next GetKey takes it before any local key.
    bool RemoteExtendedPending = false;

    // session clock and status line
    uint32_t LastTickReading = 0;  // tick count at the previous AccountTicks; 0 before the first
    uint16_t ShownMinutes = 0;     // minutes last written by the page-1 clock refresh
    bool ShownWantChat = false;    // wants-chat value last written by the page-1 clock refresh
    uint32_t ClockShownAt = 0;     // tick count of the last page-4 clock refresh

    // A line is being edited (DoorEditLine): the DEL byte a caller's
    // terminal sends is its Backspace key, told apart from the Delete key's
    // sequence, which stays Del.
    bool CallerDelIsBackspace = false;

    // -- Start-up and exit (door/session) --
    bool NoRaHost = false;
    // The host is one of today's, which hand over their caller in a DOOR.SYS
    // or DOOR32.SYS alone: they keep no RA language files (the built-in
    // texts serve without a warning), and the status pages leave out the
    // fields such a file did not give.
    bool TodaysHost = false;
    // The reader of the drop files of the host that started the door, as
    // start-up found it (door/session/drop_file_choice.h).
    DropFileProc DropFileReader = nullptr;
    // The drop file the command line names (-D PATH); empty when none.
    ShortText<255> NamedDropFile{};
    // The reader took the caller: the drop files were read to their end.
    bool CallerTaken = false;
    // The caller reached the door: start-up opened their line, or took a
    // local session someone can type into.
    bool CallerReached = false;

    // -- The history of callers and the door's own log (door/bbsfiles) --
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
    // The log is known: start-up has taken the host's set-up, or a program's
    // own check before start-up found the log as start-up will. A log that
    // could not be written has been named to the sysop once (LogProblemShown).
    bool LogKnown = false;
    bool LogProblemShown = false;
    // How the drop file read was chosen, for the sysop's note when it cannot
    // be taken: "DOORSYS=...", "DOOR32=..." or "-D ...".
    std::string DropFileSetting;

    // -- BBS files (door/bbsfiles) --
    // The console's two settings from CONFIG.RA. Linux has no video memory to
    // bypass and no snow, so the console only records them.
    bool ConsoleDirectWrite = false;
    bool ConsoleSnowCheck = false;
    // The LANGUAGE.RA record in use, and its three fields as the door uses them.
    LanguageRecordImage LanguageRecord{};
    ShortText<20> LanguageName{};
    ShortText<60> LanguageFilePath{};
    ShortText<60> LanguageTextPath{};
    // The .RAL file, open from LoadLanguage to CloseLanguageFile, and its
    // bytes as far as its texts can reach, read once when it is loaded.
    DosFile LanguageFile;
    std::string LanguageFileBytes;
    uint64_t LanguageFileSize = 0;
    // Door-frame settings: the file tried when no language record works, and
    // whether the fallback messages are shown on the local screen.
    ShortText<80> DefaultLanguageFile = [] {
        ShortText<80> name{};
        name = "ENGLISH.RAL";
        return name;
    }();
    bool ShowLanguageWarnings = true;

    // -- Chat (door/chat) --
    // A chat is running: a second chat key inside it does nothing.
    bool InChat = false;
    // The codes written before the sysop's and the caller's typing in the
    // line chat, and whose colour is in force (true: the sysop's).
    ShortText<255> ChatSysopColour = [] {
        ShortText<255> code{};
        code = "`a12:";
        return code;
    }();
    ShortText<255> ChatUserColour = [] {
        ShortText<255> code{};
        code = "`a3:";
        return code;
    }();
    bool LastChatSide = true;
};

extern SessionRecord Session;

// Puts every field back to its program-start value (tests call it between cases).
void ResetSession();

}  // namespace door
