// Descriptors handed to the door, told apart by fstat and their open mode.
#include "door/platform/descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace door {

std::string LineDescriptorProblem(int fd, bool read, bool write) {
    struct stat st {};
    // The order matters: the later tests rely on st, which is filled in only when fstat succeeds.
    if (fd < 0 || fcntl(fd, F_GETFD) == -1 || fstat(fd, &st) != 0) return "is not open";
    if (!S_ISSOCK(st.st_mode) && !S_ISFIFO(st.st_mode) && !isatty(fd)) {
        const char* kind = S_ISREG(st.st_mode)   ? "a regular file"
                           : S_ISDIR(st.st_mode) ? "a directory"
                           : S_ISCHR(st.st_mode) ? "a character device"
                                                 : "a file";
        return std::string("is ") + kind + ", not a socket, a terminal or a pipe";
    }
    // The access mode is a value, not a set of flags: O_RDONLY is 0 on Linux, so it has to be
    // masked out and compared whole.
    int mode = fcntl(fd, F_GETFL) & O_ACCMODE;
    bool reads = mode == O_RDONLY || mode == O_RDWR;
    bool writes = mode == O_WRONLY || mode == O_RDWR;
    if (read && write && !(reads && writes)) return "is not open for reading and writing";
    if (read && !reads) return "is not open for reading";
    if (write && !writes) return "is not open for writing";
    return {};
}

bool IsTerminalOrPipe(int fd) {
    struct stat st {};
    // isatty is false for a descriptor that is not open, and fstat then fails too, so the answer
    // is false.
    return isatty(fd) || (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode));
}

}  // namespace door
