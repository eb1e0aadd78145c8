// The sysop's hot keys: hooks that the key poll runs for Alt keys and the
// cursor keys typed on the local keyboard (never for the caller's keys).
#pragma once

namespace door {

// Their scan codes, labels and which end the session are rows of the door's
// hot-key table (door/session/hot_key_table.h).
void GarbageKey();   // Alt+G: line noise
void HangUpKey();    // Alt+H: hang up
void LockOutKey();   // Alt+L: lock the caller out
void NextOnKey();    // Alt+N: the sysop calls next
void PagingKey();    // Alt+O: the paging setting
void QuitKey();      // Alt+Q: back to the BBS
void SecurityKey();  // Alt+S: a new security level
void MoreTimeKey();  // Up: a minute more
void LessTimeKey();  // Down: a minute less

}  // namespace door
