// What the three chats share among themselves (not used outside door/chat):
// whether the caller can have the split-screen chat, and the two ways text
// reaches the screens besides the door's output.
#pragma once

#include <string_view>

namespace door {

// ANSI or AVATAR, or an EMSI session whose capabilities name the chat.
bool CallerCanSplitScreen();
// The caller's program announced EMSI chat.
bool CallerHasEmsiChat();

// Text for the sysop's eyes only: the local console, and the headless
// view's mirror.
void WriteLocalOnly(std::string_view text);
// Text taken from a record (a name): shown on both sides as it is, never
// carried out as the kit's codes.
void WriteAsTyped(std::string_view text);

}  // namespace door
