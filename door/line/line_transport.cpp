// The descriptors under the door's port and the raw operations on them. A
// descriptor is a platform resource, so it lives here rather than in the
// session record; TransportClose is its one reset path (FossilClose calls
// it, also after ResetSession). Every descriptor is used without blocking;
// the waits are bounded polls, so a dead line never holds the door.
#include "door/line/line_transport.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "door/core/session_record.h"
#include "door/line/line_signals.h"
#include "door/line/line_state.h"
#include "door/line/name_lookup.h"
#include "door/platform/descriptors.h"
#include "door/platform/environment.h"
#include "door/platform/ticks.h"

namespace door {

namespace {

struct Descriptors {
    int In = -1;
    int Out = -1;
    bool InSocket = false;
    bool OutSocket = false;
    bool OutQueueKnown = false;  // the kernel reports what it still has to send
    bool Stdio = false;          // descriptors 0 and 1 are the line: never closed
    int InFlags = -1;            // file status flags to give back to a descriptor
    int OutFlags = -1;           // the door was handed (shared with the BBS)
    int TtyFd = -1;              // the terminal whose modes the door changed
    termios Modes{};             // its modes as found
};

Descriptors line;

bool IsSocket(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A socket between machines (TCP) holds what the far end has not yet
// acknowledged; a local socket hands bytes straight to the far end's queue,
// where they stay readable after the door's end closes, and a terminal
// reports its output queue. Pipes report nothing.
bool QueueKnown(int fd, bool socket) {
    if (!socket) return isatty(fd);
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
    return addr.ss_family == AF_INET || addr.ss_family == AF_INET6;
}

// A descriptor the door is handed can carry the caller (a socket, a
// terminal or a pipe, open the ways it is used); else false and why.
bool Usable(int fd, bool read, bool write, const std::string& name, std::string* problem) {
    std::string why = LineDescriptorProblem(fd, read, write);
    if (!why.empty() && problem) *problem = name + " " + why;
    return why.empty();
}

// Non-blocking use of a descriptor the door was handed; the flags it had
// (taken before either descriptor is changed) are given back at the end,
// since the BBS shares the open file.
void MakeNonBlocking(int fd, int flags) {
    if (flags != -1) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Raw bytes both ways, as a FOSSIL driver gives them. Speed, character size,
// parity, stop bits and flow control stay as the BBS left them. HUPCL is
// cleared so that closing the line never drops the call; only lowering DTR
// hangs up. VMIN 1 makes an empty read report "nothing yet", not an end.
void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    line.TtyFd = fd;
    line.Modes = t;
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(HUPCL);
    t.c_cflag |= CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
}

LineKind Classify(int fd) {
    if (IsSocket(fd)) return LineSocket;
    if (isatty(fd)) {
        int bits = 0;
        return ioctl(fd, TIOCMGET, &bits) == 0 ? LineSerial : LineTerminal;
    }
    return LineStream;
}

void LoseCarrier() {
    Line.LineCarrierLost = true;
}

// Gives a terminal its modes back (HUPCL still cleared) and a handed
// descriptor its flags.
void GiveBack() {
    if (line.TtyFd >= 0) {
        termios t = line.Modes;
        t.c_cflag &= ~tcflag_t(HUPCL);
        tcsetattr(line.TtyFd, TCSANOW, &t);
        line.TtyFd = -1;
    }
    if (line.InFlags != -1 && line.In >= 0) fcntl(line.In, F_SETFL, line.InFlags);
    if (line.OutFlags != -1 && line.Out >= 0 && line.Out != line.In)
        fcntl(line.Out, F_SETFL, line.OutFlags);
    line.InFlags = line.OutFlags = -1;
}

void CloseDescriptors() {
    if (line.Stdio) {
        // Standard input and output stay valid numbers; what they reach ends.
        int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            if (line.In >= 0) dup2(null, line.In);
            if (line.Out >= 0 && line.Out != line.In) dup2(null, line.Out);
            close(null);
        }
    } else {
        if (line.In >= 0) close(line.In);
        if (line.Out >= 0 && line.Out != line.In) close(line.Out);
    }
    line.In = line.Out = -1;
}

bool Retry(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// "5 seconds", or milliseconds when the time is not whole seconds.
std::string Duration(int milliseconds) {
    if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " seconds";
    return std::to_string(milliseconds) + " ms";
}

// Waits for one connection in progress to be made or refused, until the
// deadline: 0 when it is made, else the error (ETIMEDOUT when the time ran
// out, EINTR when the door was asked to end).
int AwaitConnect(int fd, uint64_t deadline) {
    for (;;) {
        uint64_t now = MonotonicMicroseconds();
        if (now >= deadline) return ETIMEDOUT;
        pollfd p{fd, POLLOUT, 0};
        int ready = poll(&p, 1, int((deadline - now + 999) / 1000));
        if (ready < 0 && errno == EINTR) {
            if (HangupSignalled() || TerminateRequested()) return EINTR;
            continue;
        }
        if (ready < 0) return errno;
        if (ready == 0) continue;  // the deadline is looked at again
        int error = 0;
        socklen_t len = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
        return error;
    }
}

// A connection to a port of this machine on which nothing listens can, on
// Linux, be made from that very port to itself; the door would then read its
// own output as keys. Nobody answered: it counts as refused.
bool ConnectedToItself(int fd) {
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
        return false;
    return localLen == peerLen && std::memcmp(&local, &peer, localLen) == 0;
}

// Connects to the host's port, trying each address its name has in turn
// (a name may stand for an IPv6 and an IPv4 address, and the BBS listen on
// only one), all within the choice's time, the name's lookup included. The
// connected socket, without blocking; or -1 and why in problem.
int ConnectTcp(const LineChoice& choice, std::string& problem) {
    std::string where = "Cannot connect to " + choice.Host + " port " + std::to_string(choice.Port);
    uint64_t deadline = MonotonicMicroseconds() + uint64_t(choice.ConnectMilliseconds) * 1000;
    addrinfo* found = nullptr;
    int gai = 0;
    switch (LookUpHost(choice.Host, choice.Port, deadline, found, gai)) {
        case LookupEnd::Found:
            break;
        case LookupEnd::Failed:
            problem = where + ": " + gai_strerror(gai);
            return -1;
        case LookupEnd::TimedOut:
            problem =
                where + ": no name server answered within " + Duration(choice.ConnectMilliseconds);
            return -1;
        case LookupEnd::Interrupted:
            problem = where + ": asked to end while connecting";
            return -1;
    }
    int fd = -1, error = ECONNREFUSED;
    for (addrinfo* a = found; a && fd < 0 && error != ETIMEDOUT && error != EINTR; a = a->ai_next) {
        int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) {
            error = errno;
            continue;
        }
        error = connect(s, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) error = AwaitConnect(s, deadline);
        if (error == 0 && ConnectedToItself(s)) error = ECONNREFUSED;
        if (error == 0)
            fd = s;
        else
            close(s);
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        // The door gathers its own sends; what it hands over goes at once.
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd;
    }
    problem = where + ": " +
              (error == ETIMEDOUT ? "no answer within " + Duration(choice.ConnectMilliseconds)
               : error == EINTR   ? std::string("asked to end while connecting")
                                  : std::string(std::strerror(error)));
    return -1;
}

// "HOST:PORT" of a tcp: line; false when it is not one.
bool ParseHostPort(std::string_view text, LineChoice& c) {
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = text.substr(0, colon), port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    unsigned number = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (host.empty() || port.empty() || error != std::errc{} || end != port.data() + port.size() ||
        number == 0 || number > 65535)
        return false;
    c.Host = std::string(host);
    c.Port = uint16_t(number);
    return true;
}

}  // namespace

LineChoice ChooseLine(std::string_view text, uint16_t port) {
    LineChoice c;
    constexpr std::string_view telnetPrefix = "telnet:", fdPrefix = "fd:", tcpPrefix = "tcp:";
    if (text.starts_with(telnetPrefix)) {
        c.Telnet = true;
        text.remove_prefix(telnetPrefix.size());
    }
    if (text.empty()) {
        // No COM port (port 65535, from COM number 0) has no device.
        if (port == 0xFFFF) return c;
        c.Source = LineChoice::Device;
        c.Path = "/dev/ttyS" + std::to_string(port);
    } else if (text == "stdio") {
        c.Source = LineChoice::Stdio;
    } else if (text.starts_with(fdPrefix)) {
        text.remove_prefix(fdPrefix.size());
        int fd = -1;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
        if (error == std::errc{} && end == text.data() + text.size() && !text.empty() && fd >= 0) {
            c.Source = LineChoice::Descriptor;
            c.Fd = fd;
        }
    } else if (text.starts_with(tcpPrefix)) {
        if (ParseHostPort(text.substr(tcpPrefix.size()), c)) c.Source = LineChoice::Tcp;
    } else {
        c.Source = LineChoice::Device;
        c.Path = std::string(text);
    }
    return c;
}

std::string LineSetting() {
    std::string setting = GetEnv("KivaLine");
    return setting.empty() ? Session.DropFileLine.Str() : setting;
}

bool TransportOpen(const LineChoice& choice, std::string* problem) {
    TransportClose();
    switch (choice.Source) {
        case LineChoice::Device: {
            // No controlling terminal, and no wait for carrier.
            int fd = open(choice.Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return false;
            line.In = line.Out = fd;
            break;
        }
        case LineChoice::Stdio:
            // Input from 0 and output to 1: one socket or terminal on both,
            // or the two ends of pipes.
            if (!Usable(0, true, false, "Standard input", problem) ||
                !Usable(1, false, true, "Standard output", problem))
                return false;
            line.Stdio = true;
            line.In = 0;
            line.Out = 1;
            // Both as found first: on one terminal or socket they share
            // one open file, which the change of 0 already reaches.
            line.InFlags = fcntl(0, F_GETFL);
            line.OutFlags = fcntl(1, F_GETFL);
            MakeNonBlocking(0, line.InFlags);
            MakeNonBlocking(1, line.OutFlags);
            break;
        case LineChoice::Descriptor:
            if (!Usable(choice.Fd, true, true, "Descriptor " + std::to_string(choice.Fd), problem))
                return false;
            line.In = line.Out = choice.Fd;
            line.InFlags = fcntl(choice.Fd, F_GETFL);
            MakeNonBlocking(choice.Fd, line.InFlags);
            break;
        case LineChoice::Tcp: {
            std::string why;
            int fd = ConnectTcp(choice, why);
            if (fd < 0) {
                if (problem) *problem = why;
                return false;
            }
            line.In = line.Out = fd;
            break;
        }
        case LineChoice::Invalid:
            return false;
    }
    line.InSocket = IsSocket(line.In);
    line.OutSocket = IsSocket(line.Out);
    line.OutQueueKnown = QueueKnown(line.Out, line.OutSocket);
    LineKind kind = Classify(line.In);
    if (isatty(line.In))
        MakeRaw(line.In);
    else if (isatty(line.Out))
        MakeRaw(line.Out);
    Line.LineKind = kind;
    return true;
}

void TransportClose() {
    GiveBack();
    CloseDescriptors();
    line = Descriptors{};
}

int TransportInFd() {
    return line.In;
}
int TransportOutFd() {
    return line.Out;
}

size_t TransportRead(uint8_t* bytes, size_t room) {
    if (line.In < 0 || room == 0) return 0;
    ssize_t n =
        line.InSocket ? recv(line.In, bytes, room, MSG_DONTWAIT) : read(line.In, bytes, room);
    if (n > 0) return size_t(n);
    // An end of file is the far end gone; so is any error but "not yet".
    if (n == 0 && !line.InSocket) Session.LineInputEnded = true;
    if (n == 0 || !Retry(errno)) LoseCarrier();
    return 0;
}

ssize_t TransportWrite(const uint8_t* bytes, size_t count) {
    if (line.Out < 0) {
        LoseCarrier();
        return -1;
    }
    ssize_t n = line.OutSocket ? send(line.Out, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT)
                               : write(line.Out, bytes, count);
    if (n >= 0) return n;
    if (Retry(errno)) return 0;
    LoseCarrier();  // EPIPE, ECONNRESET, EIO: the line is gone
    return -1;
}

short TransportHangupEvents() {
    return line.InSocket ? POLLRDHUP : 0;
}

void TransportNoteEvents(short revents) {
    if (revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) LoseCarrier();
}

void TransportWaitReadable(int milliseconds) {
    if (line.In < 0) return;
    pollfd p{line.In, short(POLLIN | TransportHangupEvents()), 0};
    if (poll(&p, 1, milliseconds) > 0) TransportNoteEvents(p.revents);
}

bool TransportCarrier() {
    if (Line.LineCarrierLost || HangupSignalled() || line.In < 0) return false;
    pollfd p[2] = {{line.In, TransportHangupEvents(), 0},
                   {line.Out, short(line.OutSocket ? POLLRDHUP : 0), 0}};
    if (poll(p, line.Out != line.In ? 2 : 1, 0) > 0) {
        TransportNoteEvents(p[0].revents);
        TransportNoteEvents(p[1].revents);
    }
    if (Line.LineCarrierLost) return false;
    if (Line.LineKind == LineSerial) {
        int bits = 0;
        if (ioctl(line.In, TIOCMGET, &bits) == 0) return (bits & TIOCM_CAR) != 0;
    }
    return true;
}

bool TransportCarrierGone() {
    if (Line.LineCarrierLost || HangupSignalled() || line.In < 0) return true;
    int bits = 0;
    return Line.LineKind == LineSerial && ioctl(line.In, TIOCMGET, &bits) == 0 &&
           !(bits & TIOCM_CAR);
}

size_t TransportQueued() {
    if (line.Out < 0 || !line.OutQueueKnown) return 0;
    int queued = 0;
    if (ioctl(line.Out, line.OutSocket ? SIOCOUTQ : TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return size_t(queued);
}

void TransportSetDtr(bool raise) {
    if (Line.LineKind == LineSerial) {
        int dtr = TIOCM_DTR;
        ioctl(line.In, raise ? TIOCMBIS : TIOCMBIC, &dtr);
        return;
    }
    // Without modem control there is no DTR to raise; lowering it hangs up.
    if (raise || line.In < 0) return;
    if (line.InSocket) shutdown(line.In, SHUT_RDWR);
    if (line.OutSocket && line.Out != line.In) shutdown(line.Out, SHUT_RDWR);
    if (!line.InSocket) {
        GiveBack();
        CloseDescriptors();
    }
    LoseCarrier();
}

void TransportBreak(bool on) {
    if (line.TtyFd >= 0) ioctl(line.TtyFd, on ? TIOCSBRK : TIOCCBRK);
}

void TransportPurge() {
    if (line.TtyFd >= 0) tcflush(line.TtyFd, TCOFLUSH);
}

}  // namespace door
