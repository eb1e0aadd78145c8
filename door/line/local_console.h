// The sysop's local console: the 80 x 25 screen memory (the one truth that
// the console stream, windows, status line, snapshot and chat all read and
// write), the current window and cursor, and the sysop's keyboard. A view
// shows the screen memory in the sysop's terminal (ncursesw) or keeps it
// headless. Positions are column, row from 1, relative to the window unless
// a name says otherwise; the attribute is Session.LocalAttr.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

// Cell (column, row), absolute, counted from 1: character, then attribute.
uint8_t* ScreenCell(int column, int row);

// The window later positions, clears and scrolls stay inside (absolute).
// A window that does not fit the screen is ignored. The cursor stays where
// it is when it lies inside the new window, else it goes to its home.
void ConWindow(int x1, int y1, int x2, int y2);
// Cursor column and row within the window.
int CursorColumn();
int CursorRow();
// Moves the cursor inside the window; a position outside it is ignored.
void ConGotoXY(int column, int row);

// The console stream: a byte at the cursor in the current attribute. BEL
// rings, BS moves left, CR goes to column 1, LF goes down; the window
// scrolls up at its bottom line; after the window's last column the cursor
// wraps to the next row at once.
void ConWriteChar(uint8_t c);
void ConWrite(std::string_view text);
void ConWriteLine(std::string_view text);  // the text, then CR LF

void ConClrScr();  // blanks in the current attribute; cursor home
void ConClrEol();
void ConInsLine();  // at the cursor row, inside the window
void ConDelLine();

// The sysop's keyboard. An extended key reads as NUL, then its PC scan code.
// ConReadKey waits for a key in the terminal view; with no keyboard at all
// (headless, or the terminal gone) it returns NUL at once.
bool ConKeyPressed();
uint8_t ConReadKey();
// Keyboard shift flags as held for the key read last: bit 0 right Shift,
// bit 1 left Shift.
uint8_t ConShiftFlags();
// Takes what the sysop has typed into the key queue without waiting. A wait
// that polls the keyboard calls it when keys arrive, so that keys nobody is
// reading yet cannot keep waking that wait.
void ConTakeTypedKeys();
// The descriptor the keyboard's bytes arrive on, or -1 (for poll()).
int ConKeyboardFd();
// Serves the sysop while the door waits for the caller's line to take
// output: both views are drawn (as often as the key poll draws them) and
// what the sysop typed joins the key queue, so that a caller who reads
// nothing never freezes the sysop's screens and keyboards. A hot key that
// ends the session (Session.HotKeyEndsSession, its slot filled), typed while
// none is under way, is taken out of the queue instead and left in
// Session.PendingHotKey for the key poll, and the session is ending from
// then on; true when that happened now, and the wait is to end.
bool ConServeSysopInLineWait();
// The console's own line input: keys from the sysop's keyboard only, echoed
// at the cursor, BS rubbing out, up to maxLength characters, until Enter
// (echoed as a line end). Extended and other control keys are ignored.
// Without a keyboard (headless, or the terminal gone), or once SIGTERM or
// SIGHUP has come, the line ends at once with what was typed.
std::string ConReadLine(size_t maxLength = 255);

// Test seam: keys the sysop "typed" (read by ConKeyPressed/ConReadKey as if
// they came from the terminal view's keyboard, in any view), with the shift
// flags ConShiftFlags reports once they are read.
void ConPushTestKeys(std::string_view keys, uint8_t shiftFlags = 0);
// Test seam: the test is the sysop's keyboard (with ConPushTestKeys), so a
// local session without a view is one someone can type into.
void ConUseTestKeyboard(bool on);

// A plain timed wait, and the speaker (the terminal has none to silence).
void ConDelay(int milliseconds);
void ConNoSound();

// True when a sysop's terminal shows the screen; false when headless, where
// nobody reads the local screen or types on a local keyboard.
bool ConScreenWatched();
// True when the sysop's keys can come: the terminal view has its keyboard,
// a monitor can attach, or a test types them (ConUseTestKeyboard).
bool ConSysopCanType();

// Text meant for the local console only (before the door's text device is
// installed, or after it is removed) is copied to standard error in UTF-8
// when the view is headless and standard error is not the caller's line.
void ConSetLocalOnly(bool localOnly);

// Starts the view: the terminal view when there is a terminal that is not
// the caller's line (KivaLocal names one; "none" forces headless), else
// headless. The descriptors KivaLine names for the caller (stdio, fd:N) are
// never used as the view. Without KivaLocal and KivaLine the controlling
// terminal waits, headless, for ConLineKnown. Runs at program start; a
// second call does nothing until ConEndView has run (tests start and end
// it repeatedly).
void ConStartView();
// Called once the caller's line is known (open, or none in a local
// session): the controlling terminal that waits becomes the view unless it
// is the caller's line (then the door runs headless, and the sysop's note
// and the log say so once); a view that turns out to be on the caller's
// line (the same terminal device) is ended, and the door goes on headless.
void ConLineKnown();
// Draws the cells that changed since the last frame. The key poll
// (ConKeyPressed) also draws, at most every 25 ms; ConReadKey and ConDelay
// draw before they wait.
void ConRefresh();
// Lends the sysop's terminal to another program (an external chat): the
// door's screen is left and the terminal has the modes the door found it
// in. ConTakeTerminalBack takes it back and draws the whole screen again.
void ConLendTerminal();
void ConTakeTerminalBack();
// Gives the terminal back, leaving the door's last screen readable (also
// at exit and after a crash signal); does nothing when no view is started.
void ConEndView();

}  // namespace door
