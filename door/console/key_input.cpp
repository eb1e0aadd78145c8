// Key input: the poll (KeyAvailable) that takes keys from the sysop's console
// and the caller's line and is also the door's heartbeat (clock, carrier,
// status pages, hot keys, inactivity), the key reads, the stop keys that cut
// long output short, and the door's delay. Every wait of the door ends up here.
#include "door/console/key_input.h"

#include <cstring>
#include <string>

#include "door/console/key_translation.h"
#include "door/console/session_clock.h"
#include "door/console/status_line.h"
#include "door/line/fossil.h"
#include "door/line/local_console.h"
#include "door/platform/ticks.h"
#include "door/session/program_end.h"
#include "door/session/session_record.h"

namespace door {

namespace {

using KeyBuffer = ShortText<255>;

constexpr char Nul = '\0';

// Intake from a keyboard stops at this many waiting characters; later keys
// stay in the console's or the line's own buffer until the program reads.
constexpr uint8_t KeyBufferLimit = 250;

constexpr uint8_t ScanF1 = 59;
constexpr uint8_t ScanF7 = 65;
constexpr uint8_t ScanF8 = 66;
constexpr uint8_t ScanF9 = 67;
constexpr uint8_t ScanF10 = 68;

void Append(KeyBuffer& buffer, std::string_view keys) {
    for (char c : keys)
        if (buffer.Length < sizeof buffer.Chars) buffer.Chars[buffer.Length++] = c;
}

void Assign(KeyBuffer& buffer, std::string_view keys) {
    buffer.Length = 0;
    Append(buffer, keys);
}

char TakeFirst(KeyBuffer& buffer) {
    if (buffer.Empty()) return Nul;
    char c = buffer.Chars[0];
    --buffer.Length;
    std::memmove(buffer.Chars, buffer.Chars + 1, buffer.Length);
    return c;
}

void PutBack(KeyBuffer& buffer, char c) {
    buffer = std::string(1, c) + buffer.Str();
}

bool KeysWaiting() {
    return !Session.LocalKeyBuffer.Empty() || !Session.RemoteKeyBuffer.Empty();
}

// A hook runs with the hot keys disarmed, so that a hook that itself waits
// for keys cannot start another one, and without stop keys, so that its own
// output is never cut short. An end of the program inside the hook leaves
// them as they are: nothing is served any more.
void RunHotKey(HotKeyProc hook) {
    Session.HotKeysArmed = false;
    KeyBuffer savedStopKeys = Session.StopKeys;
    Session.StopKeys.Length = 0;
    hook();
    Session.StopKeys = savedStopKeys;
    Session.HotKeysArmed = true;
}

// F1 to F10 choose the status page; they are never passed to the program.
bool IsStatusKey(uint8_t k) {
    return k >= ScanF1 && k <= ScanF10;
}

// A local extended key: a status key, a hot key, or a key for the program.
// F8 and F9 are looked up like hot keys but never buffered.
void ServeExtendedLocalKey(uint8_t k) {
    bool pageOnly = (k >= ScanF1 && k <= ScanF7) || k == ScanF10;
    if (!pageOnly) {
        HotKeyProc hook = k < HotKeyCount ? Session.HotKeyTable[k] : nullptr;
        if (hook && Session.HotKeysArmed)
            RunHotKey(hook);
        else if (k != ScanF8 && k != ScanF9)
            Append(Session.LocalKeyBuffer, std::string{Nul, static_cast<char>(k)});
    }
    // The page number plus 10 redraws the page even when it is shown already.
    if (IsStatusKey(k)) ShowStatusPage(k - 48);
}

void TakeLocalKey() {
    if (!ConKeyPressed() || Session.LocalKeyBuffer.Length >= KeyBufferLimit) return;
    uint8_t c = ConReadKey();
    if (c != 0) {
        Append(Session.LocalKeyBuffer, std::string(1, static_cast<char>(c)));
        return;
    }
    ServeExtendedLocalKey(ConReadKey());
}

void TakeRemoteKey() {
    if (Session.LocalMode || Session.RemoteKeyBuffer.Length >= KeyBufferLimit) return;
    if (!FossilByteReady()) return;
    Append(Session.RemoteKeyBuffer, ReadCallerKey());
}

}  // namespace

bool KeyAvailable() {
    if (!Session.KitStarted) return ConKeyPressed();
    CheckClock();
    // SIGTERM (the BBS or the system shutting down) ends the door in order,
    // so the exit handler still writes the drop file back; a poll inside the
    // exit handler does not end it a second time.
    if (TerminateRequested() && !ProgramEnding()) Halt(0);
    TakeLocalKey();
    TakeRemoteKey();
    // A key that waits unread counts as activity for as long as it waits.
    if (KeysWaiting()) ResetInactivity();
    CheckInactivity();
    return KeysWaiting();
}

char GetKey() {
    if (!Session.KitStarted) return static_cast<char>(ConReadKey());
    while (!KeyAvailable()) ReleaseTimeSlice();
    KeyBuffer& local = Session.LocalKeyBuffer;
    KeyBuffer& remote = Session.RemoteKeyBuffer;
    // Local keys go first, but never between the two halves of a remote
    // extended key.
    if ((Session.RemoteExtendedPending && !remote.Empty()) || local.Empty()) {
        Session.RemoteExtendedPending = false;
        char c = TakeFirst(remote);
        if (c == Nul && !remote.Empty()) Session.RemoteExtendedPending = true;
        Session.LastKeyLocal = false;
        return c;
    }
    Session.LastKeyLocal = true;
    return TakeFirst(local);
}

char GetKeyFrom(std::string_view accepted) {
    for (;;) {
        char c = GetKey();
        if (c == Nul) GetKey();  // the key code: any extended key counts as NUL
        if (accepted.find(c) != std::string_view::npos) return c;
    }
}

void FlushKeys() {
    while (KeyAvailable()) GetKey();
}

void SetStopKeys(std::string_view keys) {
    Assign(Session.StopKeys, keys);
    if (!Session.LocalMode) FossilWaitDrained();
}

bool StopKeyPressed() {
    const KeyBuffer& stopKeys = Session.StopKeys;
    if (stopKeys.Empty()) return KeyAvailable();
    if (stopKeys.Chars[0] == Nul) return true;  // the output pass saw one
    if (!KeyAvailable()) return false;
    char c = GetKey();
    if (c == Nul) {
        GetKey();
        return false;
    }
    if (stopKeys.Str().find(c) == std::string::npos) return false;
    // Back in front of its buffer, for the caller of WaitStopKey to read.
    PutBack(Session.LastKeyLocal ? Session.LocalKeyBuffer : Session.RemoteKeyBuffer, c);
    return true;
}

char WaitStopKey() {
    while (!StopKeyPressed()) ReleaseTimeSlice();
    char c = GetKey();
    // Output still queued for the caller belongs to what was stopped.
    if (!Session.LocalMode) FossilPurgeOutput();
    Session.StopKeys.Length = 0;
    return c;
}

void DoorDelay(uint16_t milliseconds) {
    if (!Session.KitStarted) {
        PlainDelay(milliseconds);
        return;
    }
    // One tick is about 55 ms; the 27 rounds to the nearest tick. The sum is
    // taken in 16 bits, so the longest delay is 65508 ms; above it the sum
    // wraps round to a short delay.
    uint16_t ticks = static_cast<uint16_t>(milliseconds + 27) / 55;
    uint32_t start = BiosTicks();
    // Measured as ticks since the start in unsigned 32 bits: should the
    // counter fall back below its start (a restart of the count), the
    // difference wraps past any delay and the delay ends at once.
    while (BiosTicks() - start < ticks) {
        KeyAvailable();
        ReleaseTimeSlice();
    }
}

}  // namespace door
