// The split-screen chat. Both screens show the same picture because all
// drawing goes through the door's output as the kit's codes; AVATAR callers
// get the terminal's own character delete, insert and area scroll, ANSI
// callers the rest of the line rewritten and, at a window's bottom, a scroll
// by five lines with the window redrawn. The arrow keys belong to the chat
// while it runs: their hot keys (time given and taken) are set aside.
#include "door/chat/split_chat.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "door/chat/chat_shared.h"
#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/output/door_output.h"
#include "door/output/remote_encoding.h"

namespace door {

namespace {

constexpr uint8_t Bel = 7, Bs = 8, Cr = 13, CtrlS = 19, Esc = 27;
constexpr int Width = 79;  // typing columns of a pane line
// An ANSI window scrolls by this many lines at a time, with a redraw.
constexpr int AnsiScroll = 5;

// One side's window: its lines, cursor and insert mode. Line i is shown on
// screen row Top + i + 2; its bar is row Top + 1.
struct Pane {
    int Top = 0, Bottom = 0;
    int Column = 0, Line = 0;
    bool Insert = false;
    std::vector<std::string> Text;

    Pane(int top, int bottom)
        : Top(top), Bottom(bottom), Text(size_t(bottom - top + 1), std::string(Width, ' ')) {}
    int Lines() const { return int(Text.size()); }
    int Row() const { return Top + Line + 2; }
    std::string& Current() { return Text[size_t(Line)]; }
};

// Sets the arrows' hot keys aside for the chat's duration, however it ends.
class ArrowKeysTaken {
  public:
    ArrowKeysTaken() : up_(Session.HotKeyTable[scan::Up]), down_(Session.HotKeyTable[scan::Down]) {
        Session.HotKeyTable[scan::Up] = nullptr;
        Session.HotKeyTable[scan::Down] = nullptr;
    }
    ~ArrowKeysTaken() {
        Session.HotKeyTable[scan::Up] = up_;
        Session.HotKeyTable[scan::Down] = down_;
    }
    ArrowKeysTaken(const ArrowKeysTaken&) = delete;
    ArrowKeysTaken& operator=(const ArrowKeysTaken&) = delete;

  private:
    HotKeyProc up_, down_;
};

// The rows the chat works in: the caller's screen, at most the 23 rows above
// the status line. A length too small for two windows (0 when the BBS does
// not know it) is taken as the full 23.
int ChatRows() {
    int length = Session.ExitInfo.ScreenLength;
    if (length < 4) return 23;
    return std::min(23, length);
}

void GotoPane(const Pane& pane) {
    DoorWrite("`g" + IntToText(pane.Column + 1) + "," + IntToText(pane.Row()) + ":");
}

// The line from column `from` to its last non-blank (empty when only blanks follow).
std::string RestOfLine(const std::string& text, int from) {
    size_t last = text.find_last_not_of(' ');
    if (last == std::string::npos || last < size_t(from)) return {};
    return text.substr(size_t(from), last - size_t(from) + 1);
}

std::string TrimmedLine(const std::string& text) {
    return RestOfLine(text, 0);
}

void Backspace(Pane& pane) {
    if (pane.Column == 0) return;
    std::string& text = pane.Current();
    text.erase(size_t(pane.Column - 1), 1);
    text += ' ';
    if (Session.AvatarMode)
        DoorWrite("`x-1:\x16\x0E");
    else
        DoorWrite("`x-1:" + RestOfLine(text, pane.Column - 1) + " ");
    --pane.Column;
}

void Delete(Pane& pane) {
    std::string& text = pane.Current();
    text.erase(size_t(pane.Column), 1);
    text += ' ';
    if (Session.AvatarMode)
        DoorWrite("\x16\x0E");
    else
        DoorWrite(RestOfLine(text, pane.Column) + " ");
}

void ToggleInsert(Pane& pane) {
    pane.Insert = !pane.Insert;
    DoorWrite("`g75," + IntToText(pane.Top + 1) + ":`a112:" + (pane.Insert ? "I" : " ") + "`a3:");
}

// The cursor has reached the end of a full line, just after its last
// column: the line's last word goes to carry and the cursor to the start of
// the next line.
void WrapLine(Pane& pane, std::string& carry) {
    std::string& text = pane.Current();
    if (Session.AvatarMode && text.find(' ') != std::string::npos) DoorWrite("\x16\x0E");
    if (std::optional<std::string> word = TakeLastWord(text, " ", DoorWrite)) {
        carry = *word;
        text.resize(Width, ' ');
    }
    ++pane.Line;
    pane.Column = 0;
}

void ExtendedKey(Pane& pane, uint8_t code, std::string& carry) {
    switch (code) {
        case scan::Home:
            pane.Column = 0;
            break;
        case scan::Up:
            pane.Line = std::max(0, pane.Line - 1);
            break;
        case scan::Left:
            pane.Column = std::max(0, pane.Column - 1);
            break;
        case scan::Right:
            pane.Column = std::min(Width - 1, pane.Column + 1);
            break;
        case scan::End:
            pane.Column = int(TrimmedLine(pane.Current()).size());
            // Past a full line the column would leave the line's text: the
            // cursor wraps as after typing the line's last character.
            if (pane.Column == Width) {
                GotoPane(pane);
                WrapLine(pane, carry);
            }
            break;
        case scan::Down:
            ++pane.Line;
            break;
        case scan::Ins:
            ToggleInsert(pane);
            break;
        case scan::Del:
            Delete(pane);
            break;
        default:
            break;
    }
}

// A typed character; at the end of the line its last word goes to carry.
void Type(Pane& pane, char ch, std::string& carry) {
    std::string& text = pane.Current();
    if (pane.Insert) {
        text.insert(size_t(pane.Column), 1, ch);
        text.resize(Width);
        if (Session.AvatarMode)
            DoorWrite(std::string("\x16\x09") + ch);
        else
            DoorWrite(RestOfLine(text, pane.Column));
    } else {
        text[size_t(pane.Column)] = ch;
        DoorWrite("`g" + IntToText(pane.Column + 1) + "," + IntToText(pane.Row()) + ":" +
                  std::string(1, ch));
    }
    if (++pane.Column < Width) return;
    WrapLine(pane, carry);
}

// A cursor below the window's last line scrolls it: AVATAR by one line on
// the terminal itself, ANSI by five (or the whole of a smaller window) with
// the window redrawn.
void ScrollIfBelow(Pane& pane) {
    if (pane.Line < pane.Lines()) return;
    int by = Session.AvatarMode ? 1 : std::min(AnsiScroll, pane.Lines());
    pane.Text.erase(pane.Text.begin(), pane.Text.begin() + by);
    pane.Text.resize(size_t(pane.Bottom - pane.Top + 1), std::string(Width, ' '));
    pane.Line -= by;
    if (Session.AvatarMode) {
        DoorWrite(
            std::string{'\x16', '\x0A', 1, char(pane.Top + 2), 1, char(pane.Bottom + 2), char(80)});
        return;
    }
    for (int y = pane.Top + 2; y <= pane.Bottom + 2; ++y) {
        DoorWrite("`g1," + IntToText(y) + ":" + TrimmedLine(pane.Text[size_t(y - pane.Top - 2)]));
        DoorClrEol();
    }
}

void DrawBars(int half) {
    DoorClrScr();
    DoorWrite("`a112:");
    WriteAsTyped(Session.ConfigRa.SysopName.Str());
    DoorClrEol();
    DoorWrite("`g1," + IntToText(half + 1) + ":");
    WriteAsTyped(Session.ExitInfo.UserName.Str());
    DoorClrEol();
    DoorWrite("`a3:`g1,2:");
}

}  // namespace

ChatResult SplitChat() {
    ArrowKeysTaken arrows;
    int rows = ChatRows();
    int half = rows / 2;
    DrawBars(half);
    Pane sysop(0, half - 2), caller(half, rows - 2);
    std::string carry;

    for (;;) {
        auto key = uint8_t(GetKey());
        Pane& pane = Session.LastKeyLocal ? sysop : caller;
        GotoPane(pane);
        if (key == 0) {
            key = uint8_t(GetKey());
            ExtendedKey(pane, key, carry);
        } else if (key == Bel) {
            FossilSendByte(Bel);
        } else if (key == Bs) {
            Backspace(pane);
        } else if (key == Cr) {
            pane.Column = 0;
            ++pane.Line;
        } else if (key >= 32 && key != '`') {
            Type(pane, char(key), carry);
        }
        ScrollIfBelow(pane);
        GotoPane(pane);
        if (!carry.empty()) {
            pane.Current() = PadRight(carry, Width);
            pane.Column = int(carry.size());
            DoorWrite(carry);
            carry.clear();
        }
        if (Session.LastKeyLocal && (key == CtrlS || key == Esc)) {
            DoorClrScr();
            return key == CtrlS ? ChatResult::Switch : ChatResult::Ended;
        }
    }
}

}  // namespace door
