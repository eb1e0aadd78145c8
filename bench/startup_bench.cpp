// Start-up cost of the bulletin, run by hand: the time from starting the
// process to the first byte of the screen on the caller's line, and the
// peak memory of the door, over repeated runs on the sample BBS.
//
//   startup_bench [--floor FLOOR | --once] [--headed] LASTCALLERS SAMPLE_BBS_DIR [RUNS [auto]]
//
// SAMPLE_BBS_DIR is written by `lastcallers-sample-bbs DIR 38400`. With "auto" the
// door finds out the caller's character set and wrap (KivaCharset=auto) and
// the benchmark answers its position requests as a UTF-8 terminal that wraps
// late does; the time is then to the first byte of the screen after the probe.
//
// --floor FLOOR (first_byte_floor, built beside this) starts FLOOR and the
// door in turn, each run one of each, as the same caller on the same line,
// and prints both medians and the median of the run-by-run ratio door/floor,
// so that a machine whose speed drifts still compares the two fairly, and
// the ratio of the two minima, which a machine loaded by others still shows.
// --once starts LASTCALLERS (the door or the floor) once, waits for its first
// byte, kills it and ends: a whole-process timer run on `startup_bench
// --once FLOOR DIR` against `startup_bench --once LASTCALLERS DIR` pairs the
// two from outside, the cost of this program's own start on both sides.
//
// At the prompt the door's resident memory is read from /proc/PID/smaps:
// the whole, and the pages of the program's own file (code, tables and
// data it touched). --headed gives the door a terminal of the benchmark's
// (a pty of 80 x 25, TERM=xterm) as the sysop's screen instead of none.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

// As a UTF-8 terminal that wraps late: the probe's one character leaves the
// cursor in column 2, its blank in column 80 leaves it there. True once the
// probe has erased what it drew; screenCame tells whether the screen's first
// bytes came in the same read.
bool AnswerProbe(int fd, bool& screenCame) {
    std::string seen;
    if (!ReadUntil(fd, "\x1B[79C \x1B[6n", seen)) return false;
    const std::string answers = "\x1B[1;2R\x1B[1;80R";
    if (write(fd, answers.data(), answers.size()) != ssize_t(answers.size())) return false;
    seen.clear();
    const std::string erase = "\r\x1B[K";
    if (!ReadUntil(fd, erase, seen)) return false;
    screenCame = seen.size() > seen.find(erase) + erase.size();
    return true;
}

// The door's resident memory at its prompt, in kB.
struct PromptMemory {
    long total = -1;  // every mapping
    long own = -1;    // the mappings of the program's own file
};

PromptMemory ReadPromptMemory(pid_t pid, const std::string& program) {
    char* absolute = realpath(program.c_str(), nullptr);
    std::string path = absolute ? absolute : program;
    std::free(absolute);
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    PromptMemory memory;
    bool ownMapping = false;
    std::string line;
    while (std::getline(smaps, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first.empty()) continue;
        if (first.back() != ':') {
            // A mapping's first line: range, permissions, offset, device, inode, path.
            std::string skip, name;
            fields >> skip >> skip >> skip >> skip >> name;
            ownMapping = name == path;
        } else if (first == "Rss:") {
            long kb = 0;
            fields >> kb;
            memory.total = std::max(memory.total, 0L) + kb;
            if (ownMapping) memory.own = std::max(memory.own, 0L) + kb;
        }
    }
    return memory;
}

// The sysop's terminal for --headed: a pty of 80 x 25 whose far end the
// benchmark reads away; its name is the door's KivaLocal.
struct SysopTerminal {
    int master = -1;
    std::string name;
};

bool OpenSysopTerminal(SysopTerminal& terminal) {
    terminal.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal.master < 0 || grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0)
        return false;
    char name[PATH_MAX];
    if (ptsname_r(terminal.master, name, sizeof name) != 0) return false;
    terminal.name = name;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(terminal.master, TIOCSWINSZ, &size);
    fcntl(terminal.master, F_SETFL, O_NONBLOCK);
    return true;
}

void DrainTerminal(const SysopTerminal& terminal) {
    char buf[65536];
    while (terminal.master >= 0 && read(terminal.master, buf, sizeof buf) > 0) {
    }
}

// One start of program: the milliseconds to its first byte on the line
// (negative when none came), then, for the door, the rest of its screen,
// Enter and its end. A floor (or --once) is not waited for beyond its byte.
double TimeFirstByte(const std::string& program, const std::string& dir, bool probe, bool kill,
                     const SysopTerminal& terminal, long& peakKb, PromptMemory& atPrompt) {
    int caller = -1;
    double start = NowMs();
    pid_t pid = StartDoorProcess(program, dir, caller,
                                 terminal.name.empty() ? "none" : terminal.name);
    if (pid < 0) return -1;
    pollfd p{caller, POLLIN, 0};
    bool screenCame = false;
    double firstByte = -1;
    if (!probe || AnswerProbe(caller, screenCame)) {
        char first;
        if (screenCame || (poll(&p, 1, 5000) == 1 && recv(caller, &first, 1, MSG_PEEK) == 1))
            firstByte = NowMs() - start;
    }
    if (kill || firstByte < 0) {
        ::kill(pid, SIGKILL);
    } else {
        // Let the screen finish, then press Enter and wait for the end.
        char buf[65536];
        for (int k = 0; k < 20 && poll(&p, 1, 20) == 1 && read(caller, buf, sizeof buf) > 0; ++k) {
            DrainTerminal(terminal);
        }
        DrainTerminal(terminal);
        atPrompt = ReadPromptMemory(pid, program);
        if (write(caller, "\r", 1) != 1) ::kill(pid, SIGTERM);
        while (poll(&p, 1, 2000) == 1 && read(caller, buf, sizeof buf) > 0) {
            DrainTerminal(terminal);
        }
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    peakKb = std::max(peakKb, usage.ru_maxrss);
    close(caller);
    return firstByte;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string floor;
    bool once = false, headed = false;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        std::string option = argv[arg];
        if (option == "--once") {
            once = true;
        } else if (option == "--headed") {
            headed = true;
        } else if (option == "--floor" && arg + 1 < argc) {
            floor = argv[++arg];
        } else {
            break;
        }
    }
    if (argc - arg < 2) {
        std::fprintf(stderr,
                     "usage: startup_bench [--floor FLOOR | --once] [--headed] LASTCALLERS "
                     "SAMPLE_BBS_DIR "
                     "[RUNS [auto]]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::string program = argv[arg], dir = argv[arg + 1];
    int runs = once ? 1 : argc > arg + 2 ? std::atoi(argv[arg + 2]) : 50;
    bool probe = argc > arg + 3 && std::string(argv[arg + 3]) == "auto";
    if (probe) setenv("KivaCharset", "auto", 1);
    SysopTerminal terminal, noTerminal;
    if (headed) {
        setenv("TERM", "xterm", 1);
        if (!OpenSysopTerminal(terminal)) {
            std::perror("startup_bench: pty");
            return 1;
        }
    }
    std::vector<double> firstByte, floorByte, ratio, promptKb, promptOwnKb;
    long peakKb = 0, floorKb = 0;
    for (int i = 0; i < runs; ++i) {
        double f = 0;
        PromptMemory memory;
        if (!floor.empty() &&
            (f = TimeFirstByte(floor, dir, false, true, noTerminal, floorKb, memory)) < 0)
            continue;
        double d = TimeFirstByte(program, dir, probe, once, terminal, peakKb, memory);
        if (d < 0) continue;
        firstByte.push_back(d);
        if (memory.total >= 0) promptKb.push_back(double(memory.total));
        if (memory.own >= 0) promptOwnKb.push_back(double(memory.own));
        if (floor.empty()) continue;
        floorByte.push_back(f);
        ratio.push_back(d / f);
    }
    if (firstByte.empty()) {
        std::fprintf(stderr, "no run sent a byte\n");
        return 1;
    }
    if (once) return 0;
    std::printf("runs %zu  first byte: median %.2f ms, min %.2f ms, max %.2f ms  peak RSS %ld kB\n",
                firstByte.size(), Median(firstByte),
                *std::min_element(firstByte.begin(), firstByte.end()),
                *std::max_element(firstByte.begin(), firstByte.end()), peakKb);
    if (!promptKb.empty()) {
        std::printf("%s at the prompt: median RSS %.0f kB, of which the program's own file %.0f kB\n",
                    headed ? "headed" : "headless", Median(promptKb),
                    promptOwnKb.empty() ? 0.0 : Median(promptOwnKb));
    }
    if (!floor.empty()) {
        // On a loaded machine the medians of both carry the wait for a CPU;
        // the minima, each side's best start, still compare the programs.
        double floorMin = *std::min_element(floorByte.begin(), floorByte.end());
        double doorMin = *std::min_element(firstByte.begin(), firstByte.end());
        std::printf(
            "floor first byte: median %.2f ms, min %.2f ms  door/floor run by run: median %.2f, "
            "min %.2f, max %.2f  best against best: %.2f\n",
            Median(floorByte), floorMin, Median(ratio), *std::min_element(ratio.begin(), ratio.end()),
            *std::max_element(ratio.begin(), ratio.end()), doorMin / floorMin);
    }
    return 0;
}
