// What an inherited descriptor is, for the checks made before the door
// takes one as the caller's line: a socket, a terminal and a pipe can carry
// a caller; a regular file, a directory or another device cannot.
#pragma once

#include <string>

namespace door {

// "" when fd is open, is a socket, a terminal or a pipe, and can be read
// (when read) and written (when write); else what it is instead, in the
// sysop's words: "is not open", "is a regular file, not a socket, a
// terminal or a pipe", "is not open for reading".
std::string LineDescriptorProblem(int fd, bool read, bool write);

// fd is a terminal or a pipe (or a named pipe).
bool IsTerminalOrPipe(int fd);

}  // namespace door
