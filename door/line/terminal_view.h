// The sysop's terminal view: draws the screen memory (Session.Screen) on a
// terminal with ncursesw and reads the sysop's keys from it. The local
// console decides whether there is such a terminal and drives this view;
// nothing else calls it.
#pragma once

#include <string>
#include <vector>

#include "door/line/key_decoder.h"

namespace door {

// Starts the view on terminal descriptor fd, which it takes over (and closes
// at the end). False, with fd closed, when the terminal cannot be driven.
bool TermViewStart(int fd);
bool TermViewActive();

// Draws the cells and the cursor that changed since the last frame.
void TermViewDraw();
// The same, but at most once in each short interval (for the key poll).
void TermViewDrawThrottled();

void TermViewBell();

// A line of plain text shown below the door's 25 rows when the terminal
// has room for it (the monitor's hint); empty for none.
void TermViewSetNote(const std::string& note);

// Reads what the terminal has sent and returns the keys it decodes to.
// Waits up to waitMs for input (0: not at all, negative: until a key).
std::vector<DecodedKey> TermViewReadKeys(int waitMs);

// The terminal's descriptor while keys can arrive on it, else -1.
int TermViewKeyboardFd();

// Lends the terminal to another program for a while: the door's screen is
// left and the terminal has the modes it was found in; nothing is drawn or
// read meanwhile. TermViewResume takes it back in the view's own modes and
// draws the whole screen again, whatever the other program left on it.
void TermViewSuspend();
void TermViewResume();

// Gives the terminal back as it was found, with the last screen left on it.
void TermViewEnd();

}  // namespace door
