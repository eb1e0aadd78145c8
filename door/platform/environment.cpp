// Environment variables, the program's own path and the descriptors it was
// started with.
#include "door/platform/environment.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

namespace {

// The descriptors open at the start, in order; unknown until noted (or when
// /proc cannot be read).
bool startKnown = false;
std::vector<int> startDescriptors;

}  // namespace

void ForgetStartDescriptors() {
    startKnown = false;
    startDescriptors.clear();
}

void NoteStartDescriptors() {
    ForgetStartDescriptors();
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return;
    int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        int fd = -1;
        const char* end = entry->d_name + std::strlen(entry->d_name);
        auto [at, error] = std::from_chars(entry->d_name, end, fd);
        if (error == std::errc{} && at == end && fd != own) startDescriptors.push_back(fd);
    }
    closedir(dir);
    std::sort(startDescriptors.begin(), startDescriptors.end());
    startKnown = true;
}

bool OpenAtStart(int fd) {
    if (fd < 0 || fcntl(fd, F_GETFD) == -1) return false;
    return !startKnown || std::binary_search(startDescriptors.begin(), startDescriptors.end(), fd);
}

}  // namespace door
