// The monitor's attach, run by hand: the time from a monitor's connect to
// the whole screen, measured twice over repeated attaches to one idle door
// (the bulletin at its prompt on the sample BBS):
//   socket: connect and hello to the first complete screen frame;
//   terminal: lastcallers-monitor started on a pseudo-terminal to the last
//   row of the screen drawn there (the status line's second row).
// Then the door's processor time over ten seconds at its prompt with a
// monitor attached (the blinking prompt sends two frames a second).
//
//   monitor_bench LASTCALLERS LASTCALLERS_MONITOR SAMPLE_BBS_DIR [RUNS]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "door_process.h"

namespace {

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void Report(const char* what, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("%s: no run completed\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-9s runs %zu  median %.2f ms, min %.2f ms, max %.2f ms\n", what, ms.size(),
                ms[ms.size() / 2], ms.front(), ms.back());
}

// Connect, hello, and wait for the first whole frame; -1 on failure.
double AttachOnce(const std::string& path) {
    double start = NowMs();
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    std::string hello = std::string("KivaMonitor 1") + '\0' + "bench";
    std::string message = std::string("H") + char(hello.size()) + '\0' + hello;
    if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) < 0) return -1;
    std::string got;
    char buffer[16384];
    double result = -1;
    pollfd p{fd, POLLIN, 0};
    while (result < 0 && poll(&p, 1, 2000) == 1) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
        // Messages: type, 16-bit length, payload; a frame is 4002 bytes.
        for (size_t at = 0; at + 3 <= got.size();) {
            size_t length = uint8_t(got[at + 1]) | (uint8_t(got[at + 2]) << 8);
            if (at + 3 + length > got.size()) break;
            if (got[at] == 'S') result = NowMs() - start;
            at += 3 + length;
        }
    }
    close(fd);
    return result;
}

// The monitor program on a pseudo-terminal until the screen's last row is drawn.
double MonitorOnce(const std::string& monitor, const std::string& dir) {
    double start = NowMs();
    int master = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        execl(monitor.c_str(), monitor.c_str(), dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string got;
    char buffer[16384];
    double result = -1;
    pollfd p{master, POLLIN, 0};
    while (result < 0 && poll(&p, 1, 2000) == 1) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
        if (got.find("Security:") != std::string::npos &&
            got.find("[F9]=Help") != std::string::npos)
            result = NowMs() - start;
    }
    // Detach, and read to the monitor's end.
    if (write(master, "\x1d", 1) != 1) kill(pid, SIGTERM);
    while (poll(&p, 1, 1000) == 1 && read(master, buffer, sizeof buffer) > 0) {
    }
    waitpid(pid, nullptr, 0);
    close(master);
    return result;
}

// Time a process has run on a processor, in seconds.
double CpuSeconds(pid_t pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/schedstat").c_str(), "r");
    unsigned long long ns = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%llu", &ns) != 1) ns = 0;
        std::fclose(f);
    }
    return double(ns) / 1e9;
}

// A monitor attached for some seconds that reads every frame.
double AttachedIdle(pid_t door, const std::string& path, int seconds) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    std::string hello = std::string("KivaMonitor 1") + '\0' + "bench";
    std::string message = std::string("H") + char(hello.size()) + '\0' + hello;
    if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) < 0) return -1;
    double before = CpuSeconds(door), end = NowMs() + seconds * 1000.0;
    char buffer[16384];
    pollfd p{fd, POLLIN, 0};
    while (NowMs() < end) {
        if (poll(&p, 1, 100) == 1 && recv(fd, buffer, sizeof buffer, 0) <= 0) break;
    }
    double used = CpuSeconds(door) - before;
    close(fd);
    return used;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(
            stderr, "usage: monitor_bench LASTCALLERS LASTCALLERS_MONITOR SAMPLE_BBS_DIR [RUNS]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::string program = argv[1], monitor = argv[2], dir = argv[3];
    int runs = argc > 4 ? std::atoi(argv[4]) : 50;
    char monitorDir[] = "/tmp/monitor-bench-XXXXXX";
    if (mkdtemp(monitorDir) == nullptr) return 1;
    setenv("KivaMonitor", monitorDir, 1);
    int caller = -1;
    pid_t pid = StartDoorProcess(program, dir, caller);
    if (pid < 0) return 1;
    std::thread reader([fd = caller] {
        char buf[4096];
        while (read(fd, buf, sizeof buf) > 0) {
        }
    });
    std::string path = std::string(monitorDir) + "/node1.sock";
    struct stat st {};
    for (int i = 0; i < 100 && stat(path.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<double> socketMs, terminalMs;
    for (int i = 0; i < runs; ++i) {
        double ms = AttachOnce(path);
        if (ms >= 0) socketMs.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int i = 0; i < runs; ++i) {
        double ms = MonitorOnce(monitor, monitorDir);
        if (ms >= 0) terminalMs.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Report("socket", socketMs);
    Report("terminal", terminalMs);
    double used = AttachedIdle(pid, path, 10);
    std::printf("attached  door at its prompt for 10 s: %.4f s of processor time\n", used);
    if (write(caller, "\r", 1) != 1) kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    shutdown(caller, SHUT_RDWR);
    reader.join();
    rmdir(monitorDir);
    return 0;
}
