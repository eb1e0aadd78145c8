// Helpers for the line's tests: a pseudo-terminal standing in for a serial
// line, a watchdog that turns a hang into a failed run, bounded reads, and
// standard input and output lent to the door for a while.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace door::test {

// The far end of a pseudo-terminal line; the door opens Path.
struct PtyLine {
    int Master = -1;
    std::string Path;
    PtyLine() {
        Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (Master >= 0 && grantpt(Master) == 0 && unlockpt(Master) == 0) Path = ptsname(Master);
    }
    ~PtyLine() { Close(); }
    void Close() {
        if (Master >= 0) close(Master);
        Master = -1;
    }
};

// A connected TCP pair on the loopback: door's end, caller's end. False
// when the system cannot make one.
inline bool TcpPair(int* door, int* caller) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bool ok = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
              listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    *caller = ok ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    ok = ok && *caller >= 0 && connect(*caller, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    *door = ok ? accept(listener, nullptr, nullptr) : -1;
    if (listener >= 0) close(listener);
    return ok && *door >= 0;
}

// Everything that arrives on fd within the time limit (polling, never hanging).
inline std::string ReadFor(int fd, int milliseconds) {
    std::string got;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, milliseconds) > 0 && (p.revents & POLLIN)) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
        milliseconds = 20;  // the rest of a burst
    }
    return got;
}

// Kills the test program if a call that must return at once hangs instead.
struct Watchdog {
    explicit Watchdog(unsigned seconds) { alarm(seconds); }
    ~Watchdog() { alarm(0); }
};

// Puts descriptors in place of standard input and output (-1 closes one)
// and gives the test's own back on Restore or at the end of the scope. While
// they are lent, nothing may be printed: a check's message would go to the
// door's line.
class StandardIo {
  public:
    StandardIo() : in_(dup(0)), out_(dup(1)) {}
    ~StandardIo() { Restore(); }
    StandardIo(const StandardIo&) = delete;
    StandardIo& operator=(const StandardIo&) = delete;
    void Lend(int in, int out) {
        fflush(stdout);
        if (in >= 0)
            dup2(in, 0);
        else
            close(0);
        if (out >= 0)
            dup2(out, 1);
        else
            close(1);
    }
    void Restore() {
        if (in_ < 0) return;
        fflush(stdout);
        dup2(in_, 0);
        dup2(out_, 1);
        close(in_);
        close(out_);
        in_ = out_ = -1;
    }

  private:
    int in_, out_;
};

}  // namespace door::test
