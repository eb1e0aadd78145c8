// Which descriptors are the caller's line, as KivaLine names it, so that the
// local console never draws on it nor mirrors text to it. Used by the local
// console when it picks its view and when it copies text to standard error.
#pragma once

#include <string>

namespace door {

// True when descriptor fd refers to the caller's line (the same open file,
// the same file or the same terminal device).
bool IsCallerLine(int fd);

}  // namespace door
