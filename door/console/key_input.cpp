// The key poll: takes keys from the sysop's console and the caller's line
// and is the door's heartbeat (clock, carrier, status pages, hot keys,
// inactivity). Start-up puts it in the PollKeys slot, through which every
// key read and wait of the door (door/line/key_reads.h) runs it.
#include "door/console/key_input.h"

#include <string>

#include "door/console/key_translation.h"
#include "door/console/session_clock.h"
#include "door/console/status_line.h"
#include "door/core/pc_console.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/line_signals.h"
#include "door/line/local_console.h"

namespace door {

namespace {

using KeyBuffer = ShortText<255>;

constexpr char Nul = '\0';

// Intake from a keyboard stops at this many waiting characters; later keys
// stay in the console's or the line's own buffer until the program reads.
constexpr uint8_t KeyBufferLimit = 250;

// A hook runs with the hot keys disarmed, so that a hook that itself waits
// for keys cannot start another one, and without stop keys, so that its own
// output is never cut short. An end of the program inside the hook leaves
// them as they are: nothing is served any more. A hook that ends the
// session marks the session as ending before it runs (its waits on the
// line are short, and no second such key is taken).
void RunHotKey(uint8_t k) {
    HotKeyProc hook = Session.HotKeyTable[k];
    if (Session.HotKeyEndsSession[k]) Session.SysopEndsSession = true;
    bool armed = Session.HotKeysArmed;
    Session.HotKeysArmed = false;
    KeyBuffer savedStopKeys = Session.StopKeys;
    Session.StopKeys.Length = 0;
    hook();
    Session.StopKeys = savedStopKeys;
    Session.HotKeysArmed = armed;
}

// A hot key that ends the session, typed while the door waited for room on
// the caller's line (which took it out of the sysop's keys): it runs at the
// first poll after that wait, armed or not, as the wait itself must not run
// it. Once the program is ending nothing more is run.
void RunPendingHotKey() {
    uint8_t k = Session.PendingHotKey;
    if (k == 0 || ProgramEnding()) return;
    Session.PendingHotKey = 0;
    if (k < HotKeyCount && Session.HotKeyTable[k]) RunHotKey(k);
}

// F1 to F10 choose the status page; they are never passed to the program.
bool IsStatusKey(uint8_t k) {
    return k >= scan::F1 && k <= scan::F10;
}

// A local extended key: a status key, a hot key, or a key for the program.
// F8 and F9 are looked up like hot keys but never buffered.
void ServeExtendedLocalKey(uint8_t k) {
    bool pageOnly = (k >= scan::F1 && k <= scan::F7) || k == scan::F10;
    if (!pageOnly) {
        HotKeyProc hook = k < HotKeyCount ? Session.HotKeyTable[k] : nullptr;
        if (hook && Session.HotKeysArmed)
            RunHotKey(k);
        else if (k != scan::F8 && k != scan::F9)
            AppendKeys(Session.LocalKeyBuffer, std::string{Nul, static_cast<char>(k)});
    }
    // The page number plus 10 redraws the page even when it is shown already.
    if (IsStatusKey(k)) ShowStatusPage(k - 48);
}

void TakeLocalKey() {
    if (!ConKeyPressed() || Session.LocalKeyBuffer.Length >= KeyBufferLimit) return;
    uint8_t c = ConReadKey();
    if (c != 0) {
        AppendKeys(Session.LocalKeyBuffer, std::string(1, static_cast<char>(c)));
        return;
    }
    ServeExtendedLocalKey(ConReadKey());
}

void TakeRemoteKey() {
    if (Session.LocalMode || Session.RemoteKeyBuffer.Length >= KeyBufferLimit) return;
    if (!FossilByteReady()) return;
    AppendKeys(Session.RemoteKeyBuffer, ReadCallerKey());
}

}  // namespace

bool PollKeys() {
    CheckClock();
    // SIGTERM (the BBS or the system shutting down) ends the door in order,
    // so the exit handler still writes the drop file back; a poll inside the
    // exit handler does not end it a second time.
    if (TerminateRequested() && !ProgramEnding()) Halt(0);
    RunPendingHotKey();
    TakeLocalKey();
    TakeRemoteKey();
    // A key that waits unread counts as activity for as long as it waits.
    if (KeysWaiting()) ResetInactivity();
    CheckInactivity();
    return KeysWaiting();
}

}  // namespace door
