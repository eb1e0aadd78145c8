// The door's side of the monitor socket: the listening socket in the
// KivaMonitor directory, the one attached monitor, and the refusal of any
// other. All descriptors are non-blocking and every send is MSG_DONTWAIT:
// while a frame is still on its way the next one is skipped (the screen is
// state, so a slow monitor simply sees fewer frames), and a monitor that
// takes nothing for StallTicks is dropped. The socket is removed at the end
// only while it is still this door's (same inode), never another's.
#include "door/line/monitor_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/core/hooks.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/monitor_protocol.h"
#include "door/platform/environment.h"
#include "door/platform/ticks.h"

namespace door {

namespace {

// A monitor must say hello within this many ticks (2 s) of connecting.
constexpr uint32_t HelloTicks = 37;
// A monitor that takes no byte of a waiting frame for 10 s is dropped.
constexpr uint32_t StallTicks = 182;
// Frames at most this often, as the terminal view redraws.
constexpr uint64_t DrawIntervalUs = 25000;
// The key poll looks at the monitor at most this often, and for a new
// connection less often still: a wait takes one at once (its poll sees
// the listening socket), so this only matters in long runs of output.
constexpr uint64_t ServiceIntervalUs = 1000;
constexpr uint64_t AcceptIntervalUs = 1000000;
// What one service reads at most, so a flood cannot hold the door.
constexpr size_t ReadLimit = 4096;
// Messages from the monitor are small: hello text and single keys.
constexpr size_t MaxIncoming = 512;

struct Connection {
    int Fd = -1;
    bool Welcomed = false;
    uint32_t Since = 0;         // tick of the connect
    uint32_t LastProgress = 0;  // tick a byte last left, or the out queue emptied
    std::string Out;            // bytes not yet taken by the socket
    monitor::MessageReader In{MaxIncoming};
    std::string Holder;  // who watches, for refusing others
    std::vector<DecodedKey> Keys;
};

struct MonitorState {
    int ListenFd = -1;
    std::string Path;
    ino_t Inode = 0;
    dev_t Device = 0;
    Connection Monitor;
    uint8_t Sent[monitor::ScreenPayloadBytes]{};
    bool SentValid = false;
    uint64_t LastDrawUs = 0;
    uint64_t LastServiceUs = 0;
    uint64_t LastAcceptUs = 0;
    bool AtExitRegistered = false;
};
MonitorState state;

void LogUnusable(const std::string& what) {
    LogLine("Monitor socket: " + what + "; running without it");
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

// Sends what fits now; false when the connection is broken.
bool Flush(Connection& c) {
    while (!c.Out.empty()) {
        ssize_t n = send(c.Fd, c.Out.data(), c.Out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            c.Out.erase(0, static_cast<size_t>(n));
            c.LastProgress = BiosTicks();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
    c.LastProgress = BiosTicks();
    return true;
}

void Drop(Connection& c) {
    if (c.Fd >= 0) close(c.Fd);
    c = Connection{};
    state.SentValid = false;
}

// Tells a connection that cannot have the line why, and closes it. The
// message is small and the socket's buffer empty: it fits at once.
void Refuse(int fd, const std::string& why) {
    std::string bytes = monitor::Message(monitor::Refused, why);
    ssize_t ignored = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)ignored;
    close(fd);
}

std::string LineName() {
    return "line " + std::to_string(Session.Node);
}

// Only the door's own user may watch its caller; the socket's mode says
// so already, the peer's credentials make sure.
bool SameUser(int fd, pid_t& pid) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
    pid = cred.pid;
    return cred.uid == geteuid();
}

void AcceptAll() {
    for (int i = 0; i < 8; ++i) {
        int fd = accept4(state.ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        pid_t pid = 0;
        if (!SameUser(fd, pid)) {
            Refuse(fd, "Only the door's own user may watch " + LineName() + ".");
            continue;
        }
        if (state.Monitor.Fd >= 0) {
            Refuse(fd, LineName() + " is already watched by " + state.Monitor.Holder + ".");
            continue;
        }
        Connection& c = state.Monitor;
        c.Fd = fd;
        c.Since = c.LastProgress = BiosTicks();
        c.Holder = "process " + std::to_string(pid) + " since " + TimeText(true, false);
    }
}

// A hello names the protocol and, after a NUL, the monitor's terminal.
bool TakeHello(Connection& c, const std::string& payload) {
    size_t nul = payload.find('\0');
    if (payload.substr(0, nul) != monitor::Magic) return false;
    if (nul != std::string::npos) {
        std::string who;
        for (char ch : payload.substr(nul + 1, 64))
            if (ch >= ' ' && ch < 127) who += ch;
        if (!who.empty()) c.Holder += " on " + who;
    }
    c.Welcomed = true;
    c.Out += monitor::Message(monitor::Welcome, LineName());
    state.SentValid = false;
    return true;
}

// A key is the shift flags and one character, or NUL and a scan code.
bool TakeKey(Connection& c, const std::string& payload) {
    bool plain = payload.size() == 2 && payload[1] != '\0';
    bool extended = payload.size() == 3 && payload[1] == '\0';
    if (!plain && !extended) return false;
    DecodedKey key;
    key.Shift = static_cast<uint8_t>(payload[0]) & 0x03;
    key.Keys = payload.substr(1);
    if (c.Keys.size() < 256) c.Keys.push_back(std::move(key));
    return true;
}

// False when the monitor said something that is not this protocol.
bool TakeMessages(Connection& c) {
    uint8_t type = 0;
    std::string payload;
    while (c.In.Next(type, payload)) {
        if (!c.Welcomed) {
            if (type != monitor::Hello || !TakeHello(c, payload)) return false;
        } else if (type != monitor::Key || !TakeKey(c, payload)) {
            return false;
        }
    }
    return !c.In.Broken();
}

// Reads what the monitor has sent; false when it is gone or broken.
bool ReadMonitor(Connection& c) {
    char buffer[ReadLimit];
    ssize_t n = recv(c.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.In.Append(std::string_view(buffer, static_cast<size_t>(n)));
    return TakeMessages(c);
}

void ServiceMonitor() {
    Connection& c = state.Monitor;
    if (c.Fd < 0) return;
    uint32_t now = BiosTicks();
    bool alive = ReadMonitor(c) && Flush(c);
    if (alive && !c.Welcomed && now - c.Since > HelloTicks) alive = false;
    if (alive && !c.Out.empty() && now - c.LastProgress > StallTicks) alive = false;
    if (!alive) Drop(c);
}

std::string UserText(uid_t uid) {
    return "uid " + std::to_string(uid);
}

// The directory may hold the door's socket: it is the door's user's own and
// no one else may change what is in it (else another user could plant a
// socket there, or take the door's away). A refusal is logged.
bool DirectoryIsTheDoorsOwn(const std::string& dir, const struct stat& st) {
    if (st.st_uid != geteuid()) {
        LogUnusable(dir + " is owned by " + UserText(st.st_uid) + ", not by the door's user (" +
                    UserText(geteuid()) + ")");
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        LogUnusable(dir + " may be written by other users (mode " + mode + ")");
        return false;
    }
    return true;
}

// Removes what is at path when it is the door's user's socket that nobody
// listens on (a door that died); true when path is then free. A live
// socket, another user's, or anything that is not a socket is left alone.
// Every refusal is logged.
bool ClearStale(const std::string& path, const sockaddr_un& address) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        LogUnusable(path + ": " + ErrorText(errno));
        return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
        LogUnusable(path + " exists and is not a socket");
        return false;
    }
    if (st.st_uid != geteuid()) {
        LogUnusable(path + " belongs to another user (" + UserText(st.st_uid) + ")");
        return false;
    }
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        LogUnusable(path + ": " + ErrorText(errno));
        return false;
    }
    int result = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int error = errno;
    close(probe);
    if (result == 0 || error == EAGAIN) {
        LogUnusable(path + " belongs to a door still running on this line");
        return false;
    }
    if (error != ECONNREFUSED) {
        LogUnusable(path + ": " + ErrorText(error));
        return false;
    }
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        LogUnusable(path +
                    " is left by a door that ended and cannot be removed: " + ErrorText(errno));
        return false;
    }
    return true;
}

void EndAtExit() {
    MonitorClose();
}

}  // namespace

void MonitorOpen() {
    if (state.ListenFd >= 0) return;
    std::string dir = GetEnv("KivaMonitor");
    if (dir.empty()) return;
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) {
        LogUnusable(dir + ": " + ErrorText(errno));
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        LogUnusable(dir + " is not a directory");
        return;
    }
    if (!DirectoryIsTheDoorsOwn(dir, st)) return;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string path = dir + "/" + monitor::SocketName(Session.Node);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        LogUnusable(path + " is too long for a socket's name");
        return;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (!ClearStale(path, address)) return;

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LogUnusable(ErrorText(errno));
        return;
    }
    // Created with mode 0600 from the start: no moment in which another
    // user could connect.
    mode_t previous = umask(0177);
    int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int error = errno;
    umask(previous);
    if (bound != 0 || listen(fd, 4) != 0 || lstat(path.c_str(), &st) != 0) {
        if (bound == 0) {
            error = errno;
            unlink(path.c_str());
        }
        close(fd);
        LogUnusable(path + ": " + ErrorText(error));
        return;
    }
    state.ListenFd = fd;
    state.Path = path;
    state.Inode = st.st_ino;
    state.Device = st.st_dev;
    if (!state.AtExitRegistered) {
        std::atexit(EndAtExit);
        state.AtExitRegistered = true;
    }
}

bool MonitorListening() {
    return state.ListenFd >= 0;
}

bool MonitorAttached() {
    return state.Monitor.Fd >= 0 && state.Monitor.Welcomed;
}

void MonitorService(bool force) {
    if (state.ListenFd < 0) return;
    uint64_t now = MonotonicMicroseconds();
    if (force || now - state.LastAcceptUs >= AcceptIntervalUs) {
        state.LastAcceptUs = now;
        AcceptAll();
    }
    if (state.Monitor.Fd < 0) return;
    if (!force && now - state.LastServiceUs < ServiceIntervalUs) return;
    state.LastServiceUs = now;
    ServiceMonitor();
}

void MonitorDraw(bool force) {
    Connection& c = state.Monitor;
    if (c.Fd < 0 || !c.Welcomed) return;
    uint64_t now = MonotonicMicroseconds();
    if (!force && now - state.LastDrawUs < DrawIntervalUs) return;
    // The frame before is still on its way: this one waits for the next draw.
    if (!c.Out.empty()) {
        if (!Flush(c)) Drop(c);
        return;
    }
    uint8_t frame[monitor::ScreenPayloadBytes];
    frame[0] = Session.CursorX;
    frame[1] = Session.CursorY;
    std::memcpy(frame + 2, Session.Screen, sizeof frame - 2);
    state.LastDrawUs = now;
    if (state.SentValid && std::memcmp(frame, state.Sent, sizeof frame) == 0) return;
    std::memcpy(state.Sent, frame, sizeof frame);
    state.SentValid = true;
    c.Out += monitor::Message(monitor::Screen,
                              std::string_view(reinterpret_cast<char*>(frame), sizeof frame));
    if (!Flush(c)) Drop(c);
}

void MonitorBell() {
    Connection& c = state.Monitor;
    if (c.Fd < 0 || !c.Welcomed || !c.Out.empty()) return;
    c.Out += monitor::Message(monitor::Bell, "");
    if (!Flush(c)) Drop(c);
}

std::vector<DecodedKey> MonitorTakeKeys() {
    std::vector<DecodedKey> keys;
    keys.swap(state.Monitor.Keys);
    return keys;
}

int MonitorPollFds(pollfd* fds) {
    if (state.ListenFd < 0) return 0;
    int count = 0;
    fds[count++] = {state.ListenFd, POLLIN, 0};
    const Connection& c = state.Monitor;
    if (c.Fd >= 0) {
        fds[count++] = {c.Fd, static_cast<short>(POLLIN | (c.Out.empty() ? 0 : POLLOUT)), 0};
    }
    return count;
}

void MonitorClose() {
    Drop(state.Monitor);
    if (state.ListenFd < 0) return;
    close(state.ListenFd);
    state.ListenFd = -1;
    struct stat st {};
    if (lstat(state.Path.c_str(), &st) == 0 && st.st_ino == state.Inode &&
        st.st_dev == state.Device)
        unlink(state.Path.c_str());
    state.Path.clear();
}

}  // namespace door
