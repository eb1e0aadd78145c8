// The Kiva door kit: everything a door needs, in one include.
//
//   door.h    the program's entry (Run), Start, Exit, Fail, Log, Delay
//   output.h  text with the kit's codes, colours, cursor, clears, display files
//   input.h   keys with and without waiting, a line of text, a yes-or-no answer
//   caller.h  the caller's name, alias, location, security, time, terminal, line
//   file.h    files shared with the BBS's other lines
//   host_callers.h  the BBS's own record of its callers, as each host keeps it
//   settings.h the door's own settings file (INI)
//   window.h  windows that give back what they covered, menus with a highlight bar
//   version.h the kit's version
//
// Names. Everything is in namespace kiva. Functions and types are CamelCase,
// a function named for what it does (Write, GotoXY, ReadLine) or, when it
// only tells, for what it tells (CallerName, MinutesLeft); constants are
// CamelCase too (LightCyan, KeyUp), the failure numbers Err... . Text is
// std::string of code page 437 bytes throughout.
//
// A door's shape:
//     #include <kiva/kiva.h>
//     int Hello(int, char**) {
//         kiva::Start();
//         kiva::Write("Hello, ");
//         kiva::WriteTyped(kiva::CallerName());
//         kiva::WriteLine("!");
//         kiva::GetKey();
//         return 0;
//     }
//     int main(int argc, char** argv) { return kiva::Run(argc, argv, Hello); }
//
// The kit serves the session all the time the door writes or waits: the
// sysop's screen and status line, the hot keys and chat, the caller's
// clock and the carrier. So the door may end inside any call that writes or
// reads keys; door.h says how that reaches the door's code.
#pragma once

#include "kiva/caller.h"
#include "kiva/door.h"
#include "kiva/file.h"
#include "kiva/host_callers.h"
#include "kiva/input.h"
#include "kiva/output.h"
#include "kiva/settings.h"
#include "kiva/version.h"
#include "kiva/window.h"
