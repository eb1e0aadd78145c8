// The door's own hot keys, one row each: the scan code, what the key runs,
// whether it ends the session, and its label on the help page. The table
// stands on the floor that sees both the sysop's keys and the chat's; the
// key poll runs a key through its slot (Session.HotKeyTable), which the
// split-screen chat takes aside for Up and Down while it runs.
#include "door/session/hot_key_table.h"

#include <cstddef>
#include <iterator>

#include "door/chat/chat_entry.h"
#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/sysop/hot_keys.h"

namespace door {

namespace {

// Hang-up and lock-out end the session: they act even while the door waits
// for room on a line the caller no longer reads.
constexpr HotKey Keys[] = {
    {.Scan = scan::AltC, .Run = StartChat, .Label = "[C]hat"},
    {.Scan = scan::AltG, .Run = GarbageKey, .Label = "[G]arbage"},
    {.Scan = scan::AltH, .Run = HangUpKey, .EndsSession = true, .Label = "[H]angup"},
    {.Scan = scan::AltL, .Run = LockOutKey, .EndsSession = true, .Label = "[L]ockOut"},
    {.Scan = scan::AltN, .Run = NextOnKey, .Label = "[N]extOn"},
    {.Scan = scan::AltQ, .Run = QuitKey, .Label = "[Q]uit to BBS"},
    {.Scan = scan::AltS, .Run = SecurityKey, .Label = "[S]ecurity", .HelpRow = 2},
    {.Scan = scan::AltO, .Run = PagingKey, .Label = "[O]verride Paging", .HelpRow = 2},
    {.Scan = scan::Up, .Run = MoreTimeKey, .Label = "\x18-Inc Time", .HelpRow = 2},
    {.Scan = scan::Down, .Run = LessTimeKey, .Label = "\x19-Dec Time", .HelpRow = 2},
};

// Each key has one row, whose slot exists, on one of the help page's rows.
constexpr bool RowsFit() {
    for (size_t i = 0; i < std::size(Keys); ++i) {
        if (Keys[i].Scan >= HotKeyCount || Keys[i].HelpRow < 1 || Keys[i].HelpRow > 2) return false;
        for (size_t j = i + 1; j < std::size(Keys); ++j)
            if (Keys[i].Scan == Keys[j].Scan) return false;
    }
    return true;
}
static_assert(RowsFit());

}  // namespace

const std::span<const HotKey> BuiltInHotKeys = Keys;

void InstallHotKeys() {
    for (HotKeyProc& slot : Session.HotKeyTable) slot = nullptr;
    for (bool& ends : Session.HotKeyEndsSession) ends = false;
    for (const HotKey& key : BuiltInHotKeys) {
        Session.HotKeyTable[key.Scan] = key.Run;
        Session.HotKeyEndsSession[key.Scan] = key.EndsSession;
    }
}

}  // namespace door
