// The caller's answers: the line input behind the text device's DoorReadLine
// and the door kit's ReadLine, and the yes-or-no question. Keys come through
// GetKey, so the session is served while the caller types; the caller's
// character set is the line's business (typed UTF-8 arrives as code page 437
// and the echo goes out as the caller's glyphs).
#include "door/output/line_input.h"

#include <algorithm>
#include <utility>

#include "door/bbsfiles/language_texts.h"
#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/key_reads.h"
#include "door/output/door_write.h"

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

namespace {

// The caller's DEL byte is Backspace while a line is edited, whatever ends
// the edit (Enter, or the door's end unwinding through it).
struct DelAsBackspace {
    DelAsBackspace() { Session.CallerDelIsBackspace = true; }
    ~DelAsBackspace() { Session.CallerDelIsBackspace = false; }
    DelAsBackspace(const DelAsBackspace&) = delete;
    DelAsBackspace& operator=(const DelAsBackspace&) = delete;
};

// A line being edited and what its echo shows: the text, the cursor's
// place in it, the mask.
class EditedLine {
  public:
    EditedLine(std::string text, char mask) : text_(std::move(text)), mask_(mask) {
        Echo(text_);
        cursor_ = text_.size();
    }
    const std::string& Text() const { return text_; }
    size_t Cursor() const { return cursor_; }
    size_t Size() const { return text_.size(); }

    void Left() {
        if (cursor_ == 0) return;
        --cursor_;
        DoorWrite("\b");
    }
    void Right() {
        if (cursor_ == text_.size()) return;
        Echo(text_.substr(cursor_, 1));
        ++cursor_;
    }
    void Home() {
        while (cursor_ > 0) Left();
    }
    void End() {
        Echo(text_.substr(cursor_));
        cursor_ = text_.size();
    }
    // Puts c at the cursor, pushing the rest right or typing over it.
    void Put(char c, bool insert) {
        if (insert || cursor_ == text_.size())
            text_.insert(cursor_, 1, c);
        else
            text_[cursor_] = c;
        std::string rest = text_.substr(cursor_ + 1);
        Echo(std::string(1, c));
        ++cursor_;
        if (insert) Redraw(rest, 0);
    }
    // Takes the character at the cursor out, pulling the rest left.
    void Remove() {
        if (cursor_ == text_.size()) return;
        text_.erase(cursor_, 1);
        Redraw(text_.substr(cursor_), 1);
    }

  private:
    // The rest of the line written again from the cursor, blanks after it
    // for the characters it lost, and the cursor back where it was.
    void Redraw(const std::string& rest, size_t lost) {
        Echo(rest);
        DoorWrite(std::string(lost, ' ') + std::string(rest.size() + lost, '\b'));
    }
    void Echo(const std::string& text) {
        std::string shown;
        for (char c : text) {
            char glyph = mask_ != Nul ? mask_ : c;
            shown += glyph;
            if (glyph == '`') shown += '`';
        }
        if (!shown.empty()) DoorWrite(shown);
    }

    std::string text_;
    char mask_;
    size_t cursor_ = 0;
};

bool Printable(char c) {
    return static_cast<uint8_t>(c) >= ' ';
}

}  // namespace

std::string DoorEditLine(size_t maxLength, std::string_view defaultText, char mask) {
    maxLength = std::min(maxLength, InputLineCapacity);
    std::string start;
    for (char c : defaultText)
        if (Printable(c) && start.size() < maxLength) start += c;
    bool editsInside = Session.LocalMode || Session.AnsiMode || Session.AvatarMode;
    DelAsBackspace delAsBackspace;
    EditedLine line(start, mask);
    bool insert = true;
    for (;;) {
        char key = GetKey();
        if (key == Enter) {
            line.End();
            DoorWriteLine();
            return line.Text();
        }
        if (key == Backspace) {
            if (line.Cursor() > 0) {
                line.Left();
                line.Remove();
            }
            continue;
        }
        if (key != Nul) {
            bool fits = line.Size() < maxLength || (!insert && line.Cursor() < line.Size());
            if (Printable(key) && fits) line.Put(key, insert);
            continue;
        }
        auto code = static_cast<uint8_t>(GetKey());
        if (code == scan::Del && !editsInside) {
            if (line.Cursor() > 0) {
                line.Left();
                line.Remove();
            }
        } else if (!editsInside) {
            continue;  // a plain caller's line is edited at its end only
        } else if (code == scan::Del) {
            line.Remove();
        } else if (code == scan::Left) {
            line.Left();
        } else if (code == scan::Right) {
            line.Right();
        } else if (code == scan::Home) {
            line.Home();
        } else if (code == scan::End) {
            line.End();
        } else if (code == scan::Ins) {
            insert = !insert;
        }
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
