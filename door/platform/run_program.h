// Running another program: directly with posix_spawnp, never through a shell,
// so that text from a caller's record cannot change what runs. The door waits.
#pragma once

#include <string>
#include <vector>

namespace door {

// Runs program (found through PATH when it has no slash) with the arguments
// and waits for it. Returns its exit code, or -1 when it could not be started.
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments);

// Splits a command's argument text at blanks into separate arguments.
std::vector<std::string> SplitArguments(const std::string& text);

}  // namespace door
