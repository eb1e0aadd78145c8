// The chats' shared helpers: the caller's chat abilities from the session
// record, local-only text, and names written as they are.
#include "door/chat/chat_shared.h"

#include <string>

#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"

namespace door {

bool CallerHasEmsiChat() {
    return Session.ExitInfo.EmsiSession &&
           UpCaseText(Session.ExitInfo.EmsiCapabilities.Str()).find("CHT") != std::string::npos;
}

bool CallerCanSplitScreen() {
    return Session.AnsiMode || Session.AvatarMode || CallerHasEmsiChat();
}

void WriteLocalOnly(std::string_view text) {
    bool before = Session.ConLocalOnly;
    ConSetLocalOnly(true);
    ConWrite(text);
    ConSetLocalOnly(before);
}

void WriteAsTyped(std::string_view text) {
    DoorWriteTyped(text);
}

}  // namespace door
