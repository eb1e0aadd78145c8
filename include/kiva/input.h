// Keys from the caller and from the sysop's keyboard, read as one stream:
// single keys with and without waiting, a line of text, a yes-or-no answer.
//
// A key is an int: an ordinary key is its character's code (1 to 255, code
// page 437: a UTF-8 caller's "é" reads as 130); an extended key (cursor
// keys, function keys, Alt with a letter) is Extended(its PC scan code), as
// the Key... constants below. The caller's terminal sends its cursor,
// editing and function keys as escape sequences (ANSI, VT100's ESC O forms,
// VT220's ESC [ n ~, xterm's with Shift, Alt or Ctrl) and editor controls
// (^A, ^C, ^F, ^R, ^V, DEL); the kit reads them as the PC's keys (KeyUp,
// KeyDel, KeyF1, Ctrl+Left, PgDn, PgUp, Ins, Del) as it does for the sysop's
// keyboard, and a sequence that is no key is dropped: none of its bytes
// arrives. Escape alone arrives a tenth of a second after it is pressed. The sysop's F1 to F10 and hot keys (Alt+C, Alt+H, ...)
// act in the kit and never arrive here.
//
// Every function here serves the session while it looks for keys (the
// clock, the sysop's keys, the carrier, the caller's inactivity) and so may
// end the door (see door.h). Before Start only the local keyboard is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kiva {

// An extended key from its PC scan code.
constexpr int Extended(int scanCode) {
    return 0x100 | (scanCode & 0xFF);
}

constexpr int NoKey = -1;
constexpr int KeyBackspace = 8, KeyTab = 9, KeyEnter = 13, KeyEscape = 27;
constexpr int KeyHome = Extended(71), KeyUp = Extended(72), KeyPgUp = Extended(73),
              KeyLeft = Extended(75), KeyRight = Extended(77), KeyEnd = Extended(79),
              KeyDown = Extended(80), KeyPgDn = Extended(81), KeyIns = Extended(82),
              KeyDel = Extended(83);
// F1 to F10 (the caller's; the sysop's act in the kit), F11 and F12.
constexpr int KeyF1 = Extended(59), KeyF2 = Extended(60), KeyF3 = Extended(61),
              KeyF4 = Extended(62), KeyF5 = Extended(63), KeyF6 = Extended(64),
              KeyF7 = Extended(65), KeyF8 = Extended(66), KeyF9 = Extended(67),
              KeyF10 = Extended(68), KeyF11 = Extended(133), KeyF12 = Extended(134);

// Waits for the next key and returns it; the sysop's keys are read first.
// May end the door.
int GetKey();
// The next key if one has arrived, else NoKey, without waiting. May end the door.
int PollKey();
// Whether a key waits to be read; it stays unread. May end the door.
bool KeyWaiting();
// Drops every key that waits. May end the door.
void FlushKeys();

// The longest line ReadLine takes.
constexpr size_t MaxLineLength = 255;

// Reads a line: keys are echoed as they are typed (on both screens, in the
// caller's character set) until Enter, and the line is returned without
// it, the echo ending in a line end. A character is taken while the line
// holds fewer than maxLength (at most MaxLineLength); Backspace and Del
// (what most terminals send for Backspace) take the last one back; other
// control keys and extended keys are passed over. May end the door: a
// caller who hangs up or lets the time run out while typing is handed back.
std::string ReadLine(size_t maxLength = MaxLineLength);

// Reads a line with an editor: it starts as defaultText, the cursor at its
// end, and Enter returns it (echoed as ReadLine's, at most maxLength
// characters, at most MaxLineLength). For a caller whose terminal takes ANSI
// or AVATAR (and at the sysop's keyboard in a local session): Left, Right,
// Home and End move the cursor in the line; Ins switches between inserting
// (at first) and typing over; Backspace takes back the character before the
// cursor (also when the terminal's Backspace key sends DEL), Del (the
// Delete key) the one under it. A plain-text caller edits at the end only:
// Backspace and Del take the last character back. With a mask
// (say '*', for a password) every character is echoed as the mask. The line
// must fit on the cursor's row. May end the door.
std::string EditLine(size_t maxLength = MaxLineLength, std::string_view defaultText = {},
                     char mask = '\0');

// Asks a yes-or-no question: writes the question (with the kit's codes,
// output.h), " [Y/n] " (the default in upper case) and waits for Y, N
// (either case) or Enter, which answers the default; other keys are passed
// over. The answer's letter and a line end are echoed. The letters are the
// first two of the BBS language's more prompt (text 68; "YN= Continue?..."
// gives Y and N, a German language file's "JN=..." J and N). May end the door.
bool AskYesNo(std::string_view question, bool defaultYes = true);

}  // namespace kiva
