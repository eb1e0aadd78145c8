// Colours, cursor moves, clears and character repeats on both screens. The
// local console is changed directly; the caller is sent the shortest form
// its terminal (AVATAR, ANSI or plain text) understands, since every byte
// crosses the serial line. Called by the bulletin, the kit and the output
// pass; the clear screen also shows the BBS's messages from other lines.
#include "door/output/remote_encoding.h"

#include <algorithm>
#include <string>
#include <vector>

#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/local_console.h"
#include "door/output/door_write.h"
#include "door/output/output_shared.h"
#include "door/output/output_state.h"
#include "door/platform/dos_files.h"

namespace door {

namespace {

bool CallerHasCodes() {
    return Session.AnsiMode || Session.AvatarMode;
}

// The attribute change as an ANSI SGR sequence. ANSI can switch intensity
// and blink off only by a reset, so a reset is sent just when one of them
// must go off, and then every part that differs from the reset state.
std::string AnsiColourChange(uint8_t from, uint8_t to) {
    int fg = to & 7, bg = (to >> 4) & 7;
    bool bold = (to & 0x08) != 0, blink = (to & 0x80) != 0;
    bool fgChanged = fg != (from & 7);
    bool bgChanged = bg != ((from >> 4) & 7);
    bool boldChanged = bold != ((from & 0x08) != 0);
    bool blinkChanged = blink != ((from & 0x80) != 0);
    int fa = PcAnsiColour[fg], ba = PcAnsiColour[bg];
    std::string p;
    if ((boldChanged && !bold) || (blinkChanged && !blink)) {
        p = "0;";
        fgChanged = fa != 7;
        bgChanged = ba != 0;
        boldChanged = bold;
        blinkChanged = blink;
    }
    if (boldChanged && bold) p += "1;";
    if (blinkChanged && blink) p += "5;";
    if (fgChanged) p += {'3', char('0' + fa), ';'};
    if (bgChanged) p += {'4', char('0' + ba), ';'};
    if (!p.empty()) p.pop_back();
    return "\x1B[" + p + "m";
}

// The shortest ANSI cursor move; on equal length the earlier form wins.
// The forms are compared by length and only the winner is built, as the
// output pass moves the cursor for every position code in the text.
std::string AnsiCursorMove(int x, int y, int fromX, int fromY) {
    auto digits = [](int v) { return v >= 100 ? 3 : v >= 10 ? 2 : 1; };
    enum Form { Full, Row, Column, Home, Up, Down, Left, Right } form = Full;
    int best = 4 + digits(y) + digits(x);
    auto consider = [&form, &best](Form candidate, int length) {
        if (length < best) {
            form = candidate;
            best = length;
        }
    };
    if (x == 1) consider(Row, 3 + digits(y));
    if (y == 1) consider(Column, 4 + digits(x));
    if (x == 1 && y == 1) consider(Home, 3);
    if (x == fromX) {
        if (y < fromY) consider(Up, 3 + digits(fromY - y));
        if (y > fromY) consider(Down, 3 + digits(y - fromY));
    }
    if (y == fromY) {
        if (x < fromX) consider(Left, 3 + digits(fromX - x));
        if (x > fromX) consider(Right, 3 + digits(x - fromX));
    }
    switch (form) {
        case Row:
            return "\x1B[" + IntToText(y) + "H";
        case Column:
            return "\x1B[;" + IntToText(x) + "H";
        case Home:
            return "\x1B[H";
        case Up:
            return "\x1B[" + IntToText(fromY - y) + "A";
        case Down:
            return "\x1B[" + IntToText(y - fromY) + "B";
        case Left:
            return "\x1B[" + IntToText(fromX - x) + "D";
        case Right:
            return "\x1B[" + IntToText(x - fromX) + "C";
        default:
            return "\x1B[" + IntToText(y) + ";" + IntToText(x) + "H";
    }
}

// A plain-text terminal moves only by line ends, spaces and BS. Each step
// must move the cursor; one that does not (output stopped by a stop key, a
// narrow window) ends the walk instead of repeating for ever.
void PlainCursorMove(int x, int y) {
    while (CursorRow() < y) {
        int before = CursorRow();
        DoorWriteLine();
        if (CursorRow() <= before) break;
    }
    while (CursorColumn() < x) {
        int before = CursorColumn();
        DoorWrite(" ");
        if (CursorColumn() <= before) break;
    }
    while (CursorColumn() > x) {
        int before = CursorColumn();
        DoorWrite("\b");
        if (CursorColumn() >= before) break;
    }
}

// The lines of a DOS text file: CR LF, CR or LF end a line, ^Z ends the
// file, and a line keeps at most 255 characters (the rest is skipped).
std::vector<std::string> TextLines(const std::string& content) {
    std::vector<std::string> lines;
    size_t end = content.find('\x1A');
    if (end == std::string::npos) end = content.size();
    size_t pos = 0;
    while (pos < end) {
        size_t stop = content.find_first_of("\r\n", pos);
        if (stop == std::string::npos || stop > end) stop = end;
        lines.push_back(content.substr(pos, std::min<size_t>(stop - pos, 255)));
        pos = stop;
        if (pos < end && content[pos] == '\r') ++pos;
        if (pos < end && content[pos] == '\n') ++pos;
    }
    return lines;
}

}  // namespace

void SyncRemoteAttr() {
    if (Session.RemoteAttr == Session.LocalAttr) return;
    if (!Session.LocalMode) {
        if (Session.AvatarMode) {
            Output.AvatarInsertMode = false;
            std::string seq = {'\x16', '\x01', char(Session.LocalAttr & 0x7F)};
            if (Session.LocalAttr & 0x80) seq += "\x16\x02";
            FossilSendText(seq);
        } else if (Session.AnsiMode) {
            FossilSendText(AnsiColourChange(Session.RemoteAttr, Session.LocalAttr));
        }
    }
    if (CallerHasCodes()) Session.RemoteAttr = Session.LocalAttr;
}

static void SyncIfStarted() {
    if (Session.KitStarted && CallerHasCodes()) SyncRemoteAttr();
}

void DoorTextColor(int colour) {
    LocalSetForeground(colour);
    SyncIfStarted();
}

void DoorTextBackground(int colour) {
    LocalSetBackground(colour);
    SyncIfStarted();
}

void DoorLowVideo() {
    LocalIntensity(false);
    SyncIfStarted();
}

void DoorHighVideo() {
    LocalIntensity(true);
    SyncIfStarted();
}

void DoorGotoXY(int column, int row) {
    if (!Session.KitStarted) {
        ConGotoXY(column, row);
        return;
    }
    // Positions start at 1: a column of 0 could never be reached by BS.
    int x = std::clamp(column, 1, ScreenColumns);
    int y = std::clamp(row, 1, LastUsableRow());
    int fromX = CursorColumn(), fromY = CursorRow();
    if (x == fromX && y == fromY) return;
    if (Session.AvatarMode) {
        Output.AvatarInsertMode = false;
        if (x == fromX && y == fromY + 1) {
            FossilSendText("\x16\x04");
        } else if (x == fromX && y == fromY - 1) {
            FossilSendText("\x16\x03");
        } else if (y == fromY && x == fromX + 1) {
            FossilSendText("\x16\x06");
        } else if (y == fromY && x == fromX - 1) {
            FossilSendText("\x16\x05");
        } else {
            FossilSendText(std::string{'\x16', '\x08', char(y), char(x)});
        }
        ConGotoXY(x, y);
    } else if (Session.AnsiMode) {
        if (!Session.LocalMode) FossilSendText(AnsiCursorMove(x, y, fromX, fromY));
        ConGotoXY(x, y);
    } else {
        PlainCursorMove(x, y);
    }
}

void DoorClrScr() {
    if (!Session.KitStarted) {
        ConClrScr();
        return;
    }
    // Lets pending output and the session checks run before the screen goes.
    DoorWrite("");
    if (!CallerHasCodes() && !(Session.ExitInfo.Attribute & AttrClearScreen)) {
        ShowNodeMessage();
        return;
    }
    // A control code left open by earlier output is ended by the colon;
    // otherwise the colon is shown and rubbed out.
    DoorWrite(":\b \b");
    Session.LocalAttr = 3;
    Session.RemoteAttr = 3;
    ConClrScr();
    if (Session.AnsiMode && !Session.AvatarMode) {
        FossilSendText("\x1B[0;36m\x1B[2J\x1B[H");
    } else {
        Output.AvatarInsertMode = false;
        FossilSendText("\x16\x01\x03\x0C");
    }
    ShowNodeMessage();
}

void DoorClrEol() {
    if (!Session.KitStarted) {
        ConClrEol();
        return;
    }
    if (!CallerHasCodes()) return;
    ConClrEol();
    if (Session.AvatarMode) {
        Output.AvatarInsertMode = false;
        FossilSendText("\x16\x07");
    } else {
        FossilSendText("\x1B[K");
    }
}

void DoorRepeatChar(char c, int count) {
    if (count <= 0) return;
    // ^Y carries the count in one byte; the AVATAR filter repeats it locally.
    if (Session.AvatarMode && count >= 3 && count <= 255) {
        DoorWrite(std::string{'\x19', c, char(count)});
        return;
    }
    // The character itself, never the start of a control code: a repeated
    // backquote shows as backquotes, as the AVATAR repeat shows it.
    for (int i = 0; i < count; ++i) DoorWriteLiteral(std::string_view(&c, 1));
}

// A multi-line BBS leaves messages from other lines in NODEn.RA; each ^A in
// it waits for Enter. The file is deleted once shown, and the clear screen
// that follows looks for the next one. A message is for a screen: only its
// first NodeMessageBytesRead bytes are read and shown, however big the file.
constexpr size_t NodeMessageBytesRead = 16 * 1024;

void ShowNodeMessage() {
    if (!Session.ConfigRa.MultiNode) return;
    std::string path = Session.ConfigRa.SemaphorePath.Empty()
                           ? Session.RaPath.Str()
                           : DirPath(Session.ConfigRa.SemaphorePath.Str());
    path += "NODE" + IntToText(Session.Node) + ".RA";
    std::string content;
    {
        DosFile file;
        if (file.Open(path, Access::Read, Sharing::DenyNone) != 0) return;
        if (int err = file.ReadAll(content, NodeMessageBytesRead))
            RunTimeFailure(err, file.FullPath());
        if (int err = file.Close()) RunTimeFailure(err, file.FullPath());
    }
    for (const std::string& line : TextLines(content)) {
        for (char c : line) {
            if (c == '\x01')
                GetKeyFrom("\r");
            else
                DoorWrite(std::string_view(&c, 1));
        }
        DoorWriteLine();
    }
    if (int err = DosDeleteFile(path)) RunTimeFailure(err, DosFullPath(path));
    DoorClrScr();
}

}  // namespace door
