// The descriptors under the door's port and the raw operations on them. A
// descriptor is a platform resource, so it lives here rather than in the
// session record; TransportClose is its one reset path (FossilClose calls
// it, also after ResetSession). Every descriptor is used without blocking;
// the waits are bounded polls, so a dead line never holds the door.
#include "door/line/line_transport.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "door/core/session_record.h"
#include "door/line/line_signals.h"
#include "door/platform/environment.h"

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

bool Valid(int fd) {
    return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

// Non-blocking use of a descriptor the door was handed; the old flags are
// given back at the end, since the BBS shares the open file.
int MakeNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return flags;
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
    Session.LineCarrierLost = true;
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

}  // namespace

LineChoice ChooseLine(std::string_view text, uint16_t port) {
    LineChoice c;
    constexpr std::string_view telnetPrefix = "telnet:", fdPrefix = "fd:";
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
    } else {
        c.Source = LineChoice::Device;
        c.Path = std::string(text);
    }
    return c;
}

std::string LineSetting() {
    std::string setting = GetEnv("KivaLine");
    return setting.empty() ? Session.Door32Line.Str() : setting;
}

bool TransportOpen(const LineChoice& choice) {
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
            if (!Valid(0) || !Valid(1)) return false;
            line.Stdio = true;
            line.In = 0;
            line.Out = 1;
            line.InFlags = MakeNonBlocking(0);
            line.OutFlags = MakeNonBlocking(1);
            break;
        case LineChoice::Descriptor:
            if (!Valid(choice.Fd)) return false;
            line.In = line.Out = choice.Fd;
            line.InFlags = MakeNonBlocking(choice.Fd);
            break;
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
    Session.LineKind = kind;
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
    if (Session.LineCarrierLost || HangupSignalled() || line.In < 0) return false;
    pollfd p[2] = {{line.In, TransportHangupEvents(), 0},
                   {line.Out, short(line.OutSocket ? POLLRDHUP : 0), 0}};
    if (poll(p, line.Out != line.In ? 2 : 1, 0) > 0) {
        TransportNoteEvents(p[0].revents);
        TransportNoteEvents(p[1].revents);
    }
    if (Session.LineCarrierLost) return false;
    if (Session.LineKind == LineSerial) {
        int bits = 0;
        if (ioctl(line.In, TIOCMGET, &bits) == 0) return (bits & TIOCM_CAR) != 0;
    }
    return true;
}

bool TransportCarrierGone() {
    if (Session.LineCarrierLost || HangupSignalled() || line.In < 0) return true;
    int bits = 0;
    return Session.LineKind == LineSerial && ioctl(line.In, TIOCMGET, &bits) == 0 &&
           !(bits & TIOCM_CAR);
}

size_t TransportQueued() {
    if (line.Out < 0 || !line.OutQueueKnown) return 0;
    int queued = 0;
    if (ioctl(line.Out, line.OutSocket ? SIOCOUTQ : TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return size_t(queued);
}

void TransportSetDtr(bool raise) {
    if (Session.LineKind == LineSerial) {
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
