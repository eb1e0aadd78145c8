// Starting the built program with a caller's line, for end-to-end tests.
#include "e2e/program_run.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// Runs a child program on a caller's line and keeps the test's ends of that line and of standard
// error. The ProgramRun constructor sets up the descriptors and the environment and then forks.
// Afterwards Drain moves whatever has arrived into received_ and errors_, and ReadUntil, Wait and
// HangUp go through it. pid_ is positive until the program is reaped, while group_ keeps its
// number for the destructor's clean-up. The free functions around the class make drop files,
// loopback ports and terminal answers for the tests.
extern char** environ;

namespace door::test {

namespace {

// The pointers lead into the strings themselves, so the vector passed in must outlive the result
// and stay unchanged. The closing null is the end mark that execve and posix_spawnp look for.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    // Counts the sleeps, not the time done itself takes. With timeoutMs 50 it asks at 0, 20 and
    // 40, and once more after the third sleep.
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

bool ReadSocketUntil(int fd, std::string& got, const std::string& text) {
    // At most 250 rounds of up to 20 ms each. Text already in got ends the loop before anything is
    // read.
    for (int i = 0; i < 250 && got.find(text) == std::string::npos; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) != 1) continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return got.find(text) != std::string::npos;
}

std::string LongDoorSys(const std::map<int, std::string>& set) {
    std::vector<std::string> lines(52, "0");
    lines[0] = "COM1:";        // 1 port
    lines[1] = "19200";        // 2 baud rate
    lines[3] = "1";            // 4 node
    lines[9] = "Jane Caller";  // 10 full name
    lines[10] = "Here";        // 11 calling from
    lines[14] = "50";          // 15 security level
    lines[18] = "30";          // 19 minutes left
    lines[19] = "GR";          // 20 graphics
    lines[20] = "24";          // 21 page length
    lines[35] = "Jane";        // 36 alias
    // A number outside 1 to 52 throws from at(): 53 is one past the end, and 0 wraps round to a
    // huge index.
    for (const auto& [number, text] : set) lines.at(size_t(number) - 1) = text;
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so a program started next finds
    // the bytes in the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string LastCallersPath() {
    return KIVA_LASTCALLERS;
}
std::string SampleBbsPath() {
    return KIVA_SAMPLE_BBS;
}

ProgramRun::ProgramRun(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& dir, CallerLine line,
                       LineVariable variable) {
    int doorFd = -1;
    int doorIn = -1, doorOut = -1;  // the door's standard input and output
    if (line == CallerLine::Socket || line == CallerLine::StdioSocket) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
        callerFd_ = fds[0];
        if (line == CallerLine::Socket)
            doorFd = fds[1];
        else
            doorIn = doorOut = fds[1];
    } else if (line == CallerLine::Pty || line == CallerLine::StdioPty) {
        int slave = -1;
        if (openpty(&callerFd_, &slave, nullptr, nullptr, nullptr) != 0) return;
        if (line == CallerLine::Pty)
            doorFd = slave;
        else
            doorIn = doorOut = slave;
    } else if (line == CallerLine::StdioPipes) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        doorIn = in[0];
        sendFd_ = in[1];
        callerFd_ = out[0];
        doorOut = out[1];
    }
    bool stdio = doorIn >= 0;
    int errPipe[2];
    if (pipe(errPipe) != 0) return;
    errFd_ = errPipe[0];

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // The test's own environment, less the door's variables and those that
    // env gives anew.
    auto givenAnew = [&env](const std::string& entry) {
        // Compares the name together with its '=', so a given TZ=... drops an inherited TZ=UTC but
        // keeps TZDIR=.... Otherwise a name could stand twice in envp, with the inherited value
        // first.
        for (const std::string& e : env) {
            size_t name = e.find('=');
            if (name != std::string::npos && entry.compare(0, name + 1, e, 0, name + 1) == 0)
                return true;
        }
        return false;
    };
    std::vector<std::string> envp;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("Kiva", 0) == 0 || entry.rfind("RA=", 0) == 0 ||
            entry.rfind("DORINFO=", 0) == 0 || entry.rfind("DORNODE=", 0) == 0 ||
            entry.rfind("DOOR32=", 0) == 0 || entry.rfind("DOORSYS=", 0) == 0 || givenAnew(entry))
            continue;
        envp.push_back(entry);
    }
    envp.insert(envp.end(), env.begin(), env.end());
    // A DOOR32.SYS names the descriptor itself, as does a KivaLine given.
    bool named = variable == LineVariable::AsGiven;
    // Looking through env is enough here, since inherited Kiva and DOOR32 entries were dropped
    // above.
    for (const std::string& entry : env)
        named = named || entry.rfind("KivaLine=", 0) == 0 || entry.rfind("DOOR32=", 0) == 0;
    if (doorFd >= 0 && !named) envp.push_back("KivaLine=fd:3");
    if (stdio && !named) envp.push_back("KivaLine=stdio");

    pid_ = fork();
    if (pid_ == 0) {
        // The child: a session of its own (no controlling terminal, as a door
        // started by a BBS service, unless the caller's line is a
        // pseudo-terminal on standard I/O), the caller's line as descriptor 3
        // or as standard input and output.
        setsid();
        if (doorFd >= 0) dup2(doorFd, 3);
        int devnull = open("/dev/null", O_RDWR);
        dup2(stdio ? doorIn : devnull, 0);
        dup2(stdio ? doorOut : devnull, 1);
        // Has to follow setsid, as only a session leader can take a controlling terminal, and the
        // dup2 that puts the pseudo-terminal on descriptor 0.
        if (line == CallerLine::StdioPty) ioctl(0, TIOCSCTTY, 0);
        dup2(errPipe[1], 2);
        // Only the line the BBS hands over stays open (not, say, the test's
        // end of the door's input, or the door would never see it end).
        if (doorFd < 0) close(3);
        // Comes after the dup2 calls because it closes the originals they copied; the copies on 0
        // to 3 remain.
        for (int fd = 4; fd < 1024; ++fd) close(fd);
        // _exit leaves out the exit handlers and buffered output inherited from the test process.
        // A failed chdir or execve thus shows up in Wait as 127.
        if (chdir(dir.c_str()) != 0) _exit(127);
        auto a = Pointers(argv);
        auto e = Pointers(envp);
        execve(program.c_str(), a.data(), e.data());
        _exit(127);
    }
    // The child's setsid makes it leader of a group numbered like its own pid, which is why the
    // destructor can signal the negative number.
    group_ = pid_;
    // While the test held copies of the door's ends, it would never see end of file on its own.
    close(errPipe[1]);
    if (doorFd >= 0) close(doorFd);
    if (doorIn >= 0) close(doorIn);
    if (doorOut >= 0 && doorOut != doorIn) close(doorOut);
    // Drain reads until nothing is left, and on a blocking descriptor the read after the last byte
    // would hang.
    if (callerFd_ >= 0) fcntl(callerFd_, F_SETFL, fcntl(callerFd_, F_GETFL) | O_NONBLOCK);
    fcntl(errFd_, F_SETFL, fcntl(errFd_, F_GETFL) | O_NONBLOCK);
}

// The program, and whatever it started in its session, is asked to end
// (SIGTERM), then killed if it has not ended within two seconds: whether the
// test passed or failed, nothing it started outlives it.
ProgramRun::~ProgramRun() {
    // Wait sets pid_ to -1 once it has reaped the program; from then on only group_ tells what may
    // still be running.
    if (pid_ > 0) {
        kill(-pid_, SIGTERM);
        bool ended = WaitFor([this] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 2000);
        // Sent even when the program ended in time, since others in its group may have ignored
        // SIGTERM.
        kill(-pid_, SIGKILL);
        if (!ended) waitpid(pid_, nullptr, 0);
    } else if (group_ > 0 && kill(-group_, 0) == 0) {
        // The program has ended; what it left running in its group goes too.
        kill(-group_, SIGKILL);
    }
    if (callerFd_ >= 0) close(callerFd_);
    if (sendFd_ >= 0) close(sendFd_);
    if (errFd_ >= 0) close(errFd_);
}

// Takes ownership of fd: HangUp, the destructor or a later call closes it. A -1 from a failed
// Accept leaves the run without a line.
void ProgramRun::TakeCaller(int fd) {
    if (callerFd_ >= 0) close(callerFd_);
    callerFd_ = fd;
    if (callerFd_ >= 0) fcntl(callerFd_, F_SETFL, fcntl(callerFd_, F_GETFL) | O_NONBLOCK);
}

void ProgramRun::Drain(int timeoutMs) {
    // poll skips negative descriptors, so a line that is absent or hung up needs no special case.
    pollfd fds[2] = {{callerFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0) return;
    char buf[4096];
    ssize_t n;
    if (callerFd_ >= 0)
        while ((n = read(callerFd_, buf, sizeof buf)) > 0) received_.append(buf, size_t(n));
    if (errFd_ >= 0)
        while ((n = read(errFd_, buf, sizeof buf)) > 0) errors_.append(buf, size_t(n));
}

// Searches everything received since the start, so text that came during an earlier call matches
// at once. Waiting in slices of at most 50 ms lets the text be looked for again while standard
// error keeps the poll busy.
bool ProgramRun::ReadUntil(std::string_view text, int timeoutMs) {
    long end = NowMs() + timeoutMs;
    while (received_.find(text) == std::string::npos) {
        long left = end - NowMs();
        if (left <= 0) return false;
        Drain(int(left < 50 ? left : 50));
    }
    return true;
}

void ProgramRun::Send(std::string_view bytes) {
    int fd = sendFd_ >= 0 ? sendFd_ : callerFd_;
    if (fd >= 0 && write(fd, bytes.data(), bytes.size()) < 0) return;
}

void ProgramRun::HangUp() {
    // Takes in what has already arrived, which closing callerFd_ would lose.
    Drain(0);
    if (sendFd_ >= 0) {
        close(sendFd_);
        sendFd_ = -1;
        return;
    }
    if (callerFd_ >= 0) close(callerFd_);
    callerFd_ = -1;
}

void ProgramRun::Signal(int signal) {
    // Reaches the program alone, not its group. The check matters because kill with -1 signals
    // every process the user may signal.
    if (pid_ > 0) kill(pid_, signal);
}

int ProgramRun::Wait(int timeoutMs) {
    long end = NowMs() + timeoutMs;
    int status = 0;
    while (pid_ > 0) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        if (NowMs() >= end) return -1;
        // Emptying the line while waiting keeps a program with much output from blocking on a full
        // pipe and never ending.
        Drain(10);
    }
    // Up to 20 ms more to gather what was written just before the exit.
    for (int i = 0; i < 10; ++i) Drain(2);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Death by signal is reported as a shell does it: SIGTERM, 15, gives 143.
    return 128 + WTERMSIG(status);
}

LoopbackPort::LoopbackPort(bool listening) {
    Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is 0, so the system picks a free one and getsockname reads it back. Port
    // stays 0 if any of these steps fails.
    if (bind(Fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
        (!listening || listen(Fd, 4) == 0) &&
        getsockname(Fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        Port = ntohs(addr.sin_port);
}

LoopbackPort::~LoopbackPort() {
    close(Fd);
}

int LoopbackPort::Accept() const {
    pollfd p{Fd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return -1;
    return accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
}

std::string PositionReport(const std::string& shown, bool utf8) {
    size_t cr = shown.rfind('\r');
    std::string drawn = shown.substr(cr == std::string::npos ? 0 : cr + 1);
    int column = 1;
    // Leaves out UTF-8 continuation bytes (10xxxxxx). After a CR, "ab" and the three-byte │ give
    // column 4 in UTF-8 and 6 when bytes are counted. Bytes of an escape sequence would count as
    // well.
    for (unsigned char c : drawn) column += !utf8 || (c & 0xC0) != 0x80;
    return "\x1B[5;" + std::to_string(column) + "R";
}

int RunCommand(const std::vector<std::string>& argv) {
    std::vector<std::string> copy = argv;
    auto a = Pointers(copy);
    pid_t pid;
    // Unlike the execve in ProgramRun, this searches PATH for the command.
    if (posix_spawnp(&pid, a[0], nullptr, nullptr, a.data(), environ) != 0) return -1;
    int status = 0;
    // Tries again when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool AsUnprivilegedUser(std::string& program, std::vector<std::string>& args) {
    if (geteuid() != 0) return true;
    if (RunCommand({"sh", "-c", "command -v setpriv >/dev/null"}) != 0) return false;
    // The original program becomes an argument before program is overwritten below: /x/door with
    // -D f turns into setpriv, its three options, /x/door, -D, f.
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    program = "/usr/bin/setpriv";
    return true;
}

}  // namespace door::test
