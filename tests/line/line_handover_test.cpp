// Which line the door speaks on what it is handed. Telnet only where
// KivaLine asks for it or where a DOOR32.SYS hands over a socket by number;
// a terminal, a pair of pipes or standard I/O is a raw line (no offers, no
// doubled 0xFF), and its far end going away is a lost carrier. A host's port
// reached with KivaLine=tcp:HOST:PORT: connected, refused, or not answering
// within the bounded time.
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>
#include <vector>

#include "door/bbsfiles/door32_sys.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/line_signals.h"
#include "door/line/line_state.h"
#include "door/line/line_transport.h"
#include "door/line/local_console.h"
#include "line/fossil_test_util.h"
#include "support/door_test.h"

namespace door::test {
namespace {

using namespace std::string_literals;

// The door's telnet offers at open, in order.
const std::string Offer = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00"s;

enum class Kind { UnixSocket, TcpSocket, Terminal, StdioPipes, StdioSocket, StdioTerminal };

bool OnStdio(Kind kind) {
    return kind == Kind::StdioPipes || kind == Kind::StdioSocket || kind == Kind::StdioTerminal;
}

// What the door is handed and the caller's side of it.
struct Handed {
    int DoorIn = -1, DoorOut = -1;    // the door's descriptors (one for a socket or terminal)
    int FarRead = -1, FarWrite = -1;  // the caller's side
    std::vector<int> Open;

    ~Handed() {
        for (int fd : Open) close(fd);
    }
    // The caller hangs up: for pipes only the door's input ends.
    void HangUp() {
        for (int& fd : Open)
            if (fd == FarWrite) {
                close(fd);
                fd = -1;
            }
    }
};

void Make(Kind kind, Handed& h) {
    int fds[2] = {-1, -1};
    switch (kind) {
        case Kind::UnixSocket:
        case Kind::StdioSocket:
            socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
            h.DoorIn = h.DoorOut = fds[0];
            h.FarRead = h.FarWrite = fds[1];
            h.Open = {fds[0], fds[1]};
            break;
        case Kind::TcpSocket:
            TcpPair(&fds[0], &fds[1]);
            h.DoorIn = h.DoorOut = fds[0];
            h.FarRead = h.FarWrite = fds[1];
            h.Open = {fds[0], fds[1]};
            break;
        case Kind::Terminal:
        case Kind::StdioTerminal:
            openpty(&fds[1], &fds[0], nullptr, nullptr, nullptr);
            h.DoorIn = h.DoorOut = fds[0];
            h.FarRead = h.FarWrite = fds[1];
            h.Open = {fds[0], fds[1]};
            break;
        case Kind::StdioPipes: {
            int in[2], out[2];
            if (pipe(in) != 0 || pipe(out) != 0) ADD_FAILURE() << "pipe failed";
            h.DoorIn = in[0];
            h.DoorOut = out[1];
            h.FarWrite = in[1];
            h.FarRead = out[0];
            h.Open = {in[0], in[1], out[0], out[1]};
            break;
        }
    }
    fcntl(h.FarRead, F_SETFL, fcntl(h.FarRead, F_GETFL) | O_NONBLOCK);
}

// How the line is named: by KivaLine, or by a DOOR32.SYS with KivaLine unset.
enum class Named { Fd, TelnetFd, Stdio, TelnetStdio, Door32Comm1, Door32Comm2 };

struct HandoverCase {
    const char* Name;
    Kind Given;
    Named By;
    int Handle;  // a DOOR32.SYS's handle on standard I/O (0 or 1)
    bool Telnet;
    LineKind Line;
};

void PrintTo(const HandoverCase& c, std::ostream* os) {
    *os << c.Name;
}

// What the door did, taken while standard I/O was lent to it.
struct Seen {
    std::string Door32Problem;
    bool Opened = false;
    LineKind Line = LineNone;
    bool Telnet = false;
    std::string AtOpen, Sent;
    std::string Keys;
    bool CarrierLost = false;
};

// The next count keys from the line, as far as they come within a second.
std::string Keys(size_t count) {
    std::string keys;
    for (int i = 0; i < 1000 && keys.size() < count; ++i) {
        if (FossilByteReady())
            keys += char(FossilReceiveByte());
        else
            usleep(1000);
    }
    return keys;
}

class LineHandover : public DoorTest, public ::testing::WithParamInterface<HandoverCase> {};

TEST_P(LineHandover, SpeaksWhatTheHandleCalls) {
    const HandoverCase& c = GetParam();
    Watchdog watchdog(20);
    Handed h;
    Make(c.Given, h);
    ASSERT_GE(h.DoorIn, 0);
    ASSERT_GE(h.FarRead, 0);
    Seen seen;
    {
        StandardIo io;
        int fd = h.DoorIn;
        if (OnStdio(c.Given)) {
            io.Lend(h.DoorIn, h.DoorOut);
            fd = c.Handle;
        }
        std::string n = std::to_string(fd);
        switch (c.By) {
            case Named::Fd:
                setenv("KivaLine", ("fd:" + n).c_str(), 1);
                break;
            case Named::TelnetFd:
                setenv("KivaLine", ("telnet:fd:" + n).c_str(), 1);
                break;
            case Named::Stdio:
                setenv("KivaLine", "stdio", 1);
                break;
            case Named::TelnetStdio:
                setenv("KivaLine", "telnet:stdio", 1);
                break;
            case Named::Door32Comm1:
            case Named::Door32Comm2:
                unsetenv("KivaLine");
                seen.Door32Problem = Door32HandleProblem(fd);
                Session.DropFileLine = Door32LineFor(c.By == Named::Door32Comm1 ? 1 : 2, fd, false);
                break;
        }
        FossilSetPort(0);
        FossilOpen();
        seen.Opened = FossilLineFd() >= 0;
        seen.Line = LineKind(Line.LineKind);
        seen.Telnet = Line.LineTelnet;
        seen.AtOpen = ReadFor(h.FarRead, 100);
        FossilSendText("A\xFF"s);
        FossilSendHeld();
        seen.Sent = ReadFor(h.FarRead, 500);
        std::string keys = c.Telnet ? "\xFF\xFFz"s : "\xFFz"s;
        if (write(h.FarWrite, keys.data(), keys.size()) == ssize_t(keys.size()))
            seen.Keys = Keys(2);
        h.HangUp();
        for (int i = 0; i < 500 && FossilCarrier(); ++i) {
            ReleaseTimeSlice();
            usleep(1000);
        }
        seen.CarrierLost = !FossilCarrier();
        FossilClose();
        io.Restore();
    }
    EXPECT_EQ(seen.Door32Problem, "");
    ASSERT_TRUE(seen.Opened);
    EXPECT_EQ(seen.Line, c.Line);
    EXPECT_EQ(seen.Telnet, c.Telnet);
    EXPECT_EQ(seen.AtOpen, c.Telnet ? Offer : "");
    EXPECT_EQ(seen.Sent, c.Telnet ? "A\xFF\xFF"s : "A\xFF"s);
    EXPECT_EQ(seen.Keys, "\xFFz"s);
    EXPECT_TRUE(seen.CarrierLost);
}

INSTANTIATE_TEST_SUITE_P(
    Handles, LineHandover,
    ::testing::Values(
        HandoverCase{"UnixSocketFd", Kind::UnixSocket, Named::Fd, 0, false, LineSocket},
        HandoverCase{"UnixSocketTelnetFd", Kind::UnixSocket, Named::TelnetFd, 0, true, LineSocket},
        HandoverCase{"UnixSocketDoor32Comm1", Kind::UnixSocket, Named::Door32Comm1, 0, false,
                     LineSocket},
        HandoverCase{"UnixSocketDoor32Comm2", Kind::UnixSocket, Named::Door32Comm2, 0, true,
                     LineSocket},
        HandoverCase{"TcpSocketDoor32Comm2", Kind::TcpSocket, Named::Door32Comm2, 0, true,
                     LineSocket},
        HandoverCase{"TcpSocketFd", Kind::TcpSocket, Named::Fd, 0, false, LineSocket},
        HandoverCase{"TerminalFd", Kind::Terminal, Named::Fd, 0, false, LineTerminal},
        HandoverCase{"TerminalTelnetFd", Kind::Terminal, Named::TelnetFd, 0, true, LineTerminal},
        HandoverCase{"TerminalDoor32Comm1", Kind::Terminal, Named::Door32Comm1, 0, false,
                     LineTerminal},
        HandoverCase{"TerminalDoor32Comm2", Kind::Terminal, Named::Door32Comm2, 0, false,
                     LineTerminal},
        HandoverCase{"PipesStdio", Kind::StdioPipes, Named::Stdio, 0, false, LineStream},
        HandoverCase{"PipesTelnetStdio", Kind::StdioPipes, Named::TelnetStdio, 0, true, LineStream},
        HandoverCase{"PipesDoor32Comm2Handle0", Kind::StdioPipes, Named::Door32Comm2, 0, false,
                     LineStream},
        HandoverCase{"PipesDoor32Comm2Handle1", Kind::StdioPipes, Named::Door32Comm2, 1, false,
                     LineStream},
        HandoverCase{"PipesDoor32Comm1Handle1", Kind::StdioPipes, Named::Door32Comm1, 1, false,
                     LineStream},
        HandoverCase{"SocketStdio", Kind::StdioSocket, Named::Stdio, 0, false, LineSocket},
        HandoverCase{"SocketTelnetStdio", Kind::StdioSocket, Named::TelnetStdio, 0, true,
                     LineSocket},
        HandoverCase{"SocketDoor32Comm2Handle1", Kind::StdioSocket, Named::Door32Comm2, 1, false,
                     LineSocket},
        HandoverCase{"TerminalStdio", Kind::StdioTerminal, Named::Stdio, 0, false, LineTerminal},
        HandoverCase{"TerminalTelnetStdio", Kind::StdioTerminal, Named::TelnetStdio, 0, true,
                     LineTerminal},
        HandoverCase{"TerminalDoor32Comm2Handle0", Kind::StdioTerminal, Named::Door32Comm2, 0,
                     false, LineTerminal}),
    [](const ::testing::TestParamInfo<HandoverCase>& param) { return param.param.Name; });

// What cannot carry a caller is refused with the reason before the
// driver's message, whatever names it.
TEST_F(DoorTest, WhatCannotCarryACallerIsRefused) {
    Dir.Write("plain.txt", "x");
    int file = open((Dir.Path() + "/plain.txt").c_str(), O_RDWR);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const struct {
        std::string KivaLine;
        int In, Out;  // lent as standard input and output (-2 keeps the test's own)
        std::string Reason;
    } cases[] = {
        {"fd:" + std::to_string(file), -2, -2,
         "Descriptor " + std::to_string(file) +
             " is a regular file, not a socket, a terminal or a pipe"},
        {"telnet:fd:" + std::to_string(pipeEnds[0]), -2, -2,
         "Descriptor " + std::to_string(pipeEnds[0]) + " is not open for reading and writing"},
        {"stdio", file, pipeEnds[1],
         "Standard input is a regular file, not a socket, a terminal or a pipe"},
        {"stdio", -1, pipeEnds[1], "Standard input is not open"},
        {"telnet:stdio", pipeEnds[0], pipeEnds[0], "Standard output is not open for writing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.KivaLine);
        setenv("KivaLine", c.KivaLine.c_str(), 1);
        int code = -1;
        {
            StandardIo io;
            if (c.In != -2) io.Lend(c.In, c.Out);
            code = RunDoorEndingEarly([] {
                FossilSetPort(0);
                FossilOpen();
            });
            io.Restore();
        }
        EXPECT_EQ(code, 0);
        std::string said = "\xFE " + c.Reason;
        ASSERT_LE(said.size(), 80u);
        EXPECT_EQ(ScreenRow(1).substr(0, said.size()), said);
        EXPECT_EQ(ScreenRow(2).substr(0, 36), "Unable to initialize fossil driver!!");
        EXPECT_NE(Dir.Read("KIVA.LOG").find(c.Reason), std::string::npos) << Dir.Read("KIVA.LOG");
        EXPECT_EQ(FossilLineFd(), -1);
        ResetSession();
    }
    close(file);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

// A TCP socket of the test's on the loopback: listening (with the backlog
// given) or only bound, so that nothing else can take its port meanwhile.
struct LoopbackPort {
    int Fd = -1;
    uint16_t Port = 0;
    LoopbackPort(bool listening, int backlog = 8) {
        Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(Fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            (listening && listen(Fd, backlog) != 0) ||
            getsockname(Fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        Port = ntohs(addr.sin_port);
    }
    ~LoopbackPort() {
        for (int fd : Fillers) close(fd);
        if (Fd >= 0) close(Fd);
    }
    // Fills the queue of a listener that never accepts: connections are made
    // until one is not answered. After that the kernel drops every new
    // request (it does not refuse it): the port does not answer.
    bool Fill() {
        for (int i = 0; i < 64; ++i) {
            int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(Port);
            Fillers.push_back(s);
            if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) continue;
            pollfd p{s, POLLOUT, 0};
            if (errno == EINPROGRESS && poll(&p, 1, 300) == 0) return true;
        }
        return false;
    }
    std::string Line(const std::string& host = "127.0.0.1") const {
        return "tcp:" + host + ":" + std::to_string(Port);
    }
    std::vector<int> Fillers;
};

int Accept(int listener, int milliseconds) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, milliseconds) != 1) return -1;
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    return fd;
}

// The door connects to a host's port, by address or by name; raw unless
// telnet: is asked for; the host closing the connection is a lost carrier.
TEST_F(DoorTest, TcpLineConnectsToTheHostsPort) {
    Watchdog watchdog(20);
    LoopbackPort host(true);
    ASSERT_NE(host.Port, 0);
    const struct {
        std::string KivaLine;
        bool Telnet;
    } cases[] = {
        {host.Line(), false},
        {host.Line("localhost"), false},
        {"telnet:" + host.Line(), true},
        {"tcp:[127.0.0.1]:" + std::to_string(host.Port), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.KivaLine);
        setenv("KivaLine", c.KivaLine.c_str(), 1);
        FossilSetPort(0);
        FossilOpen();
        int far = Accept(host.Fd, 2000);
        ASSERT_GE(far, 0);
        EXPECT_GE(FossilLineFd(), 0);
        EXPECT_EQ(Line.LineKind, LineSocket);
        EXPECT_EQ(Line.LineTelnet, c.Telnet);
        EXPECT_EQ(ReadFor(far, 100), c.Telnet ? Offer : "");
        FossilSendText("A\xFF"s);
        FossilWaitDrained();
        EXPECT_EQ(ReadFor(far, 500), c.Telnet ? "A\xFF\xFF"s : "A\xFF"s);
        ASSERT_EQ(write(far, "k", 1), 1);
        EXPECT_EQ(Keys(1), "k");
        EXPECT_TRUE(FossilCarrier());
        close(far);
        for (int i = 0; i < 500 && FossilCarrier(); ++i) usleep(1000);
        EXPECT_FALSE(FossilCarrier());
        FossilClose();
    }
}

// A port on which nothing listens refuses at once: the door says so on the
// sysop's side and in the log, then ends as a driver that does not answer.
TEST_F(DoorTest, TcpPortThatRefusesEndsTheDoorWithTheReason) {
    LoopbackPort bound(false);
    ASSERT_NE(bound.Port, 0);
    setenv("KivaLine", bound.Line().c_str(), 1);
    int code = RunDoorEndingEarly([] {
        FossilSetPort(0);
        FossilOpen();
        ConWriteLine("not reached");
    });
    std::string reason =
        "Cannot connect to 127.0.0.1 port " + std::to_string(bound.Port) + ": Connection refused";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ScreenRow(1).substr(0, reason.size() + 2), "\xFE " + reason);
    EXPECT_EQ(ScreenRow(2).substr(0, 36), "Unable to initialize fossil driver!!");
    EXPECT_EQ(ScreenRow(3).find("not reached"), std::string::npos);
    EXPECT_NE(Dir.Read("KIVA.LOG").find(reason + "\r\n"), std::string::npos);
    EXPECT_EQ(FossilLineFd(), -1);
}

// A listener whose queue is full drops the door's request: no answer, no
// refusal. The door gives up when its time is up instead of waiting for
// the kernel's own retries (minutes).
TEST_F(DoorTest, TcpPortThatNeverAnswersIsGivenUpInTime) {
    Watchdog watchdog(20);
    LoopbackPort host(true, 0);
    ASSERT_NE(host.Port, 0);
    ASSERT_TRUE(host.Fill()) << "the listener's queue did not fill";
    LineChoice choice = ChooseLine(host.Line(), 0);
    ASSERT_EQ(choice.Source, LineChoice::Tcp);
    choice.ConnectMilliseconds = 300;
    std::string problem;
    EXPECT_FALSE(TransportOpen(choice, &problem));
    EXPECT_EQ(problem, "Cannot connect to 127.0.0.1 port " + std::to_string(host.Port) +
                           ": no answer within 300 ms");
    EXPECT_EQ(TransportInFd(), -1);
    TransportClose();
}

// A request to end while the door waits for the host's port ends the wait
// at once, well before the connect time is up.
TEST_F(DoorTest, TcpConnectEndsWhenTheDoorIsAskedToEnd) {
    Watchdog watchdog(20);
    LoopbackPort host(true, 0);
    ASSERT_NE(host.Port, 0);
    ASSERT_TRUE(host.Fill()) << "the listener's queue did not fill";
    InstallLineSignals();
    pthread_t door = pthread_self();
    std::thread asker([door] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(door, SIGTERM);
    });
    LineChoice choice = ChooseLine(host.Line(), 0);
    choice.ConnectMilliseconds = 60000;
    std::string problem;
    EXPECT_FALSE(TransportOpen(choice, &problem));
    asker.join();
    EXPECT_EQ(problem, "Cannot connect to 127.0.0.1 port " + std::to_string(host.Port) +
                           ": asked to end while connecting");
    TransportClose();
    ResetLineSignals();
}

}  // namespace
}  // namespace door::test
