// Environment variables and the program's own path.
#include "door/platform/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace door {

std::string GetEnv(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    return value ? value : "";
}

std::string ProgramPath() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    return std::string(path, static_cast<size_t>(n));
}

}  // namespace door
