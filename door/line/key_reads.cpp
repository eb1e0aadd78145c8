// Key reads from both keyboards' buffers: GetKey and the reads built on it,
// the stop keys that cut long output short, and the door's delay. Each wait
// runs the key poll (KeyAvailable), which the console floor puts in the
// PollKeys slot at start-up; so the output pass, which must look for stop
// keys, reads keys from below the clock and hot keys that the poll serves.
#include "door/line/key_reads.h"

#include <cstring>
#include <string>

#include "door/core/hooks.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/line_state.h"
#include "door/line/local_console.h"
#include "door/platform/ticks.h"

namespace door {

namespace {

using KeyBuffer = ShortText<255>;

constexpr char Nul = '\0';

void Assign(KeyBuffer& buffer, std::string_view keys) {
    buffer.Length = 0;
    AppendKeys(buffer, keys);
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

}  // namespace

void AppendKeys(ShortText<255>& buffer, std::string_view keys) {
    for (char c : keys)
        if (buffer.Length < sizeof buffer.Chars) buffer.Chars[buffer.Length++] = c;
}

bool KeysWaiting() {
    return !Session.LocalKeyBuffer.Empty() || !Session.RemoteKeyBuffer.Empty();
}

// Before the kit is started only the sysop's console has keys.
bool KeyAvailable() {
    if (!Session.KitStarted) return ConKeyPressed();
    return Hooks.PollKeys ? Hooks.PollKeys() : KeysWaiting();
}

char GetKey() {
    if (!Session.KitStarted) return static_cast<char>(ConReadKey());
    KeyBuffer& local = Session.LocalKeyBuffer;
    KeyBuffer& remote = Session.RemoteKeyBuffer;
    // The code of an extended key whose NUL was just read comes without a
    // poll first: a hot key the poll ran (the chat) would read keys itself
    // and take the code for a key of its own.
    bool codeWaits = (Line.RemoteExtendedPending && !remote.Empty()) ||
                     (Line.LocalExtendedPending && !local.Empty());
    if (!codeWaits)
        while (!KeyAvailable()) ReleaseTimeSlice();
    Line.LocalExtendedPending = false;
    // Local keys go first, but never between the two halves of a remote
    // extended key.
    if ((Line.RemoteExtendedPending && !remote.Empty()) || local.Empty()) {
        Line.RemoteExtendedPending = false;
        char c = TakeFirst(remote);
        if (c == Nul && !remote.Empty()) Line.RemoteExtendedPending = true;
        Session.LastKeyLocal = false;
        return c;
    }
    Session.LastKeyLocal = true;
    char c = TakeFirst(local);
    if (c == Nul && !local.Empty()) Line.LocalExtendedPending = true;
    return c;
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
