// Environment variables, the program's own path and the descriptors it was
// started with.
#include "door/platform/environment.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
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

// The descriptors below PolledDescriptors are noted by one poll, which
// marks each closed one POLLNVAL; listing /proc/self/fd instead costs a
// fresh process a tenth of a millisecond before its first byte. A
// descriptor the program opens itself takes the lowest free number, so
// while enough numbers below the bound were free at the start, one at or
// above it was handed to the program. With fewer free (or a descriptor
// limit below the bound, which poll refuses) the whole list is read.
constexpr int PolledDescriptors = 256;
constexpr int FewestFreeBelowBound = 16;

// What is noted: none (any open descriptor counts), the polled ones, or
// the whole list.
enum class Noted { Nothing, BelowBound, All };
Noted noted = Noted::Nothing;
std::bitset<PolledDescriptors> openBelowBound;
std::vector<int> startDescriptors;  // in order, when the whole list is noted

bool PollBelowBound() {
    pollfd fds[PolledDescriptors];
    for (int fd = 0; fd < PolledDescriptors; ++fd) fds[fd] = pollfd{fd, 0, 0};
    if (poll(fds, PolledDescriptors, 0) < 0) return false;
    int free = 0;
    for (int fd = 0; fd < PolledDescriptors; ++fd) {
        bool open = (fds[fd].revents & POLLNVAL) == 0;
        openBelowBound[size_t(fd)] = open;
        if (!open) ++free;
    }
    return free >= FewestFreeBelowBound;
}

bool ListAll() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return false;
    int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        int fd = -1;
        const char* end = entry->d_name + std::strlen(entry->d_name);
        auto [at, error] = std::from_chars(entry->d_name, end, fd);
        if (error == std::errc{} && at == end && fd != own) startDescriptors.push_back(fd);
    }
    closedir(dir);
    std::sort(startDescriptors.begin(), startDescriptors.end());
    return true;
}

}  // namespace

void ForgetStartDescriptors() {
    noted = Noted::Nothing;
    startDescriptors.clear();
}

void NoteStartDescriptors() {
    ForgetStartDescriptors();
    if (PollBelowBound())
        noted = Noted::BelowBound;
    else if (ListAll())
        noted = Noted::All;
}

bool OpenAtStart(int fd) {
    if (fd < 0 || fcntl(fd, F_GETFD) == -1) return false;
    switch (noted) {
        case Noted::Nothing: return true;
        case Noted::BelowBound: return fd >= PolledDescriptors || openBelowBound[size_t(fd)];
        case Noted::All:
            return std::binary_search(startDescriptors.begin(), startDescriptors.end(), fd);
    }
    return true;
}

}  // namespace door
