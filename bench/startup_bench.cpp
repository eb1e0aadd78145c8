// Start-up cost of the bulletin, run by hand: the time from starting the
// process to the first byte of the screen on the caller's line, and the
// peak memory of the door, over repeated runs on the sample BBS.
//
//   startup_bench LASTCALLERS SAMPLE_BBS_DIR [RUNS]
//
// SAMPLE_BBS_DIR is written by `make_sample_bbs DIR 38400`.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_bench LASTCALLERS SAMPLE_BBS_DIR [RUNS]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::string program = argv[1], dir = argv[2];
    int runs = argc > 3 ? std::atoi(argv[3]) : 50;
    std::vector<double> firstByte;
    long peakKb = 0;
    for (int i = 0; i < runs; ++i) {
        int caller = -1;
        double start = NowMs();
        pid_t pid = StartDoorProcess(program, dir, caller);
        if (pid < 0) return 1;
        pollfd p{caller, POLLIN, 0};
        char first;
        if (poll(&p, 1, 5000) == 1 && recv(caller, &first, 1, MSG_PEEK) == 1)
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
