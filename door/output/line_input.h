// What the caller is asked for: a line of text and a yes-or-no answer, both
// read from both keyboards and echoed through the door's output, so that
// both screens show the typing in the caller's own character set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace door {

// The longest line DoorInputLine takes: a short text's capacity.
constexpr size_t InputLineCapacity = 255;

// How a line ends up shortened: BS alone (the text device's line), or also
// the Del key, which most terminals send for their Backspace key (DEL).
enum class Rubout { Backspace, BackspaceAndDel };

// Reads keys until Enter and returns the line without it (the echo ends
// with CR LF). A byte from 32 up is taken while the line holds fewer than
// maxLength characters (at most InputLineCapacity) and echoed, a backquote
// doubled so that it shows as itself; BS (and Del, as rubout says) takes the
// last one back with BS, blank, BS; other control characters and extended
// keys are passed over. Each echo is its own write call.
std::string DoorInputLine(size_t maxLength, Rubout rubout);

// Reads a line as DoorInputLine does, but edited: it starts as defaultText
// (at most maxLength characters of it from 32 up), the cursor at its end.
// For a caller whose terminal takes ANSI or AVATAR (and in a local
// session): Left, Right, Home and End move the cursor in the line; Ins
// switches between inserting (at first) and typing over; Backspace takes
// the character before the cursor back, Del the one under it. While it
// reads, the caller's DEL byte (what most terminals' Backspace key sends)
// counts as Backspace and only the Delete key's sequence as Del. A
// plain-text caller's line is edited at its end only, Backspace and Del
// taking the last character back. A mask other than NUL is echoed in place of every character. The
// echo moves with backspaces and characters written again, so the line must
// fit on its row.
std::string DoorEditLine(size_t maxLength, std::string_view defaultText, char mask);

// The keys that answer yes and no: the first two characters of the more
// prompt's language text (68), upper case; Y and N when that text does not
// give two different letters.
struct AnswerKeys {
    char Yes = 'Y';
    char No = 'N';
};
AnswerKeys YesNoKeys();

// Writes the question, a blank and the hint ("[Y/n]" with the default in
// upper case) and a blank, then waits for the yes or the no key (either
// case) or Enter, which takes the default; every other key is passed over.
// The answer's key and CR LF are echoed.
bool DoorAskYesNo(std::string_view question, bool defaultYes);

}  // namespace door
