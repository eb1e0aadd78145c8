// The sysop's hot keys: hooks that the key poll runs for Alt keys and the
// cursor keys typed on the local keyboard (never for the caller's keys).
#pragma once

namespace door {

// Empties the hot-key table and fills the entries of the sysop's keys; the
// chat puts its own Alt+C in (InstallChatKey, door/chat/chat_entry.h).
void InstallHotKeys();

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
