// Runs the built program as a BBS would: in a directory, with an environment,
// and with the caller's line on a socket pair or a pseudo-terminal whose far
// end the test holds (as descriptor 3, or as standard input and output), or
// on standard I/O as two pipes, or on a connection the door makes to a port
// the test listens on. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace door::test {

// Socket and Pty are descriptor 3 (KivaLine=fd:3 unless the environment
// names the line); the Stdio kinds are standard input and output
// (KivaLine=stdio unless named): a read pipe and a write pipe, one
// pseudo-terminal on both, the program's controlling terminal as a BBS's
// forkpty makes it, or one socket on both.
enum class CallerLine { None, Socket, Pty, StdioPipes, StdioPty, StdioSocket };

// Whether the run adds that KivaLine when the environment names no line, or
// passes the environment exactly as given, as a BBS starting a door does.
enum class LineVariable { Added, AsGiven };

class ProgramRun {
  public:
    ProgramRun(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const std::string& dir, CallerLine line,
               LineVariable variable = LineVariable::Added);
    ~ProgramRun();

    // The caller's end is a connection the program made (a tcp: line) and
    // the test accepted: the reads, sends and hang-up below use it.
    void TakeCaller(int fd);

    // Reads the caller's side until text has arrived or the time is up;
    // true when it arrived. Everything read is kept in Received().
    bool ReadUntil(std::string_view text, int timeoutMs);
    const std::string& Received() const { return received_; }
    // Takes in what has arrived on the line and on standard error, waiting
    // up to timeoutMs for the first of it.
    void Collect(int timeoutMs) { Drain(timeoutMs); }
    void Send(std::string_view bytes);
    // Closes the caller's end of the line; on pipes only the door's input
    // ends, and what the door still sends can be read.
    void HangUp();
    void Signal(int signal);
    // The exit code, or -1 if the program had not ended in time.
    int Wait(int timeoutMs);
    // What the program wrote to standard error (complete after Wait).
    const std::string& Errors() const { return errors_; }

  private:
    void Drain(int timeoutMs);

    pid_t pid_ = -1;
    pid_t group_ = -1;  // the program's session and process group (setsid)
    int callerFd_ = -1;
    int sendFd_ = -1;  // the door's input when it is not callerFd_ (pipes)
    int errFd_ = -1;
    std::string received_;
    std::string errors_;
};

// A TCP socket on the loopback: listening, or only bound (nothing listens,
// and nothing else can take the port meanwhile).
struct LoopbackPort {
    explicit LoopbackPort(bool listening);
    ~LoopbackPort();
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    // The door's connection, once it has made one (within five seconds); -1
    // when it has not.
    int Accept() const;

    int Fd = -1;
    int Port = 0;
};

// What a terminal answers to the cursor position request that follows the
// bytes shown (ESC [ 5 ; column R): the column counts the characters drawn
// after the last CR, code points for a UTF-8 terminal, bytes for a code
// page 437 one.
std::string PositionReport(const std::string& shown, bool utf8);

// The paths of the built lastcallers and lastcallers-sample-bbs.
std::string LastCallersPath();
std::string SampleBbsPath();

// Runs a command to completion and returns its exit code.
int RunCommand(const std::vector<std::string>& argv);

// Root may write any file: a test of what the door's user may not write
// runs the program as nobody (uid and gid 65534, through setpriv) when the
// tests run as root, and as the plain user otherwise. Turns program and
// args into the command that does; false when root has no setpriv.
bool AsUnprivilegedUser(std::string& program, std::vector<std::string>& args);

// Reads fd into got until text has arrived, the far end has closed or five
// seconds have passed; true when it arrived.
bool ReadSocketUntil(int fd, std::string& got, const std::string& text);

// A DOOR.SYS of the long form (52 lines, CR LF) for a remote caller, Jane
// Caller on COM1: at 19200 on node 1, every line the door does not read "0";
// set maps a line number, counted from 1 as the file counts its lines, to
// the text it holds instead.
std::string LongDoorSys(const std::map<int, std::string>& set = {});

// A file's bytes ("" when it cannot be read); a file written whole.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// The monotonic clock, in milliseconds.
long NowMs();
// Asks done every 20 ms until it holds or timeoutMs of waiting have passed;
// its last answer.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);

}  // namespace door::test
