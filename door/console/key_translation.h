// What a byte from the caller's terminal stands for as key characters: the
// editor control keys and the cursor, editing and function keys' escape
// sequences (VT100, VT220 and xterm forms) become the PC's extended keys
// (NUL and the scan code). The key poll calls it for each byte it takes.
#pragma once

#include <string>

namespace door {

// Receives one byte from the caller's line (a byte must be ready) and the rest
// of its sequence, if any, and returns the key characters it stands for
// (possibly none, for a NUL with nothing after it).
std::string ReadCallerKey();

}  // namespace door
