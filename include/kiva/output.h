// Writing to the caller and to the sysop's screen at once, and showing the
// BBS's display files.
//
// Text is bytes of code page 437, as on a PC: "\xFE" is the block "■",
// "\xC4" a line "─". A caller whose terminal speaks UTF-8 (KivaCharset)
// gets each byte as its Unicode glyph; the door writes code page 437 all the
// same. ANSI sequences in the text go to every caller as they are and are
// shown on the sysop's screen; colours, moves and clears made with the
// functions below reach each caller in what its terminal takes (ANSI,
// AVATAR, or plain text, which gets no colours).
//
// Text written with Write and WriteLine may carry the kit's codes:
//   `a7:   attribute 7 (colour + 16 * background, + 128 blink; ANSI and AVATAR callers)
//   `f14:  foreground 14      `b1:  background 1      `h: `l:  high, low intensity
//   `g10,5: cursor to column 10, row 5 ("+n", "-n" move from where it is)
//   `x40: `y12:  column 40, row 12      `d196,20:  character 196, 20 times
//   `C:    at the start of a write: the text is centred on its row
//   ``     one backquote
//   ^F and a letter: a field of the caller's record (^FA the name, ^FB the
//   location); ^K and a letter: system information (^KO the minutes left,
//   ^KW the line); ^A waits for Enter; ^W pauses a second; ^G rings the
//   caller's bell.
// Text the caller typed (a name, a one-liner) is written with WriteTyped, so
// that it shows as typed and drives nothing.
//
// Every function here may end the door (door.h, "How a door ends"): output
// serves the session as it goes (the clock, the sysop's keys, the carrier),
// and the codes ^A and ^W wait. Before Start, output reaches the sysop's
// screen only.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kiva {

// The PC's colours, for SetColour and SetBackground (background: 0 to 7).
constexpr int Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6,
              LightGray = 7, DarkGray = 8, LightBlue = 9, LightGreen = 10, LightCyan = 11,
              LightRed = 12, LightMagenta = 13, Yellow = 14, White = 15;
// Added to a foreground colour: the text blinks.
constexpr int Blink = 128;

// Writes the text, codes carried out, on both screens. May end the door.
void Write(std::string_view text);
// Writes the text and a line end (CR LF). May end the door.
void WriteLine(std::string_view text = {});
// Writes text the caller typed, as typed: every byte below 32, and 127,
// shows as "?", backquotes show as themselves, and nothing in it acts. May
// end the door.
void WriteTyped(std::string_view typed);

// The foreground colour (0 to 15, + Blink) and the background (0 to 7) of
// what follows, on both screens. May end the door.
void SetColour(int colour);
void SetBackground(int colour);
// Moves the cursor to column 1 to 80, row 1 to 25 on both screens; a value
// outside is held to the screen, and to row 23 while the sysop's status
// line takes rows 24 and 25. A plain-text caller gets what plain text can
// do (line ends, blanks, backspaces). May end the door.
void GotoXY(int column, int row);
// Clears both screens, puts the cursor at column 1, row 1 and sets the
// colour to cyan on black (3). For a plain-text caller whose record says
// the terminal takes no clear-screen code, nothing is cleared. May end the
// door.
void ClearScreen();
// Clears from the cursor to the end of its row (not for a plain-text
// caller). May end the door.
void ClearToEndOfLine();

// Formatted text. The format is fmt's (C++20's std::format's): "{}" takes
// the next value, "{:>5}" right-aligns it in five columns, "{:03}" pads a
// number with zeros, "{:.1f}" gives a number one decimal, "{{" is "{".
//     kiva::WriteFormat("You have {} minutes left, {}.", kiva::MinutesLeft(), name);
// Values are numbers, bool, char, text (std::string, std::string_view,
// const char*, code page 437 bytes) and pointers. A format that does not
// fit its values (a bad field, too few values) throws std::runtime_error,
// which Run logs with the format's fault. The formatting is Debian's
// libfmt, inside the kit: a door links nothing more for it.
class FormatArgument {
  public:
    FormatArgument(bool v) : kind_(Kind::Bool), integer_(v) {}
    FormatArgument(char v) : kind_(Kind::Char), integer_(v) {}
    FormatArgument(signed char v) : kind_(Kind::Signed), integer_(v) {}
    FormatArgument(short v) : kind_(Kind::Signed), integer_(v) {}
    FormatArgument(int v) : kind_(Kind::Signed), integer_(v) {}
    FormatArgument(long v) : kind_(Kind::Signed), integer_(v) {}
    FormatArgument(long long v) : kind_(Kind::Signed), integer_(v) {}
    FormatArgument(unsigned char v) : kind_(Kind::Unsigned), unsigned_(v) {}
    FormatArgument(unsigned short v) : kind_(Kind::Unsigned), unsigned_(v) {}
    FormatArgument(unsigned v) : kind_(Kind::Unsigned), unsigned_(v) {}
    FormatArgument(unsigned long v) : kind_(Kind::Unsigned), unsigned_(v) {}
    FormatArgument(unsigned long long v) : kind_(Kind::Unsigned), unsigned_(v) {}
    FormatArgument(float v) : kind_(Kind::Floating), floating_(v) {}
    FormatArgument(double v) : kind_(Kind::Floating), floating_(v) {}
    FormatArgument(std::string_view v) : kind_(Kind::Text), text_(v) {}
    FormatArgument(const std::string& v) : kind_(Kind::Text), text_(v) {}
    FormatArgument(const char* v) : kind_(Kind::Text), text_(v) {}
    FormatArgument(const void* v) : kind_(Kind::Pointer), pointer_(v) {}

    enum class Kind { Bool, Char, Signed, Unsigned, Floating, Text, Pointer };
    Kind GetKind() const { return kind_; }
    long long Integer() const { return integer_; }
    unsigned long long Unsigned() const { return unsigned_; }
    double Floating() const { return floating_; }
    std::string_view Text() const { return text_; }
    const void* Pointer() const { return pointer_; }

  private:
    Kind kind_;
    long long integer_ = 0;
    unsigned long long unsigned_ = 0;
    double floating_ = 0;
    std::string_view text_;
    const void* pointer_ = nullptr;
};

// The format with its fields filled from the values, in order.
std::string FormatList(std::string_view format, std::initializer_list<FormatArgument> values);
template <typename... Values>
std::string Format(std::string_view format, const Values&... values) {
    return FormatList(format, {FormatArgument(values)...});
}
// Writes the formatted text as Write does (the kit's codes carried out in
// it; text the caller typed belongs in WriteTyped). May end the door.
template <typename... Values>
void WriteFormat(std::string_view format, const Values&... values) {
    Write(FormatList(format, {FormatArgument(values)...}));
}

// How ShowFile ended.
enum class ShowResult {
    Shown,            // to its end
    NotFound,         // no such file; nothing was shown
    StoppedAtPrompt,  // the caller answered the more prompt with its stop key
    StoppedByKey,     // a stop key ended it, or a key waited at its end (ShowOutcome::Key)
};
struct ShowOutcome {
    ShowResult Result = ShowResult::Shown;
    char Key = 0;  // the stop key, for StoppedByKey
};

// Shows one of the BBS's display files. A bare name ("NEWS") is looked for
// as NEWS.AVT, .ANS or .ASC, whichever the caller's terminal takes, in the
// language's text directory, the program's, the current one and the BBS's
// text directory, with any case of the name; a name with "/", "\" or "."
// only as given. With paging, the language's more prompt ("Continue?
// [Yes/no/=]") waits at every page the caller's screen holds: Enter or Y
// goes on, N stops, = shows the rest without stopping. A stop key (only
// printable characters count) pressed while the file is shown ends the
// display early and is taken; other keys pressed meanwhile are dropped.
// Without stop keys, a key the caller typed ahead is taken at the end and
// given back as StoppedByKey, so that the door sees it. Then the keys that
// still wait are dropped. May end the door.
ShowOutcome ShowFile(std::string_view name, bool paging = true, std::string_view stopKeys = {});

}  // namespace kiva
