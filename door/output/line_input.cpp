// The caller's answers: the line input behind the text device's DoorReadLine
// and the door kit's ReadLine, and the yes-or-no question. Keys come through
// GetKey, so the session is served while the caller types; the caller's
// character set is the line's business (typed UTF-8 arrives as code page 437
// and the echo goes out as the caller's glyphs).
#include "door/output/line_input.h"

#include <algorithm>

#include "door/bbsfiles/language_texts.h"
#include "door/core/pc_console.h"
#include "door/core/text_helpers.h"
#include "door/line/key_reads.h"
#include "door/output/door_output.h"

namespace door {

namespace {

constexpr char Nul = '\0';
constexpr char Backspace = '\b';
constexpr char Enter = '\r';
constexpr int MorePromptText = 68;

char LowCaseChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A key that can stand for an answer: printable, and not the start of a
// backquote code when it is echoed.
bool UsableAnswerKey(char c) {
    return static_cast<uint8_t>(c) > ' ' && c != '`' && c != '\x7F';
}

}  // namespace

std::string DoorInputLine(size_t maxLength, Rubout rubout) {
    maxLength = std::min(maxLength, InputLineCapacity);
    std::string line;
    for (;;) {
        char key = GetKey();
        bool rubsOut = key == Backspace;
        if (key == Nul) {
            // The code of an extended key, which never ends the line.
            char code = GetKey();
            rubsOut = rubout == Rubout::BackspaceAndDel && static_cast<uint8_t>(code) == scan::Del;
            if (!rubsOut) continue;
        }
        if (key == Enter) {
            DoorWriteLine();
            return line;
        }
        if (rubsOut) {
            if (!line.empty()) {
                line.pop_back();
                DoorWrite("\b \b");
            }
            continue;
        }
        if (static_cast<uint8_t>(key) < ' ' || line.size() >= maxLength) continue;
        DoorWrite(key == '`' ? std::string_view("``") : std::string_view(&key, 1));
        line += key;
    }
}

AnswerKeys YesNoKeys() {
    std::string prompt = GetLanguageText(MorePromptText);
    if (prompt.size() < 2) return {};
    AnswerKeys keys{UpCaseChar(prompt[0]), UpCaseChar(prompt[1])};
    if (keys.Yes == keys.No || !UsableAnswerKey(keys.Yes) || !UsableAnswerKey(keys.No)) return {};
    return keys;
}

bool DoorAskYesNo(std::string_view question, bool defaultYes) {
    AnswerKeys keys = YesNoKeys();
    std::string hint = defaultYes ? std::string{keys.Yes, '/', LowCaseChar(keys.No)}
                                  : std::string{LowCaseChar(keys.Yes), '/', keys.No};
    DoorWrite(std::string(question) + " [" + hint + "] ");
    for (;;) {
        char key = GetKey();
        if (key == Nul) {
            GetKey();  // the code of an extended key
            continue;
        }
        char upper = UpCaseChar(key);
        bool answer;
        if (key == Enter)
            answer = defaultYes;
        else if (upper == keys.Yes)
            answer = true;
        else if (upper == keys.No)
            answer = false;
        else
            continue;
        DoorWriteLine(std::string(1, answer ? keys.Yes : keys.No));
        return answer;
    }
}

}  // namespace door
