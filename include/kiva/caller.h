// The caller as the BBS handed them over, and the two things a door may
// change: the minutes left and the security level. An RA host takes both
// back from EXITINFO.BBS when the door ends; a DOOR32.SYS or DORINFO host
// reads nothing back, so there they last as long as the door. Texts are
// code page 437 bytes, as the drop file holds them (a name of at most 35
// characters, a location of at most 25). Before Start every text is empty
// and every number 0. Telling a fact never ends the door; a change may
// (see each).
#pragma once

#include <string>

namespace kiva {

// The caller's terminal as the drop file says: plain text, ANSI, or AVATAR
// (which the kit also drives with ANSI where AVATAR has no code).
enum class Terminal { Plain, Ansi, Avatar };

std::string CallerName();      // the caller's name (DOOR32.SYS: the real name, else the alias)
std::string CallerAlias();     // the handle, "" when the BBS gives none
std::string CallerLocation();  // where the caller calls from, "" when the BBS gives none
int CallerSecurity();          // the security level, 0 to 65535
int MinutesLeft();             // the minutes the caller has left, charged as they pass
Terminal CallerTerminal();
int Node();           // the BBS's line (node) number, 1 to 255
bool LocalSession();  // the caller sits at the BBS's own keyboard: there is no line
int ScreenLength();   // the rows a page of the caller's screen holds, as the drop file says (0: not said)

// The characters the caller's terminal draws: code page 437 as a PC does,
// or UTF-8 (KivaCharset), in which the kit sends each code page 437 byte as
// its glyph. A door writes code page 437 either way.
enum class Charset { Cp437, Utf8 };
Charset CallerCharset();

std::string BbsName();    // the BBS's name, "" when the host gives none
std::string SysopName();  // the sysop's name, "" when the host gives none

// Hangs up on the caller and ends the door, as Exit(0) does: what was
// written reaches the caller first (while the line takes it), then the line
// is dropped (a modem's DTR, a socket shut down). In a local session it only
// ends the door. Before Start it ends the door too. Never returns.
[[noreturn]] void HangUp();

// Gives the caller minutes (a negative number takes them), as the sysop's
// Up and Down keys do; the minutes left are held between 0 and 60000.
// Taking the last minute ends the door as a time-out does (the language's
// daily-limit text, exit code 0), so then it does not return. May end the
// door. Before Start it does nothing.
void AddMinutes(int minutes);

// Gives the caller a security level (held between 0 and 65000), as the
// sysop's Alt+S does: with an RA host's LIMITS.RA, the daily time and the
// download limit of that level come with it (the minutes left become the
// level's daily time less the minutes used today). May end the door (a
// LIMITS.RA that cannot be read is a run-time failure). Before Start it
// does nothing.
void SetSecurity(int level);

}  // namespace kiva
