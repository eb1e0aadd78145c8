// The local side of the output pass. AvatarFilter catches AVATAR commands in
// the output, carries each one out on the local screen and sends it on to
// the caller; LocalPut interprets ANSI sequences and shows everything else
// on the local console, so the sysop sees what the caller's terminal shows.
// Both keep their state across calls: a sequence may span write calls.
#include "door/output/local_interpreter.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/escape_tokenizer.h"
#include "door/line/fossil.h"
#include "door/line/local_console.h"
#include "door/output/door_write.h"
#include "door/output/output_shared.h"
#include "door/output/output_state.h"

namespace door {

namespace {

constexpr uint8_t CtrlL = 0x0C, CtrlV = 0x16, CtrlY = 0x19, Esc = 0x1B;

// The cursor as a cell of screen memory (absolute column and row).
int CursorCellX() {
    return Session.WindowLeft + CursorColumn() - 1;
}
int CursorCellY() {
    return Session.WindowTop + CursorRow() - 1;
}

void SetCell(int column, int row, uint8_t ch, uint8_t attr) {
    uint8_t* cell = ScreenCell(column, row);
    cell[0] = ch;
    cell[1] = attr;
}

// The length of each ^V command, indexed by its second byte; 0 where that
// is no fixed-length command (^V^Y, and the unknown ones).
constexpr uint8_t AvatarCommandLengths[] = {
    0,           // ^V^@: no command
    3,           // ^V^A: attribute
    2,           // ^V^B: blink on
    2, 2, 2, 2,  // ^V^C to ^V^F: cursor up, down, left, right
    2,           // ^V^G: clear to the end of the line
    4,           // ^V^H: cursor to row and column
    2,           // ^V^I: insert mode on
    7, 7,        // ^V^J, ^V^K: scroll an area up, down
    5,           // ^V^L: clear an area
    6,           // ^V^M: fill an area
    2,           // ^V^N: delete the character at the cursor
};

int AvatarCommandLength(uint8_t b2) {
    return b2 < std::size(AvatarCommandLengths) ? AvatarCommandLengths[b2] : 0;
}

// ^V^J (up) and ^V^K (down): scrolls the area by n lines inside a window of
// its own, then puts the window and the cursor back.
void ScrollArea(bool up, int n, int top, int left, int bottom, int right) {
    auto atLeastOne = [](int v) { return v == 0 ? 1 : v; };
    top = std::min(atLeastOne(top), LastUsableRow());
    bottom = std::min(atLeastOne(bottom), LastUsableRow());
    left = std::min(atLeastOne(left), ScreenColumns);
    right = std::min(atLeastOne(right), ScreenColumns);
    // An inverted area names no cells; the console would keep its old window.
    if (left > right || top > bottom) return;
    int oldLeft = Session.WindowLeft, oldTop = Session.WindowTop;
    int oldRight = Session.WindowRight, oldBottom = Session.WindowBottom;
    int oldX = CursorColumn(), oldY = CursorRow();
    ConWindow(left, top, right, bottom);
    if (n == 0) ConClrScr();
    if (up) {
        ConGotoXY(1, bottom - top + 1);
        for (int i = 0; i < n; ++i) ConWrite("\r\n");
    } else {
        ConGotoXY(1, 1);
        for (int i = 0; i < n; ++i) ConInsLine();
    }
    ConWindow(oldLeft, oldTop, oldRight, oldBottom);
    ConGotoXY(oldX, oldY);
}

// ^V^L and ^V^M: fills rows x cols cells from the cursor on, clipped at
// column 80 and at the last usable row; the cursor stays where it is.
void FillArea(uint8_t attr, uint8_t ch, int rows, int cols) {
    Session.LocalAttr = attr;
    Session.RemoteAttr = attr;
    int x = CursorCellX(), y = CursorCellY();
    int lastColumn = std::min(ScreenColumns, x + cols - 1);
    int lastRow = std::min(LastUsableRow(), y + rows - 1);
    for (int row = y; row <= lastRow; ++row)
        for (int column = x; column <= lastColumn; ++column) SetCell(column, row, ch, attr);
}

// ^V^N: the rest of the row moves one cell left.
void DeleteCharacter() {
    int x = CursorCellX(), y = CursorCellY();
    if (x > ScreenColumns) return;
    for (int column = x; column < ScreenColumns; ++column)
        std::memcpy(ScreenCell(column, y), ScreenCell(column + 1, y), 2);
    SetCell(ScreenColumns, y, ' ', Session.RemoteAttr);
}

// Insert mode: the rest of the row moves one cell right; column 80 is lost.
void InsertCell() {
    int x = CursorCellX(), y = CursorCellY();
    for (int column = ScreenColumns; column > x; --column)
        std::memcpy(ScreenCell(column, y), ScreenCell(column - 1, y), 2);
}

void MoveCursorBy(int dx, int dy) {
    ConGotoXY(CursorColumn() + dx, CursorRow() + dy);
}

// Carries out a complete command other than ^V^Y on the local screen.
void CarryOut(const uint8_t* s) {
    if (s[0] == CtrlL) {
        FossilSendText("\x16\x01\x03");
        Session.LocalAttr = 3;
        Session.RemoteAttr = 3;
        ConClrScr();
        Output.AvatarInsertMode = false;
        return;
    }
    if (s[0] == CtrlY) {
        ConWrite(CharString(char(s[1]), s[2]));
        return;
    }
    bool insert = false;
    switch (s[1]) {
        case 1:
            Session.LocalAttr = s[2] & 0x7F;
            Session.RemoteAttr = Session.LocalAttr;
            break;
        case 2:
            Session.LocalAttr |= 0x80;
            Session.RemoteAttr = Session.LocalAttr;
            break;
        case 3:
            MoveCursorBy(0, -1);
            break;
        case 4:
            MoveCursorBy(0, 1);
            break;
        case 5:
            MoveCursorBy(-1, 0);
            break;
        case 6:
            MoveCursorBy(1, 0);
            break;
        case 7:
            ConClrEol();
            break;
        case 8:
            ConGotoXY(s[3], s[2]);
            break;
        case 9:
            insert = true;
            break;
        case 10:
        case 11:
            ScrollArea(s[1] == 10, s[2], s[3], s[4], s[5], s[6]);
            break;
        case 12:
            FillArea(s[2] & 0x7F, ' ', s[3], s[4]);
            break;
        case 13:
            FillArea(s[2], s[3], s[4], s[5]);
            break;
        case 14:
            DeleteCharacter();
            break;
    }
    Output.AvatarInsertMode = insert;
}

// ^V^Y n p1..pn k: the pattern goes to standard output k times, so both
// sides get it as text. A ^V^Y inside such a pattern is not repeated again
// (it passes on as an unknown command), so a few bytes can never make the
// door write without end.
void RepeatPattern(const std::string& pattern, int times) {
    struct DepthGuard {
        DepthGuard() { ++Output.AvatarRepeatDepth; }
        ~DepthGuard() { --Output.AvatarRepeatDepth; }
    } guard;
    for (int i = 0; i < times; ++i) DoorWrite(pattern);
}

std::string TakeSequence() {
    std::string bytes = Output.AvatarSeq.Str();
    Output.AvatarSeq.Length = 0;
    return bytes;
}

}  // namespace

bool StartsAvatarCommand(uint8_t b) {
    return b == CtrlL || b == CtrlV || b == CtrlY;
}

size_t AvatarPlainRun(const uint8_t* bytes, size_t count) {
    if (Output.AvatarSeq.Length != 0) return 0;
    size_t i = 0;
    while (i < count && !StartsAvatarCommand(bytes[i])) ++i;
    return i;
}

std::string AvatarFilter(uint8_t ch) {
    ShortText<255>& seq = Output.AvatarSeq;
    if (seq.Length == 0 && !StartsAvatarCommand(ch)) return std::string(1, char(ch));
    seq.Chars[seq.Length++] = char(ch);
    const auto* s = reinterpret_cast<const uint8_t*>(seq.Chars);
    int length = seq.Length;

    bool complete = false;
    if (s[0] == CtrlL) {
        complete = true;
    } else if (s[0] == CtrlY) {
        complete = length == 3;
    } else if (length >= 2) {
        uint8_t b2 = s[1];
        if (b2 == 25) {
            if (length == 2 && Output.AvatarRepeatDepth > 0) return TakeSequence();
            // A pattern length of 252 or more cannot fit in the 255 bytes.
            if (length == 3 && s[2] >= 252) return TakeSequence();
            complete = length > 3 && length == s[2] + 4;
        } else if (int need = AvatarCommandLength(b2)) {
            complete = length == need;
        } else {
            return TakeSequence();  // unknown: both bytes go on as text
        }
    }
    if (!complete) return {};

    if (s[0] == CtrlV && s[1] == 25) {
        std::string pattern(seq.Chars + 3, s[2]);
        int times = s[length - 1];
        seq.Length = 0;
        RepeatPattern(pattern, times);
        return {};
    }
    CarryOut(s);
    FossilSendText(std::string_view(seq.Chars, seq.Length));
    seq.Length = 0;
    return {};
}

namespace {

void SelectGraphicRendition() {
    // No parameter reads as one 0.
    int count = std::max(Output.LocalEscape.ParamCount(), 1);
    for (int i = 0; i < count; ++i) {
        int p = Output.LocalEscape.Param(i);
        if (p >= 30 && p <= 37) {
            LocalSetForeground((Session.LocalAttr & 0x88) + PcAnsiColour[p - 30]);
        } else if (p >= 40 && p <= 47) {
            LocalSetBackground(PcAnsiColour[p - 40]);
        } else {
            switch (p) {
                case 0:
                    LocalSetForeground(7);
                    LocalSetBackground(0);
                    LocalIntensity(false);
                    break;
                case 1:
                    LocalIntensity(true);
                    break;
                case 2:
                case 22:
                    LocalIntensity(false);
                    break;
                case 4:
                    LocalSetForeground(1);
                    break;
                case 5:
                    Session.LocalAttr |= 0x80;
                    break;
                case 7:
                    LocalSetForeground(0);
                    LocalSetBackground(7);
                    break;
                case 8:
                    LocalSetForeground(0);
                    LocalSetBackground(0);
                    break;
                case 24:
                    LocalSetForeground(7);
                    break;
                case 25:
                    // Foreground and intensity as the sequence found them, blink off.
                    LocalSetForeground(Session.RemoteAttr & 0x0F);
                    break;
                case 27:
                    LocalSetForeground(7);
                    LocalSetBackground(0);
                    break;
            }
        }
    }
    Session.RemoteAttr = Session.LocalAttr;
}

void AnsiFinal(uint8_t c) {
    bool none = Output.LocalEscape.ParamCount() == 0;
    int p1 = Output.LocalEscape.Param(0), p2 = Output.LocalEscape.Param(1);
    int x = CursorColumn(), y = CursorRow();
    int count = none ? 1 : p1;
    switch (c) {
        case 'H':
        case 'f':
            ConGotoXY(p2 == 0 ? 1 : p2, p1 == 0 ? 1 : p1);
            break;
        case 'A':
            if (count < y) ConGotoXY(x, y - count);
            break;
        case 'B':
            ConGotoXY(x, y + count);
            break;
        case 'C':
            // As a terminal does, the cursor stops at the right margin.
            ConGotoXY(std::min(x + count, Session.WindowRight - Session.WindowLeft + 1), y);
            break;
        case 'D':
            if (count < x) ConGotoXY(x - count, y);
            break;
        case 's':
            Output.SavedCursorX = uint8_t(x);
            Output.SavedCursorY = uint8_t(y);
            break;
        case 'u':
            ConGotoXY(Output.SavedCursorX, Output.SavedCursorY);
            break;
        case 'J':
            if (p1 == 2) ConClrScr();
            break;
        case 'K':
            ConClrEol();
            break;
        case 'L':
            // More lines than the screen has do no more than a screenful.
            for (int i = 0; i < std::min(count, ScreenRows); ++i) ConInsLine();
            break;
        case 'M':
            for (int i = 0; i < std::min(count, ScreenRows); ++i) ConDelLine();
            break;
        case 'm':
            SelectGraphicRendition();
            break;
    }
}

// Writes a byte outside a sequence to the console, first making room for
// it in insert mode.
void ShowByte(uint8_t c) {
    if (Output.AvatarInsertMode && c != 7 && c != 8 && c != 9 && c != 10 && c != 13) InsertCell();
    ConWriteChar(c);
}

// A control byte inside a sequence: the console's moves and its bell are
// carried out, as a terminal does; the glyphs of the other controls are not
// shown in the middle of a sequence.
void ExecuteInSequence(uint8_t c) {
    if (c == 7 || c == 8 || c == 10 || c == 13) ConWriteChar(c);
}

}  // namespace

void LocalPut(uint8_t c) {
    bool inSequence = Output.LocalEscape.InSequence();
    EscapeAction action = Output.LocalEscape.Feed(c);
    switch (action) {
        case EscapeAction::Print:
            ShowByte(c);
            break;
        case EscapeAction::Execute:
            if (inSequence)
                ExecuteInSequence(c);
            else
                ShowByte(c);
            break;
        case EscapeAction::CsiDispatch:
            // Private modes and sequences with intermediates change nothing
            // this screen shows: they are taken whole and dropped.
            if (Output.LocalEscape.Plain()) AnsiFinal(c);
            break;
        case EscapeAction::EscDispatch:
            // ESC 7 and ESC 8 keep and take back the cursor, as ESC [ s and
            // ESC [ u do; the other ESC sequences change nothing shown here.
            if (Output.LocalEscape.Intermediates().empty() && (c == '7' || c == '8'))
                AnsiFinal(c == '7' ? 's' : 'u');
            break;
        default:
            // Cancelled and malformed sequences: no effect, neither is shown.
            break;
    }
}

// Text outside a sequence and without insert mode goes to the console in
// one piece up to the next ESC; everything else byte by byte.
void LocalPutText(const uint8_t* bytes, size_t count) {
    size_t i = 0;
    while (i < count) {
        if (Output.LocalEscape.InSequence() || Output.AvatarInsertMode) {
            LocalPut(bytes[i++]);
            continue;
        }
        const void* esc = std::memchr(bytes + i, Esc, count - i);
        size_t end = esc ? size_t(static_cast<const uint8_t*>(esc) - bytes) : count;
        if (end > i) ConWrite(std::string_view(reinterpret_cast<const char*>(bytes + i), end - i));
        i = end;
        if (i < count) LocalPut(bytes[i++]);
    }
}

}  // namespace door
