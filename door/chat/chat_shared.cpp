// The chats' shared helpers: the caller's chat abilities from the session
// record, local-only text, names written as they are, and word wrap.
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

std::optional<std::string> TakeLastWord(std::string& line, std::string_view breaks,
                                        void (*write)(std::string_view)) {
    size_t lastBreak = line.find_last_of(breaks);
    if (lastBreak == std::string::npos) return std::nullopt;
    std::string word;
    while (line.size() > lastBreak + 1) {
        write("\b \b");
        word.insert(word.begin(), line.back());
        line.pop_back();
    }
    return word;
}

}  // namespace door
