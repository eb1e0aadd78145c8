// Idle cost of the whole door, run by hand: the bulletin on the sample BBS
// with a caller on a socket pair who never presses a key, so the door sits
// at its blinking prompt with the session clock running. Reports the
// processor time the door used over ten seconds. KivaMonitor in the
// environment gives the door its monitor socket (to compare the two).
//
//   idle_bench LASTCALLERS SAMPLE_BBS_DIR [SECONDS]
//
// SAMPLE_BBS_DIR is written by `lastcallers-sample-bbs DIR 38400`.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "door_process.h"

namespace {

// Time a process has run on a processor, in seconds: the scheduler's own
// count in nanoseconds, as the clock-tick counts of /proc/PID/stat are too
// coarse for a door that is idle.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    stat >> ns;
    return double(ns) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: idle_bench LASTCALLERS SAMPLE_BBS_DIR [SECONDS]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::string program = argv[1], dir = argv[2];
    int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
    int caller = -1;
    pid_t pid = StartDoorProcess(program, dir, caller);
    if (pid < 0) return 1;
    // The caller's terminal: reads everything, types nothing.
    std::thread reader([fd = caller] {
        char buf[4096];
        while (read(fd, buf, sizeof buf) > 0) {
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double before = CpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double used = CpuSeconds(pid) - before;
    std::printf("door at its prompt for %d s: %.4f s of processor time (%.3f %% of a core)\n",
                seconds, used, 100.0 * used / seconds);
    if (write(caller, "\r", 1) != 1) kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    shutdown(caller, SHUT_RDWR);
    reader.join();
    return 0;
}
