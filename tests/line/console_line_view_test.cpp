// The console's own line input in the terminal view, in a child process on
// a pseudo-terminal (ncurses state is process-wide): the sysop's typing is
// read and echoed, and a signal that asks the door to end ends the line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "door/core/session_record.h"
#include "door/line/line_signals.h"
#include "door/line/local_console.h"
#include "door/line/terminal_view.h"

namespace door {
namespace {

bool HaveTerminfo() {
    struct stat st {};
    return stat("/usr/share/terminfo/x/xterm-256color", &st) == 0 ||
           stat("/lib/terminfo/x/xterm-256color", &st) == 0;
}

// Runs body in a child whose sysop terminal is a fresh pseudo-terminal,
// after sending keys to it; the child's exit code, or -1 when it is stuck.
int InView(const std::string& keys, const std::function<int()>& body) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1, slave = -1;
    char name[128];
    if (openpty(&master, &slave, name, nullptr, &ws) != 0) return -2;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        close(master);
        alarm(10);  // a line input that never ends is a failure, not a hung test run
        setenv("TERM", "xterm-256color", 1);
        setenv("KivaLocal", name, 1);
        unsetenv("KivaLine");
        ConEndView();
        ResetSession();
        ConStartView();
        if (!TermViewActive()) _exit(2);
        int result = body();
        ConEndView();
        _exit(result);
    }
    int status = 0;
    bool sent = keys.empty(), drawn = false;
    for (int i = 0; i < 600; ++i) {
        // The view's output is read so the child never blocks on a full
        // terminal; the keys go once the view has drawn (it flushes input
        // typed before it started).
        pollfd p{master, POLLIN, 0};
        char buf[4096];
        if (poll(&p, 1, 20) > 0 && read(master, buf, sizeof buf) > 0) drawn = true;
        if (drawn && !sent && i > 10) {
            if (write(master, keys.data(), keys.size()) != ssize_t(keys.size())) break;
            sent = true;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        status = -1;
    }
    close(master);
    close(slave);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ConsoleLineInView, ReadsWhatTheSysopTypes) {
    if (!HaveTerminfo()) GTEST_SKIP() << "terminfo for xterm-256color is needed";
    EXPECT_EQ(InView("chat\x7F\x7F"
                     "apture.log\r",
                     [] {
                         std::string line = ConReadLine();
                         std::string row;
                         for (int col = 1; col <= 11; ++col) row += char(ScreenCell(col, 1)[0]);
                         return line == "chapture.log" && row == "chapture.lo" ? 0 : 1;
                     }),
              0);
}

TEST(ConsoleLineInView, EndsWhenTheDoorIsAskedToEnd) {
    if (!HaveTerminfo()) GTEST_SKIP() << "terminfo for xterm-256color is needed";
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        EXPECT_EQ(InView("",
                         [signal] {
                             InstallLineSignals();
                             raise(signal);
                             return ConReadLine().empty() ? 0 : 1;
                         }),
                  0);
    }
}

}  // namespace
}  // namespace door
