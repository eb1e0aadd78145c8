// Running another program: directly with posix_spawnp, never through a shell,
// so that text from a caller's record cannot change what runs. The door waits.
#pragma once

#include <string>
#include <vector>

namespace door {

// Runs program with the arguments and waits for it. A bare name is found
// through PATH alone, never in the current directory first; a path, DOS or
// Linux, is mapped as the files layer maps it. Returns its exit code (128 +
// the signal number when a signal ended it), or -1 when it could not be
// started.
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments);

// Splits a command's argument text at blanks (spaces and tabs) into separate
// arguments; runs of blanks make no empty arguments.
std::vector<std::string> SplitArguments(const std::string& text);

}  // namespace door
