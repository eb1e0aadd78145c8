// What the chat floor alone keeps between calls. One instance, Chat;
// ResetSession puts it back to its start value.
#pragma once

namespace door {

struct ChatState {
    // A chat is running: a second chat key inside it does nothing.
    bool InChat = false;
    // Whose colour is in force in the line chat (true: the sysop's).
    bool LastChatSide = true;
};

extern ChatState Chat;

}  // namespace door
