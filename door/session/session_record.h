// The door's single shared state. Every subsystem reads and writes these
// fields directly; there is one instance, Session, for the life of the
// program. Fields that only one subsystem uses sit in that subsystem's block.
#pragma once

#include <cstdint>

#include "door/session/record_images.h"

namespace door {

using TimeWarningProc = void (*)(uint16_t minutesLeft);
using InactivityProc = bool (*)(int16_t stage);
using HotKeyProc = void (*)();

constexpr uint16_t NoPort = 255;
constexpr int HotKeyCount = 151;
constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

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

    // Hooks installed at start-up.
    TimeWarningProc TimeWarningHook = nullptr;
    InactivityProc InactivityHook = nullptr;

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

    // -- Output (door/output) --

    // -- Key input, clock, status line (door/console) --

    // session clock and status line
    uint32_t LastTickReading = 0;  // tick count at the previous AccountTicks; 0 before the first
    uint16_t ShownMinutes = 0;     // minutes last written by the page-1 clock refresh
    bool ShownWantChat = false;    // wants-chat value last written by the page-1 clock refresh
    uint32_t ClockShownAt = 0;     // tick count of the last page-4 clock refresh

    // -- Start-up and exit (door/session) --
    bool NoRaHost = false;

    // -- BBS files (door/bbsfiles) --
    ShortText<20> LanguageName{};  // name of the caller's language (status page 5)

    // -- Chat (door/chat) --
};

extern SessionRecord Session;

// Puts every field back to its program-start value (tests call it between cases).
void ResetSession();

}  // namespace door
