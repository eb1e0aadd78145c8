// The door's life: the program's entry (Run), taking the caller from the
// BBS (Start), ending the door (Exit, Fail), the BBS's log (Log) and the
// door's own waiting (Delay).
//
// How a door ends. The kit ends the door by itself when the caller hangs
// up (the carrier is lost, SIGHUP) or the BBS asks it to (SIGTERM), when the
// caller's time runs out, when the caller has typed nothing for four
// minutes, and when the sysop ends the session at the local keyboard (Alt+H
// in a local session, Alt+L, Alt+Q, or Down for the last minute). Each of
// these is noticed inside a kit function that writes to the caller, reads
// or waits for a key, or waits at all; such a function says "May end the
// door" below. It then does not return: the stack unwinds (destructors run)
// up to Run, which hands the caller back to the BBS in order (status line
// off, what was sent drained, the drop file written back, the line's
// activity file removed) and returns the exit code, 0 for every end the kit
// chooses. Exit and Fail end the door the same way. The unwinding is a C++
// exception of the kit's own type: it derives from no standard exception,
// so `catch (const std::exception&)` lets it pass, but a `catch (...)` in
// the door's code must rethrow it; a destructor must not write to the
// caller or wait.
#pragma once

#include <functional>
#include <string_view>

namespace kiva {

// The door's body: it gets main's arguments, less those Run takes (below),
// and returns the exit code.
using Body = std::function<int(int argc, char** argv)>;

// The program's entry; main returns what it returns:
//     int main(int argc, char** argv) { return kiva::Run(argc, argv, MyDoor); }
// Runs the body, which calls Start before it talks to the caller, then hands
// the caller back to the BBS however the body ended. Returns the process's
// exit code (0 to 255): what the body returned, Exit's code, a failure's
// number, or 0 when the kit ended the door (see "How a door ends" above).
// An exception that escapes the body ends it as a run-time failure:
// std::bad_alloc as 203, any other as 255; the log line gives its what()
// ("Runtime error 255 at 0000:0000 within door, back to the BBS:
// what it said"). Each Run starts with a fresh door, so a test program may
// run one door after another (never two at once).
//
// The command line. "-D PATH" as the first arguments names the drop file
// (as NameDropFile does) and is taken out: the body gets the program's name
// and what followed. A "-D" without a path ends the door before the body
// runs ("■ -D names no drop file" on the sysop's screen, exit code 0).
// "--help" or "-h" as the first argument runs no door: Run writes the help
// to standard output (the door's own text, or a usage line made of the
// program's name, then the kit's lines about -D) and returns 0 (1 when it
// cannot be written).
int Run(int argc, char** argv, const Body& body, std::string_view help = {});

// Names the drop file, of any kind (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF,
// told by its name and else by its contents), as a door's "-D PATH" on its
// command line does; call it before Start. Called before Run it is kept for
// Run's door, and a -D on the command line wins over it. An empty path
// names none.
void NameDropFile(std::string_view path);

// Takes the caller from the BBS that started the door: the drop file
// NameDropFile named; else from the environment: DOOR32 names a DOOR32.SYS,
// DOORSYS a DOOR.SYS; else a CONFIG.RA in the current directory or in the
// directory RA names marks an RA host (EXITINFO.BBS, or the DORINFO file
// that DORINFO names); else DORNODE marks a host that writes only a DORINFO
// file. Then reads the BBS's configuration and
// language, opens the caller's line (KivaLine, or what the drop file
// names), installs the sysop's status line, hot keys and the clock, and
// clears both screens. Before Start, text reaches the sysop's screen only
// and keys come from the local keyboard only; a second Start does nothing.
// May end the door, with a message on the sysop's screen and exit code 0:
// when no BBS is found, a drop file is missing or bad, the line cannot be
// opened, or a local session has no one to type into it (no local view,
// no monitor); a file of the BBS's that cannot be read is a run-time
// failure.
void Start();

// Ends the door with the exit code (0 to 255): the caller is handed back
// to the BBS in order and Run returns the code. Never returns.
[[noreturn]] void Exit(int code);

// The kit's run-time failure numbers (DOS's): the exit code and the number
// the log line and the sysop's report give.
constexpr int ErrFileNotFound = 2;
constexpr int ErrPathNotFound = 3;
constexpr int ErrTooManyFiles = 4;
constexpr int ErrAccessDenied = 5;
constexpr int ErrReadPastEnd = 100;
constexpr int ErrWriteFailure = 101;
constexpr int ErrFileNotOpen = 103;
constexpr int ErrBadNumber = 106;
constexpr int ErrRange = 201;

// Ends the door by a run-time failure: the BBS's log gets "Runtime error N
// at SSSS:OOOO within door, back to the BBS." (the place is the caller of
// Fail), the sysop's screen "Runtime error N at SSSS:OOOO.", the caller is
// handed back, and Run returns the number (its low 8 bits). Never returns.
[[noreturn]] void Fail(int number);

// Adds a line to the BBS's log (CONFIG.RA's log file; for a host without
// CONFIG.RA the file KivaLog names, else KIVA.LOG in the current directory
// for a DOOR.SYS or DOOR32.SYS host, and beside the program for a DORINFO
// one, in the current directory when the program's cannot be written),
// stamped as the BBS stamps its own: "> 21-Dec 16:20:05 RA01 " and the text
// (code page 437, at most 255 characters as written). One call is one line:
// a byte below 0x20, and DEL, is written in caret form ("^[" for ESC, "^M"
// for CR, "^?" for DEL, as `cat -v` shows them), so no text can act on the
// terminal of a sysop who reads the log or start a line of its own. A log
// that cannot be written is named once on the sysop's side, with the reason,
// and passed over; the door goes on.
void Log(std::string_view line);

// A line for the sysop's side only, never the caller's: the local screen
// (and standard error when no one watches it), and the BBS's log once
// Start has found it. For what the sysop must fix ("X looked for as ...").
void SysopNote(std::string_view line);

// Asks, before Start, that the door keep the history of callers
// (LASTCALL.BBS, RA's 118-byte records, in the current directory) for a host
// that keeps none (DOOR.SYS, DOOR32.SYS): the caller's record is added when
// they leave the door. A door that does not ask keeps none; the sysop's
// KivaHistory overrides either way (on, alias: kept; off, or a BBS's own
// record named: not kept). The bulletin asks.
void KeepHistory();

// True when the door keeps the history of callers (LASTCALL.BBS) itself:
// it asked (KeepHistory) and the host keeps none, or KivaHistory says so;
// false when the BBS keeps it or no one asked. Known after Start.
bool DoorKeepsHistory();

// The kit's own words to the caller about the session: "WARNING -- Time
// remaining: 3 minutes!" at 3, 2 and 1 minutes left (TimeLeft), the time-out
// text when the time is up (TimeUp; the door then ends), the inactivity
// warning after three minutes without a key (Inactive) and its time-out
// text at four (InactivityTimeOut; the door then ends). By default the kit
// writes each where the cursor is.
enum class Notice { TimeLeft, TimeUp, Inactive, InactivityTimeOut };

// The door takes these over: the handler gets what happened and the
// minutes (left, for TimeLeft and TimeUp; without a key, for the other
// two), and the kit writes nothing of its own. It runs inside whatever call
// of the kit noticed the minute, so it may write (a status bar of the
// door's own) but must not wait for keys; after TimeUp and
// InactivityTimeOut the door ends when it returns. An empty handler gives
// the notices back to the kit. Lasts for Run's door; may be called before
// or after Start.
using NoticeHandler = std::function<void(Notice what, int minutes)>;
void HandleNotices(NoticeHandler handler);

// The kit writes its notices on the caller's last row (row 23 while the
// sysop's status line is shown, else 25) instead of where the cursor is,
// and gives the row back two seconds later (keys typed meanwhile wait),
// the cursor and the colour where they were; the time-out texts stay, as
// the door ends. Off again with false. Lasts for Run's door.
void NoticesOnLastRow(bool on);

// Waits about this many milliseconds (in ticks of 55 ms: up to 27 ms is no
// wait) while the session goes on: the clock runs, the sysop's keys are
// served, keys typed meanwhile wait to be read. Before Start, a plain wait.
// May end the door.
void Delay(int milliseconds);

}  // namespace kiva
