// Identity of the caller's line for the local console. KivaLine gives the
// line as "stdio", "fd:N", "tcp:HOST:PORT" or a device path, optionally
// after "telnet:"; unset, it is the serial device of the FOSSIL port. Files
// are compared by device and inode, terminals also by their device number
// (so /dev/tty and the terminal it stands for count as one).
#include "door/line/caller_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "door/core/session_record.h"
#include "door/line/line_transport.h"
#include "door/platform/environment.h"

namespace door {

namespace {

struct Identity {
    dev_t Dev = 0;
    ino_t Ino = 0;
    bool Terminal = false;
    dev_t Rdev = 0;
};

Identity FromStat(const struct stat& st) {
    return Identity{st.st_dev, st.st_ino, S_ISCHR(st.st_mode), st.st_rdev};
}

std::optional<Identity> OfFd(int fd) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return std::nullopt;
    Identity id = FromStat(st);
    // /dev/tty itself (5, 0) stands for the controlling terminal: ask which.
    if (id.Terminal && id.Rdev == makedev(5, 0)) {
        unsigned int real = 0;
        if (ioctl(fd, TIOCGDEV, &real) == 0) id.Rdev = static_cast<dev_t>(real);
    }
    return id;
}

std::optional<Identity> OfPath(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(5, 0)) {
        int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return FromStat(st);
        std::optional<Identity> id = OfFd(fd);
        close(fd);
        return id;
    }
    return FromStat(st);
}

bool Same(const Identity& a, const Identity& b) {
    if (a.Dev == b.Dev && a.Ino == b.Ino) return true;
    return a.Terminal && b.Terminal && a.Rdev == b.Rdev;
}

// The caller's line as identities: the descriptors or the device KivaLine
// names, read the way the line itself reads it.
std::vector<Identity> CallerIdentities() {
    std::vector<Identity> ids;
    auto add = [&ids](std::optional<Identity> id) {
        if (id) ids.push_back(*id);
    };
    // Before the port is known no serial device is the caller's yet.
    std::string setting = LineSetting();
    if (setting.empty() && Session.FossilPort == NoPort) return ids;
    LineChoice line = ChooseLine(setting, Session.FossilPort);
    switch (line.Source) {
        case LineChoice::Stdio:
            add(OfFd(0));
            add(OfFd(1));
            break;
        case LineChoice::Descriptor:
            add(OfFd(line.Fd));
            break;
        case LineChoice::Device:
            add(OfPath(line.Path));
            break;
        case LineChoice::Tcp:
            // The connection exists once the line is open.
            add(OfFd(TransportInFd()));
            break;
        case LineChoice::Invalid:
            break;
    }
    return ids;
}

bool Matches(const std::optional<Identity>& id) {
    if (!id) return false;
    for (const Identity& caller : CallerIdentities())
        if (Same(*id, caller)) return true;
    return false;
}

}  // namespace

bool IsCallerLine(int fd) {
    return Matches(OfFd(fd));
}

}  // namespace door
