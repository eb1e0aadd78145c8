// Start-up cost of the bulletin, run by hand: the time from starting the
// process to the first byte of the screen on the caller's line, and the
// peak memory of the door, over repeated runs on the sample BBS.
//
//   startup_bench LASTCALLERS SAMPLE_BBS_DIR [RUNS [auto]]
//
// SAMPLE_BBS_DIR is written by `lastcallers-sample-bbs DIR 38400`. With "auto" the
// door finds out the caller's character set (KivaCharset=auto) and the
// benchmark answers its position request as a UTF-8 terminal does; the time
// is then to the first byte of the screen after the probe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "door_process.h"

namespace {

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Reads the caller's line until text has arrived (5 s at most); false when
// it did not.
bool ReadUntil(int fd, const std::string& text, std::string& seen) {
    pollfd p{fd, POLLIN, 0};
    char buf[4096];
    while (seen.find(text) == std::string::npos) {
        if (poll(&p, 1, 5000) != 1) return false;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, size_t(n));
    }
    return true;
}

// As a UTF-8 terminal: the probe's one character leaves the cursor in
// column 2. True once the probe has erased what it drew; screenCame tells
// whether the screen's first bytes came in the same read.
bool AnswerProbe(int fd, bool& screenCame) {
    std::string seen;
    if (!ReadUntil(fd, "\x1B[6n", seen)) return false;
    if (write(fd, "\x1B[1;2R", 6) != 6) return false;
    seen.clear();
    const std::string erase = "\r\x1B[K";
    if (!ReadUntil(fd, erase, seen)) return false;
    screenCame = seen.size() > seen.find(erase) + erase.size();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_bench LASTCALLERS SAMPLE_BBS_DIR [RUNS]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::string program = argv[1], dir = argv[2];
    int runs = argc > 3 ? std::atoi(argv[3]) : 50;
    bool probe = argc > 4 && std::string(argv[4]) == "auto";
    if (probe) setenv("KivaCharset", "auto", 1);
    std::vector<double> firstByte;
    long peakKb = 0;
    for (int i = 0; i < runs; ++i) {
        int caller = -1;
        double start = NowMs();
        pid_t pid = StartDoorProcess(program, dir, caller);
        if (pid < 0) return 1;
        pollfd p{caller, POLLIN, 0};
        bool screenCame = false;
        if (probe && !AnswerProbe(caller, screenCame)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(caller);
            continue;
        }
        char first;
        if (screenCame || (poll(&p, 1, 5000) == 1 && recv(caller, &first, 1, MSG_PEEK) == 1))
            firstByte.push_back(NowMs() - start);
        // Let the screen finish, then press Enter and wait for the end.
        char buf[65536];
        for (int k = 0; k < 20 && poll(&p, 1, 20) == 1 && read(caller, buf, sizeof buf) > 0; ++k) {
        }
        if (write(caller, "\r", 1) != 1) kill(pid, SIGTERM);
        while (poll(&p, 1, 2000) == 1 && read(caller, buf, sizeof buf) > 0) {
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        peakKb = std::max(peakKb, usage.ru_maxrss);
        close(caller);
    }
    if (firstByte.empty()) {
        std::fprintf(stderr, "no run sent a byte\n");
        return 1;
    }
    std::sort(firstByte.begin(), firstByte.end());
    std::printf("runs %zu  first byte: median %.2f ms, min %.2f ms, max %.2f ms  peak RSS %ld kB\n",
                firstByte.size(), firstByte[firstByte.size() / 2], firstByte.front(),
                firstByte.back(), peakKb);
    return 0;
}
