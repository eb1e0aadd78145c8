// A disk that cannot keep what it was given, preloaded into the built
// program: fsync and fdatasync fail with EIO for a descriptor whose file's
// name (any case) is FAILING_FSYNC_NAME, as a full disk or a network file
// system reports a write it could not keep. Every other file is left alone.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

bool Failing(int fd) {
    static const char* name = getenv("FAILING_FSYNC_NAME");
    if (!name || !*name) return false;
    char path[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    const char* base = strrchr(path, '/');
    return strcasecmp(base ? base + 1 : path, name) == 0;
}

template <class Real>
Real Next(const char* symbol) {
    return reinterpret_cast<Real>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" int fsync(int fd) {
    static auto real = Next<int (*)(int)>("fsync");
    if (Failing(fd)) {
        errno = EIO;
        return -1;
    }
    return real ? real(fd) : 0;
}

extern "C" int fdatasync(int fd) {
    static auto real = Next<int (*)(int)>("fdatasync");
    if (Failing(fd)) {
        errno = EIO;
        return -1;
    }
    return real ? real(fd) : 0;
}
