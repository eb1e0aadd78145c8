// The local console: screen memory operations (the console stream, window,
// cursor, clears, line insert and delete), the sysop's key queue, plain
// waits, and the choice between the terminal view and the headless view,
// with the headless mirror of local-only text to standard error. Called by
// the output pass, the local interpreter, key input, status line and chat.
#include "door/line/local_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "door/core/hooks.h"
#include "door/core/session_record.h"
#include "door/line/caller_line.h"
#include "door/line/cp437.h"
#include "door/line/line_signals.h"
#include "door/line/line_state.h"
#include "door/line/monitor_socket.h"
#include "door/line/terminal_view.h"
#include "door/platform/environment.h"
#include "door/platform/ticks.h"

namespace door {

namespace {

// Whether ConStartView has run since the last ConEndView (a process-wide
// view, started once per program run and by tests).
bool viewStarted = false;
// The controlling terminal, open and waiting for ConLineKnown to tell
// whether it is the caller's line; -1 when none waits.
int waitingTerminal = -1;

// A test stands for the sysop's keyboard (ConUseTestKeyboard).
bool testKeyboard = false;

constexpr std::string_view ViewOnCallersLineNote =
    "The controlling terminal is the caller's line: no local view.";

uint8_t* Cell(int column, int row) {
    return Session.Screen + ((row - 1) * ScreenColumns + (column - 1)) * 2;
}

void Blank(int row, int fromColumn, int toColumn) {
    for (int col = fromColumn; col <= toColumn; ++col) {
        uint8_t* cell = Cell(col, row);
        cell[0] = ' ';
        cell[1] = Session.LocalAttr;
    }
}

// Copies the window's part of row `from` onto row `to`.
void CopyRow(int from, int to) {
    int width = Session.WindowRight - Session.WindowLeft + 1;
    std::memmove(Cell(Session.WindowLeft, to), Cell(Session.WindowLeft, from),
                 static_cast<size_t>(width) * 2);
}

// Rows top..bottom of the window move up one; the bottom row becomes blank.
void ScrollUp(int top) {
    for (int row = top; row < Session.WindowBottom; ++row) CopyRow(row + 1, row);
    Blank(Session.WindowBottom, Session.WindowLeft, Session.WindowRight);
}

void LineFeed() {
    if (Session.CursorY < Session.WindowBottom) {
        ++Session.CursorY;
    } else {
        ScrollUp(Session.WindowTop);
    }
}

// -- Headless mirror of local-only text --

bool Headless() {
    return !TermViewActive();
}

void EmitMirrorLine() {
    std::string line;
    for (uint16_t i = 0; i < Line.ConMirrorLength; ++i) {
        uint8_t b = Line.ConMirrorLine[i];
        if (b == '\t') {
            line += '\t';
        } else {
            AppendCp437AsUtf8(line, b);
        }
    }
    line += '\n';
    Line.ConMirrorLength = 0;
    // Standard error may be the caller's line (a BBS that hands the caller
    // over on standard streams): then the sysop's text must not reach it.
    if (IsCallerLine(STDERR_FILENO)) return;
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void FlushMirror() {
    if (Line.ConMirrorLength > 0) EmitMirrorLine();
}

void Mirror(uint8_t c) {
    switch (c) {
        case '\n':
            EmitMirrorLine();
            return;
        case '\r':
        case 7:
            return;
        case 8:
            if (Line.ConMirrorLength > 0) --Line.ConMirrorLength;
            return;
        default:
            if (Line.ConMirrorLength == sizeof Line.ConMirrorLine) EmitMirrorLine();
            Line.ConMirrorLine[Line.ConMirrorLength++] = c;
    }
}

// -- Key queue --

void QueueKeys(std::string_view keys, uint8_t shift) {
    for (char c : keys) {
        if (Line.ConKeyCount == sizeof Line.ConKeys) return;  // full: further keys are lost
        Line.ConKeys[Line.ConKeyCount] = static_cast<uint8_t>(c);
        Line.ConKeyShifts[Line.ConKeyCount] = shift;
        ++Line.ConKeyCount;
    }
}

void TakeViewKeys(int waitMs) {
    for (const DecodedKey& key : TermViewReadKeys(waitMs)) QueueKeys(key.Keys, key.Shift);
}

// An attached monitor is a second view: it is drawn with the terminal
// view, and its keys join the same queue.
void TakeMonitorKeys(bool force) {
    MonitorService(force);
    for (const DecodedKey& key : MonitorTakeKeys()) QueueKeys(key.Keys, key.Shift);
}

// A hot key that ends the session, while no such key is under way.
bool EndsSession(uint8_t scan) {
    return !Session.SysopEndsSession && scan < HotKeyCount && Session.HotKeyEndsSession[scan] &&
           Session.HotKeyTable[scan] != nullptr;
}

// Takes the first extended key that ends the session (NUL and its scan
// code) out of the queue: its scan code, or 0 when there is none.
uint8_t TakeEndingKey() {
    for (uint16_t i = 0; i + 1 < Line.ConKeyCount; ++i) {
        if (Line.ConKeys[i] != 0) continue;
        uint8_t scan = Line.ConKeys[i + 1];
        if (EndsSession(scan)) {
            Line.ConKeyCount = uint16_t(Line.ConKeyCount - 2);
            std::memmove(Line.ConKeys + i, Line.ConKeys + i + 2, Line.ConKeyCount - i);
            std::memmove(Line.ConKeyShifts + i, Line.ConKeyShifts + i + 2, Line.ConKeyCount - i);
            return scan;
        }
        ++i;  // past the scan code of another extended key
    }
    return 0;
}

// Waits for a key from the terminal view or the monitor, whichever has one,
// a tick at most, so that a monitor that stopped reading is still let go.
void WaitForSysopKey() {
    pollfd fds[1 + MonitorMaxFds]{};
    int count = 0;
    if (TermViewKeyboardFd() >= 0) fds[count++] = {TermViewKeyboardFd(), POLLIN, 0};
    count += MonitorPollFds(fds + count);
    int ready = poll(fds, nfds_t(count), TestClockInstalled() ? 0 : MillisecondsToNextTick());
    if (ready == 0 && TestClockInstalled()) PlainDelay(MillisecondsToNextTick());
    if (ready < 0) return;
    if (TermViewActive()) TakeViewKeys(0);
    TakeMonitorKeys(true);
    MonitorDraw(true);
}

// Tells the sysop on standard error (unless it is the caller's line) why
// the terminal named in KivaLocal shows nothing.
void ReportUnusableTerminal(const std::string& path) {
    if (IsCallerLine(STDERR_FILENO)) return;
    std::string note = "Local console: " + path + " cannot show the screen; running without it.\n";
    ssize_t ignored = write(STDERR_FILENO, note.data(), note.size());
    (void)ignored;
}

// The terminal the sysop watches, if there is one that is not the caller's line.
int OpenSysopTerminal() {
    std::string local = GetEnv("KivaLocal");
    if (local == "none") return -1;
    std::string path = local.empty() ? "/dev/tty" : local;
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A controlling terminal with modem lines is a serial line: on a BBS
    // started from getty it is the caller's line, which the door finds only
    // later (from the drop file). Only a terminal named in KivaLocal is
    // taken as the sysop's then.
    int modemLines = 0;
    bool serial = fd >= 0 && local.empty() && ioctl(fd, TIOCMGET, &modemLines) == 0;
    if (fd >= 0 && isatty(fd) && !serial && !IsCallerLine(fd)) return fd;
    if (fd >= 0) close(fd);
    // Without a controlling terminal there is simply no view; a terminal
    // named on purpose that cannot be used deserves a word.
    if (!local.empty()) ReportUnusableTerminal(path);
    return -1;
}

// Draws the screen on the sysop's terminal fd, or says why it cannot.
void StartTerminalView(int fd) {
    if (fd >= 0 && !TermViewStart(fd)) {
        std::string local = GetEnv("KivaLocal");
        ReportUnusableTerminal(local.empty() ? "/dev/tty" : local);  // e.g. an unknown TERM
    }
}

}  // namespace

uint8_t* ScreenCell(int column, int row) {
    if (column < 1) column = 1;
    if (column > ScreenColumns) column = ScreenColumns;
    if (row < 1) row = 1;
    if (row > ScreenRows) row = ScreenRows;
    return Cell(column, row);
}

void ConWindow(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || y1 < 1 || x2 > ScreenColumns || y2 > ScreenRows || x1 > x2 || y1 > y2) return;
    Session.WindowLeft = static_cast<uint8_t>(x1);
    Session.WindowTop = static_cast<uint8_t>(y1);
    Session.WindowRight = static_cast<uint8_t>(x2);
    Session.WindowBottom = static_cast<uint8_t>(y2);
    if (Session.CursorX < x1 || Session.CursorX > x2 || Session.CursorY < y1 ||
        Session.CursorY > y2) {
        Session.CursorX = static_cast<uint8_t>(x1);
        Session.CursorY = static_cast<uint8_t>(y1);
    }
}

int CursorColumn() {
    return Session.CursorX - Session.WindowLeft + 1;
}
int CursorRow() {
    return Session.CursorY - Session.WindowTop + 1;
}

void ConGotoXY(int column, int row) {
    if (column < 1 || row < 1) return;
    int x = Session.WindowLeft + column - 1, y = Session.WindowTop + row - 1;
    if (x > Session.WindowRight || y > Session.WindowBottom) return;
    Session.CursorX = static_cast<uint8_t>(x);
    Session.CursorY = static_cast<uint8_t>(y);
}

void ConWriteChar(uint8_t c) {
    if (Session.ConLocalOnly && Headless()) Mirror(c);
    switch (c) {
        case 7:
            TermViewBell();
            MonitorBell();
            return;
        case 8:
            if (Session.CursorX > Session.WindowLeft) --Session.CursorX;
            return;
        case '\r':
            Session.CursorX = Session.WindowLeft;
            return;
        case '\n':
            LineFeed();
            return;
        default: {
            uint8_t* cell = Cell(Session.CursorX, Session.CursorY);
            cell[0] = c;
            cell[1] = Session.LocalAttr;
            // As on the PC console: past the window's last column the cursor
            // is at once on the next row, which may scroll the window.
            if (Session.CursorX < Session.WindowRight) {
                ++Session.CursorX;
            } else {
                Session.CursorX = Session.WindowLeft;
                LineFeed();
            }
        }
    }
}

void ConWrite(std::string_view text) {
    for (char c : text) ConWriteChar(static_cast<uint8_t>(c));
}

void ConWriteLine(std::string_view text) {
    ConWrite(text);
    ConWrite("\r\n");
}

void ConClrScr() {
    for (int row = Session.WindowTop; row <= Session.WindowBottom; ++row)
        Blank(row, Session.WindowLeft, Session.WindowRight);
    Session.CursorX = Session.WindowLeft;
    Session.CursorY = Session.WindowTop;
}

void ConClrEol() {
    Blank(Session.CursorY, Session.CursorX, Session.WindowRight);
}

void ConInsLine() {
    for (int row = Session.WindowBottom; row > Session.CursorY; --row) CopyRow(row - 1, row);
    Blank(Session.CursorY, Session.WindowLeft, Session.WindowRight);
}

void ConDelLine() {
    ScrollUp(Session.CursorY);
}

bool ConKeyPressed() {
    if (TermViewActive()) {
        TermViewDrawThrottled();
        if (Line.ConKeyCount == 0) TakeViewKeys(0);
    }
    if (MonitorListening()) {
        MonitorDraw(false);
        if (Line.ConKeyCount == 0) TakeMonitorKeys(false);
    }
    return Line.ConKeyCount > 0;
}

bool ConServeSysopInLineWait() {
    if (TermViewActive()) {
        TermViewDrawThrottled();
        TakeViewKeys(0);
    }
    TakeMonitorKeys(true);
    MonitorDraw(false);
    uint8_t scan = TakeEndingKey();
    if (scan == 0) return false;
    Session.PendingHotKey = scan;
    Session.SysopEndsSession = true;
    return true;
}

void ConLineKnown() {
    if (waitingTerminal >= 0) {
        int fd = waitingTerminal;
        waitingTerminal = -1;
        if (IsCallerLine(fd)) {
            close(fd);
            SysopNote(ViewOnCallersLineNote);
        } else {
            StartTerminalView(fd);
        }
    }
    if (TermViewActive() && IsCallerLine(TermViewKeyboardFd())) ConEndView();
}

void ConTakeTypedKeys() {
    if (TermViewActive()) TakeViewKeys(0);
    TakeMonitorKeys(true);
}

uint8_t ConReadKey() {
    if (Line.ConKeyCount == 0 && MonitorAttached()) {
        TermViewDraw();
        MonitorDraw(true);
        while (Line.ConKeyCount == 0 && (TermViewKeyboardFd() >= 0 || MonitorAttached()) &&
               !HangupSignalled() && !TerminateRequested())
            WaitForSysopKey();
    } else if (Line.ConKeyCount == 0 && TermViewActive()) {
        TermViewDraw();
        // A signal ends the wait (poll returns), and SIGTERM or SIGHUP ends it for good.
        while (Line.ConKeyCount == 0 && TermViewKeyboardFd() >= 0 && !HangupSignalled() &&
               !TerminateRequested())
            TakeViewKeys(-1);
    }
    // Without a keyboard (headless, or the terminal gone) nothing will ever
    // come: a read then gives NUL instead of waiting for ever; so it does
    // once the door is asked to end.
    if (Line.ConKeyCount == 0) return 0;
    uint8_t key = Line.ConKeys[0];
    Line.ConShift = Line.ConKeyShifts[0];
    --Line.ConKeyCount;
    std::memmove(Line.ConKeys, Line.ConKeys + 1, Line.ConKeyCount);
    std::memmove(Line.ConKeyShifts, Line.ConKeyShifts + 1, Line.ConKeyCount);
    return key;
}

std::string ConReadLine(size_t maxLength) {
    std::string line;
    for (;;) {
        uint8_t c = ConReadKey();
        if (c == 0) {
            // A NUL with nothing after it is no key: no keyboard, or the
            // door is asked to end. Else it begins an extended key.
            if (Line.ConKeyCount == 0) break;
            ConReadKey();
            continue;
        }
        if (c == '\r') break;
        if (c == 8) {
            if (!line.empty()) {
                line.pop_back();
                ConWrite("\b \b");
            }
            continue;
        }
        if (c < 32 || line.size() >= maxLength) continue;
        line += char(c);
        ConWriteChar(c);
    }
    ConWrite("\r\n");
    return line;
}

uint8_t ConShiftFlags() {
    return Line.ConShift;
}

int ConKeyboardFd() {
    return TermViewKeyboardFd();
}

void ConPushTestKeys(std::string_view keys, uint8_t shiftFlags) {
    QueueKeys(keys, shiftFlags);
}

void ConUseTestKeyboard(bool on) {
    testKeyboard = on;
}

void ConDelay(int milliseconds) {
    TermViewDraw();
    MonitorDraw(true);
    PlainDelay(milliseconds);
}

void ConNoSound() {}

bool ConScreenWatched() {
    return !Headless();
}

bool ConSysopCanType() {
    return TermViewKeyboardFd() >= 0 || MonitorListening() || testKeyboard;
}

void ConSetLocalOnly(bool localOnly) {
    if (!localOnly) FlushMirror();
    Session.ConLocalOnly = localOnly;
}

void ConStartView() {
    if (viewStarted) return;
    viewStarted = true;
    int fd = OpenSysopTerminal();
    // Without KivaLine only the drop file, not read yet, names the caller's
    // line, and a host may run the door on a terminal that is both its
    // controlling terminal and that line: nothing is drawn on it before
    // the line is known.
    if (fd >= 0 && GetEnv("KivaLocal").empty() && GetEnv("KivaLine").empty()) {
        waitingTerminal = fd;
        return;
    }
    StartTerminalView(fd);
}

void ConRefresh() {
    TermViewDraw();
    MonitorDraw(true);
}

void ConLendTerminal() {
    TermViewSuspend();
}

void ConTakeTerminalBack() {
    TermViewResume();
    MonitorDraw(true);
}

void ConEndView() {
    if (!viewStarted) return;
    viewStarted = false;
    if (waitingTerminal >= 0) close(waitingTerminal);
    waitingTerminal = -1;
    FlushMirror();
    TermViewEnd();
    MonitorDraw(true);  // the last screen, as the terminal view leaves it
    MonitorClose();
}

}  // namespace door
