// The PC console as the door knows it: the 80 x 25 text screen, the two rows
// the sysop's status line takes at its foot, and the PC's key codes. An
// extended key reads as NUL followed by one of these scan codes; the key
// decoder makes them, the key poll, the hot keys and the chats act on them.
#pragma once

#include <cstdint>

namespace door {

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
// The status line: the screen's last two rows.
constexpr int StatusRowTop = 24;
constexpr int StatusRowBottom = 25;

// The PC's eight colours (blue is 1, red 4) against ANSI's (red is 1, blue
// 4): one table turns either number into the other, being its own inverse.
inline constexpr uint8_t PcAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

namespace scan {

// Letters with Alt.
constexpr uint8_t AltQ = 16, AltW = 17, AltE = 18, AltR = 19, AltT = 20, AltY = 21, AltU = 22,
                  AltI = 23, AltO = 24, AltP = 25, AltA = 30, AltS = 31, AltD = 32, AltF = 33,
                  AltG = 34, AltH = 35, AltJ = 36, AltK = 37, AltL = 38, AltZ = 44, AltX = 45,
                  AltC = 46, AltV = 47, AltB = 48, AltN = 49, AltM = 50;
// Digits with Alt: Alt+1 to Alt+9 are 120 to 128, Alt+0 is 129.
constexpr uint8_t Alt1 = 120, Alt0 = 129;
// Alt with the two keys right of the digits, with Backspace, with Enter.
constexpr uint8_t AltMinus = 130, AltEquals = 131, AltBackspace = 14, AltEnter = 28;

// Shift with Tab: the PC's back tab.
constexpr uint8_t BackTab = 15;

// Function keys: plain, with Shift, with Ctrl, with Alt (each F1 first, in
// steps of one to F10). F11 and F12 have codes of their own.
constexpr uint8_t F1 = 59, F7 = 65, F8 = 66, F9 = 67, F10 = 68;
constexpr uint8_t ShiftF1 = 84, CtrlF1 = 94, AltF1 = 104;
constexpr uint8_t F11 = 133, F12 = 134, ShiftF11 = 135, ShiftF12 = 136, CtrlF11 = 137,
                  CtrlF12 = 138, AltF11 = 139, AltF12 = 140;

// The cursor block.
constexpr uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80,
                  PgDn = 81, Ins = 82, Del = 83;
// The same with Ctrl and with Alt.
constexpr uint8_t CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118, CtrlHome = 119,
                  CtrlPgUp = 132, CtrlUp = 141, CtrlDown = 145, CtrlIns = 146, CtrlDel = 147,
                  CtrlTab = 148;
constexpr uint8_t AltHome = 151, AltUp = 152, AltPgUp = 153, AltLeft = 155, AltRight = 157,
                  AltEnd = 159, AltDown = 160, AltPgDn = 161, AltIns = 162, AltDel = 163,
                  AltTab = 165;

}  // namespace scan

}  // namespace door
