// What the three chats share among themselves (not used outside door/chat):
// how a chat ended, whether the caller can have the split-screen chat, the
// two ways text reaches the screens besides the door's output, and the word
// wrap of a full line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace door {

// How a chat ended: what the chat entry runs next.
enum class ChatResult : uint8_t {
    Ended,     // the sysop's ESC: the chats are over
    Switch,    // the sysop's ^S: the line chat and the screen chat change places
    NotTaken,  // the caller's program did not take the EMSI chat
};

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

// Word wrap of a line that has reached its last column: the characters
// after its last break (any of `breaks`) are taken off its end and
// returned, each erased first through `write` as "\b \b", from the last
// one back. A line ending in a break gives an empty word; one holding no
// break is left as it is and gives none.
std::optional<std::string> TakeLastWord(std::string& line, std::string_view breaks,
                                        void (*write)(std::string_view));

}  // namespace door
