// The environment and the running program's own path.
#pragma once

#include <string>
#include <string_view>

namespace door {

// The value of an environment variable; empty when unset.
std::string GetEnv(std::string_view name);

// The full path of the running program file (from /proc/self/exe).
std::string ProgramPath();

}  // namespace door
