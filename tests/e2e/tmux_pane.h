// A tmux server of the test's own, on a private socket, whose windows are
// real terminals of a fixed size: commands are started in them, keys typed
// into them with send-keys and their screens read back with capture-pane.
// Every wait is bounded; the server goes when the object does.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace door::test {

class TmuxServer {
  public:
    // A server on the socket kiva-NAME-PID, its session cols x rows.
    TmuxServer(const std::string& name, int cols, int rows);
    ~TmuxServer() { Kill(); }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    // Starts `env -u UNSET... TERM=xterm-256color SHELL -c LINE` in a new
    // detached window; the first window makes the session (and the server).
    // True when tmux started it.
    bool Open(const std::string& window, const std::string& line,
              const std::vector<std::string>& unset = {}, const std::string& shell = "sh");

    // Types each of keys (send-keys words) into the window in one send-keys.
    void Keys(const std::string& window, const std::vector<std::string>& keys);
    // The window's rows of text (as many as the session has), wrapped rows
    // joined when asked.
    std::vector<std::string> Capture(const std::string& window, bool joined = false);
    // Captures until done holds for the rows or timeoutMs have passed;
    // rows holds the last capture.
    bool WaitForScreen(const std::string& window,
                       const std::function<bool(const std::vector<std::string>&)>& done,
                       std::vector<std::string>& rows, int timeoutMs, bool joined = false);
    // The process the window's shell runs as.
    pid_t PanePid(const std::string& window);
    void KillWindow(const std::string& window);
    // Ends the server and everything in it; the next Open starts it anew.
    void Kill();

  private:
    std::string Target(const std::string& window) const { return "s:" + window; }

    std::string socket_;
    int cols_, rows_;
    bool running_ = false;
};

// The exit code a command left in path (`echo $? > path`), waiting up to
// timeoutMs for the file; -1 when there is none.
int ExitCodeIn(const std::string& path, int timeoutMs);

}  // namespace door::test
