// The terminal view over ncursesw. It keeps a copy of the last frame drawn
// and sends only the cells that changed; it maps the PC's 16 colours and
// blink onto what the terminal has, and code page 437 onto Unicode glyphs.
// Keys are read straight from the descriptor and decoded by the key decoder.
// ncurses and the descriptor are process-wide resources: this file holds
// their state and gives it back in TermViewEnd, at exit, and on a crash.
#include "door/line/terminal_view.h"

#include "door/platform/ticks.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/line/cp437.h"

namespace door {

namespace {

constexpr int ScreenBytes = ScreenColumns * ScreenRows * 2;
// The key poll redraws at most this often, so output runs at full speed.
constexpr uint64_t DrawIntervalUs = 25000;
// How long the rest of an escape sequence may take to follow its ESC.
constexpr int EscapeWaitMs = 25;
// Unconsumed input kept at most (a sequence never needs more).
constexpr size_t MaxPending = 64;
// The key poll looks at the terminal at most this often: the output pass
// polls for every piece of text, and a key a millisecond late is not.
constexpr uint64_t ReadIntervalUs = 1000;

enum class ColourMode { None, Eight, Sixteen };

struct ViewState {
    bool Active = false;
    bool Suspended = false;  // lent to another program
    int Fd = -1;
    bool KeyboardGone = false;
    FILE* File = nullptr;
    SCREEN* Screen = nullptr;
    ColourMode Colours = ColourMode::None;
    termios Saved{};
    std::string SavedLocale;
    uint8_t Frame[ScreenBytes]{};
    int FrameX = 0, FrameY = 0;
    bool FrameValid = false;
    int Rows = 0, Columns = 0;
    uint64_t LastDrawUs = 0;
    uint64_t LastReadUs = 0;
    std::string Pending;
    bool AtExitRegistered = false;
    std::string Note;
};
ViewState view;

// Crash restore: what the signal handler may use (plain data, set up at start).
int crashFd = -1;
termios crashTermios{};
char crashBytes[256];
size_t crashLength = 0;
constexpr int CrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction previousActions[sizeof CrashSignals / sizeof CrashSignals[0]];

void CrashHandler(int sig) {
    // Only async-signal-safe calls: the terminal modes back, then the
    // sequences that leave the alternate screen and reset attributes.
    if (crashFd >= 0) {
        tcsetattr(crashFd, TCSANOW, &crashTermios);
        size_t done = 0;
        while (done < crashLength) {
            ssize_t n = write(crashFd, crashBytes + done, crashLength - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }
    // The handler was installed with SA_RESETHAND: the default action now ends the program.
    raise(sig);
}

void AppendCapability(std::string& out, const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    if (s != nullptr && s != reinterpret_cast<char*>(-1)) out += s;
}

void InstallCrashRestore() {
    std::string bytes;
    AppendCapability(bytes, "rmcup");
    AppendCapability(bytes, "sgr0");
    AppendCapability(bytes, "cnorm");
    bytes += "\r\n";
    crashLength = std::min(bytes.size(), sizeof crashBytes);
    std::memcpy(crashBytes, bytes.data(), crashLength);
    crashTermios = view.Saved;
    crashFd = view.Fd;
    for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; ++i) {
        struct sigaction action {};
        action.sa_handler = CrashHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(CrashSignals[i], &action, &previousActions[i]);
    }
}

void RemoveCrashRestore() {
    for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; ++i)
        sigaction(CrashSignals[i], &previousActions[i], nullptr);
    crashFd = -1;
}

// Text needs a UTF-8 locale for ncursesw to send the glyphs as UTF-8.
void UseUtf8Locale() {
    const char* current = setlocale(LC_CTYPE, nullptr);
    view.SavedLocale = current ? current : "C";
    if (setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return;
    if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) setlocale(LC_CTYPE, view.SavedLocale.c_str());
}

// Pair numbers: background * 16 (or 8) + (foreground xor 7), so that light
// grey on black, the PC's normal colour, is pair 0, the terminal's default
// once assume_default_colors has made it so.
short PairOf(int fg, int bg) {
    if (view.Colours == ColourMode::Sixteen) return static_cast<short>(bg * 16 + (fg ^ 7));
    return static_cast<short>(bg * 8 + ((fg & 7) ^ 7));
}

short CursesColour(int pc) {
    short c = PcAnsiColour[pc & 7];
    if ((pc & 8) && view.Colours == ColourMode::Sixteen) c = static_cast<short>(c + 8);
    return c;
}

void SetUpColours() {
    view.Colours = ColourMode::None;
    if (!has_colors() || start_color() != OK) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
        view.Colours = ColourMode::Sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        view.Colours = ColourMode::Eight;
    } else {
        return;
    }
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    int foregrounds = view.Colours == ColourMode::Sixteen ? 16 : 8;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < foregrounds; ++fg) {
            short pair = PairOf(fg, bg);
            if (pair != 0) init_pair(pair, CursesColour(fg), CursesColour(bg));
        }
}

void CellToCurses(uint8_t ch, uint8_t attr, cchar_t* out) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    attr_t a = A_NORMAL;
    short pair = 0;
    if (attr & 0x80) a |= A_BLINK;
    if (view.Colours == ColourMode::None) {
        if (fg & 8) a |= A_BOLD;
        if (bg != 0) a |= A_REVERSE;
    } else {
        if ((fg & 8) && view.Colours == ColourMode::Eight) a |= A_BOLD;
        pair = PairOf(fg, bg);
    }
    wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(ch)), L'\0'};
    setcchar(out, text, a, pair, nullptr);
}

// Follows a change of the terminal's size: ncurses learns it, and the whole
// screen is drawn again.
void CheckSize() {
    winsize ws{};
    if (ioctl(view.Fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row == view.Rows && ws.ws_col == view.Columns) return;
    if (view.Rows != 0) {
        resizeterm(ws.ws_row, ws.ws_col);
        clearok(curscr, TRUE);
        view.FrameValid = false;
    }
    view.Rows = ws.ws_row;
    view.Columns = ws.ws_col;
}

void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// True when a cell shows nothing: a blank on black.
bool EmptyCell(const uint8_t* cell) {
    bool blank = cell[0] == 0 || cell[0] == ' ' || cell[0] == 0xFF;
    return blank && (cell[1] & 0x70) == 0;
}

// The last screen as text with colours, without the empty rows at its end
// and the empty cells at the end of each row.
std::string FinalScreenText() {
    int rows = ScreenRows;
    while (rows > 0) {
        const uint8_t* cells = Session.Screen + (rows - 1) * ScreenColumns * 2;
        bool empty = true;
        for (int col = 0; col < ScreenColumns && empty; ++col) empty = EmptyCell(cells + col * 2);
        if (!empty) break;
        --rows;
    }
    std::string out;
    for (int row = 0; row < rows; ++row) {
        const uint8_t* cells = Session.Screen + row * ScreenColumns * 2;
        int last = ScreenColumns - 1;
        while (last >= 0 && EmptyCell(cells + last * 2)) --last;
        int current = -1;
        for (int col = 0; col <= last; ++col) {
            uint8_t ch = cells[col * 2], attr = cells[col * 2 + 1];
            if (attr != current) {
                current = attr;
                out += "\x1b[0";
                if (attr & 0x08) out += ";1";
                if (attr & 0x80) out += ";5";
                out += ";3" + std::to_string(PcAnsiColour[attr & 7]);
                out += ";4" + std::to_string(PcAnsiColour[(attr >> 4) & 7]) + "m";
            }
            AppendCp437AsUtf8(out, ch);
        }
        out += "\x1b[0m\r\n";
    }
    return out;
}

void EndAtExit() {
    TermViewEnd();
}

// Takes what the terminal has sent, without blocking.
void ReadAvailable(int waitMs) {
    if (view.KeyboardGone) return;
    pollfd p{view.Fd, POLLIN, 0};
    int ready = poll(&p, 1, waitMs);
    if (ready <= 0) return;
    if (!(p.revents & POLLIN)) {
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) view.KeyboardGone = true;
        return;
    }
    char buffer[256];
    ssize_t n = read(view.Fd, buffer, sizeof buffer);
    if (n > 0) {
        view.Pending.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        view.KeyboardGone = true;  // the terminal was closed or hung up
    }
}

void Decode(std::vector<DecodedKey>& keys, bool more) {
    while (!view.Pending.empty()) {
        DecodedKey key = DecodeTerminalKey(view.Pending, more);
        if (key.Consumed == 0) break;
        view.Pending.erase(0, key.Consumed);
        if (!key.Keys.empty()) keys.push_back(std::move(key));
    }
    // Input that can never decode (it cannot: sequences are capped) is not kept.
    if (view.Pending.size() > MaxPending) view.Pending.clear();
}

}  // namespace

bool TermViewStart(int fd) {
    if (view.Active) {
        close(fd);
        return true;
    }
    termios saved{};
    const char* term = std::getenv("TERM");
    if (fd < 0 || term == nullptr || *term == '\0' || tcgetattr(fd, &saved) != 0) {
        if (fd >= 0) close(fd);
        return false;
    }
    FILE* file = fdopen(fd, "r+");
    if (file == nullptr) {
        close(fd);
        return false;
    }
    UseUtf8Locale();
    // ncurses takes SIGINT and SIGTERM for itself when they are at their
    // defaults, and exits from its handler; the door must end in order
    // instead (its line layer handles SIGTERM), so they are put back.
    constexpr int Kept[] = {SIGINT, SIGTERM};
    struct sigaction keptActions[2];
    for (int i = 0; i < 2; ++i) sigaction(Kept[i], nullptr, &keptActions[i]);
    SCREEN* screen = newterm(term, file, file);
    for (int i = 0; i < 2; ++i) sigaction(Kept[i], &keptActions[i], nullptr);
    if (screen == nullptr) {
        std::fclose(file);
        setlocale(LC_CTYPE, view.SavedLocale.c_str());
        return false;
    }
    set_term(screen);
    view.Active = true;
    view.Fd = fd;
    view.File = file;
    view.Screen = screen;
    view.Saved = saved;
    view.KeyboardGone = false;
    view.Pending.clear();
    view.FrameValid = false;
    view.Rows = view.Columns = 0;

    raw();  // Ctrl-C and Ctrl-Break are keys, not signals that stop the door
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    curs_set(1);
    SetUpColours();
    InstallCrashRestore();
    if (!view.AtExitRegistered) {
        std::atexit(EndAtExit);
        view.AtExitRegistered = true;
    }
    werase(stdscr);
    clearok(curscr, TRUE);
    TermViewDraw();
    return true;
}

bool TermViewActive() {
    return view.Active;
}

void TermViewDraw() {
    if (!view.Active || view.Suspended) return;
    CheckSize();
    bool changed = false;
    for (int row = 0; row < ScreenRows; ++row) {
        for (int col = 0; col < ScreenColumns; ++col) {
            int i = (row * ScreenColumns + col) * 2;
            uint8_t ch = Session.Screen[i], attr = Session.Screen[i + 1];
            if (view.FrameValid && view.Frame[i] == ch && view.Frame[i + 1] == attr) continue;
            cchar_t cell;
            CellToCurses(ch, attr, &cell);
            mvwadd_wch(stdscr, row, col, &cell);
            view.Frame[i] = ch;
            view.Frame[i + 1] = attr;
            changed = true;
        }
    }
    // The note is drawn with every whole frame (at start and after a resize).
    if (!view.FrameValid && !view.Note.empty() && view.Rows > ScreenRows) {
        wattrset(stdscr, A_NORMAL);
        mvwaddnstr(stdscr, ScreenRows, 0, view.Note.c_str(), std::min(view.Columns, ScreenColumns));
    }
    if (changed || !view.FrameValid || view.FrameX != Session.CursorX ||
        view.FrameY != Session.CursorY) {
        wmove(stdscr, Session.CursorY - 1, Session.CursorX - 1);
        wrefresh(stdscr);
        view.FrameX = Session.CursorX;
        view.FrameY = Session.CursorY;
    }
    view.FrameValid = true;
    view.LastDrawUs = MonotonicMicroseconds();
}

void TermViewDrawThrottled() {
    if (!view.Active || view.Suspended) return;
    if (MonotonicMicroseconds() - view.LastDrawUs < DrawIntervalUs) return;
    TermViewDraw();
}

void TermViewSetNote(const std::string& note) {
    view.Note = note;
    view.FrameValid = false;
}

void TermViewBell() {
    if (view.Active && !view.Suspended) beep();
}

std::vector<DecodedKey> TermViewReadKeys(int waitMs) {
    std::vector<DecodedKey> keys;
    if (!view.Active || view.Suspended) return keys;
    if (waitMs == 0 && view.Pending.empty()) {
        uint64_t now = MonotonicMicroseconds();
        if (now - view.LastReadUs < ReadIntervalUs) return keys;
        view.LastReadUs = now;
    }
    for (;;) {
        ReadAvailable(view.Pending.empty() ? waitMs : 0);
        Decode(keys, true);
        if (!view.Pending.empty()) {
            // The start of a sequence: give the rest a moment to arrive,
            // then take what is there as it stands (a lone ESC is Escape).
            ReadAvailable(EscapeWaitMs);
            Decode(keys, true);
            Decode(keys, false);
        }
        if (!keys.empty() || waitMs >= 0 || view.KeyboardGone) return keys;
    }
}

int TermViewKeyboardFd() {
    return view.Active && !view.Suspended && !view.KeyboardGone ? view.Fd : -1;
}

void TermViewSuspend() {
    if (!view.Active || view.Suspended) return;
    TermViewDraw();
    endwin();
    tcsetattr(view.Fd, TCSADRAIN, &view.Saved);
    view.Suspended = true;
}

void TermViewResume() {
    if (!view.Active || !view.Suspended) return;
    view.Suspended = false;
    reset_prog_mode();
    // The frame the view last sent is on the screen no more.
    clearok(curscr, TRUE);
    view.FrameValid = false;
    TermViewDraw();
}

void TermViewEnd() {
    if (!view.Active) return;
    view.Suspended = false;
    TermViewDraw();
    endwin();
    // Leaving curses takes the door's screen away (the alternate screen is
    // left, or the bottom row is cleared): write it out once more as text,
    // so that it stays readable above the shell's prompt.
    WriteAll(view.Fd, FinalScreenText());
    tcsetattr(view.Fd, TCSADRAIN, &view.Saved);
    RemoveCrashRestore();
    delscreen(view.Screen);
    std::fclose(view.File);  // closes the descriptor
    setlocale(LC_CTYPE, view.SavedLocale.c_str());
    view.Active = false;
    view.Fd = -1;
    view.File = nullptr;
    view.Screen = nullptr;
    view.Pending.clear();
}

}  // namespace door
