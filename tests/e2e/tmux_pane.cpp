// Driving a private tmux server for end-to-end tests of the terminal side:
// the door's local screen and the monitor program as a sysop sees them.
#include "e2e/tmux_pane.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "e2e/program_run.h"

namespace door::test {

TmuxServer::TmuxServer(const std::string& name, int cols, int rows)
    : socket_("kiva-" + name + "-" + std::to_string(getpid())), cols_(cols), rows_(rows) {}

bool TmuxServer::Open(const std::string& window, const std::string& line,
                      const std::vector<std::string>& unset, const std::string& shell) {
    std::vector<std::string> argv{"tmux", "-L", socket_};
    if (!running_) {
        argv.insert(argv.end(), {"new-session", "-d", "-s", "s", "-n", window, "-x",
                                 std::to_string(cols_), "-y", std::to_string(rows_)});
    } else {
        argv.insert(argv.end(), {"new-window", "-d", "-t", "s", "-n", window});
    }
    argv.push_back("env");
    for (const std::string& name : unset) argv.insert(argv.end(), {"-u", name});
    argv.insert(argv.end(), {"TERM=xterm-256color", shell, "-c", line});
    // Once asked, the server may be there even if this failed: Kill ends it.
    running_ = true;
    return RunCommand(argv) == 0;
}

void TmuxServer::Keys(const std::string& window, const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"tmux", "-L", socket_, "send-keys", "-t", Target(window)};
    argv.insert(argv.end(), keys.begin(), keys.end());
    RunCommand(argv);
}

std::vector<std::string> TmuxServer::Capture(const std::string& window, bool joined) {
    std::string command =
        "tmux -L " + socket_ + " capture-pane -p " + (joined ? "-J " : "") + "-t " + Target(window);
    std::vector<std::string> rows;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[1024];
        while (fgets(line, sizeof line, pipe)) {
            std::string row = line;
            if (!row.empty() && row.back() == '\n') row.pop_back();
            rows.push_back(row);
        }
        pclose(pipe);
    }
    rows.resize(size_t(rows_));
    return rows;
}

bool TmuxServer::WaitForScreen(const std::string& window,
                               const std::function<bool(const std::vector<std::string>&)>& done,
                               std::vector<std::string>& rows, int timeoutMs, bool joined) {
    return WaitFor(
        [&] {
            rows = Capture(window, joined);
            return done(rows);
        },
        timeoutMs);
}

pid_t TmuxServer::PanePid(const std::string& window) {
    std::string command =
        "tmux -L " + socket_ + " display -p -t " + Target(window) + " '#{pane_pid}'";
    int pid = 0;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (fscanf(pipe, "%d", &pid) != 1) pid = 0;
        pclose(pipe);
    }
    return pid;
}

void TmuxServer::KillWindow(const std::string& window) {
    RunCommand({"tmux", "-L", socket_, "kill-window", "-t", Target(window)});
}

void TmuxServer::Kill() {
    if (!running_) return;
    running_ = false;
    // What runs in the windows is asked to end (SIGTERM to each pane's
    // process group), then killed after two seconds: passed or failed, the
    // test leaves no door running. Only then does the server go.
    std::vector<pid_t> panes;
    std::string list = "tmux -L " + socket_ + " list-panes -a -F '#{pane_pid}' 2>/dev/null";
    if (FILE* pipe = popen(list.c_str(), "r")) {
        for (int pid; fscanf(pipe, "%d", &pid) == 1;)
            if (pid > 0) panes.push_back(pid);
        pclose(pipe);
    }
    for (pid_t pane : panes) kill(-pane, SIGTERM);
    WaitFor(
        [&] {
            for (pid_t pane : panes)
                if (kill(-pane, 0) == 0) return false;
            return true;
        },
        2000);
    for (pid_t pane : panes) kill(-pane, SIGKILL);
    // kill-server returns before the server has gone; a new session asked
    // for meanwhile would reach the dying one, so wait (bounded) for its end.
    pid_t server = 0;
    std::string command = "tmux -L " + socket_ + " display -p '#{pid}' 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (fscanf(pipe, "%d", &server) != 1) server = 0;
        pclose(pipe);
    }
    RunCommand({"tmux", "-L", socket_, "kill-server"});
    if (server > 0) WaitFor([&] { return kill(server, 0) != 0; }, 5000);
}

int ExitCodeIn(const std::string& path, int timeoutMs) {
    WaitFor([&] { return std::filesystem::exists(path); }, timeoutMs);
    std::ifstream in(path);
    int code = -1;
    in >> code;
    return code;
}

}  // namespace door::test
