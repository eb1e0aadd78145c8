// End to end against a real telnet client (Debian's telnet package): the
// client connects to a listening socket, the accepted connection becomes
// the door's line (KivaLine=telnet:fd:N), the negotiation completes, keys
// typed into the client arrive clean, and the door's text reaches the
// client's screen. Skipped when no telnet client is installed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/line_state.h"
#include "door/line/telnet.h"
#include "door/platform/ticks.h"
#include "line/fossil_test_util.h"
#include "support/door_test.h"

namespace door::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string FindOnPath(const std::string& name) {
    std::stringstream path(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(path, dir, ':')) {
        std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

class FossilTelnetClient : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        InstallTestClock(nullptr);  // real waiting, bounded by the deadlines below
        Telnet = FindOnPath("telnet");
    }
    void TearDown() override {
        if (Client > 0) {
            kill(Client, SIGKILL);
            waitpid(Client, nullptr, 0);
        }
        if (Master >= 0) close(Master);
        if (Listener >= 0) close(Listener);
        DoorTest::TearDown();
    }
    // Starts the client on a pseudo-terminal, connecting to a fresh
    // listening socket; returns the door's end of the connection.
    int Connect() {
        Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(Listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            listen(Listener, 1) != 0 ||
            getsockname(Listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return -1;
        std::string port = std::to_string(ntohs(addr.sin_port));
        fflush(nullptr);
        Client = forkpty(&Master, nullptr, nullptr, nullptr);
        if (Client == 0) {
            setenv("TERM", "dumb", 1);
            execl(Telnet.c_str(), "telnet", "127.0.0.1", port.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (Client < 0) return -1;
        fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
        pollfd p{Listener, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) return -1;
        return accept(Listener, nullptr, nullptr);
    }
    // Runs the door's idle loop (taking the caller's bytes) and collects
    // the client's screen output until done() or the deadline.
    template <typename Done>
    bool RunUntil(Done done, int milliseconds) {
        auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (Clock::now() < end) {
            while (FossilByteReady()) Keys += char(FossilReceiveByte());
            Screen += ReadFor(Master, 0);
            if (done()) return true;
            ReleaseTimeSlice();
        }
        return false;
    }
    bool Negotiated() const {
        const TelnetState& st = Line.Telnet;
        return st.Us[telnet::OptEcho] == telnet::Yes && st.Us[telnet::OptSga] == telnet::Yes &&
               st.Him[telnet::OptSga] == telnet::Yes &&
               st.Us[telnet::OptBinary] != telnet::WantYes &&
               st.Him[telnet::OptBinary] != telnet::WantYes;
    }
    void Type(std::string_view keys) {
        for (char c : keys) {
            ASSERT_EQ(write(Master, &c, 1), 1);
            RunUntil([] { return false; }, 10);
        }
    }

    std::string Telnet;
    pid_t Client = -1;
    int Master = -1;
    int Listener = -1;
    std::string Keys;
    std::string Screen;
};

TEST_F(FossilTelnetClient, NegotiatesAndTypedKeysArriveClean) {
    if (Telnet.empty()) GTEST_SKIP() << "no telnet client installed (Debian package telnet)";
    Watchdog dog(30);
    int fd = Connect();
    ASSERT_GE(fd, 0);
    setenv("KivaLine", ("telnet:fd:" + std::to_string(fd)).c_str(), 1);
    FossilSetPort(0);
    FossilOpen();
    ASSERT_TRUE(RunUntil(
        [&] { return Negotiated() && Screen.find("Escape character") != std::string::npos; }, 5000))
        << "screen: " << Screen;
    EXPECT_EQ(Line.Telnet.Us[telnet::OptBinary], telnet::Yes);
    EXPECT_EQ(Line.Telnet.Him[telnet::OptBinary], telnet::Yes);
    EXPECT_EQ(Keys, "");  // nothing of the negotiation reached the door

    // Typed in character mode: each key goes at once, 0xFF is data, Enter
    // is one CR.
    Type("hel\xFFlo\r");
    RunUntil([&] { return Keys.size() >= 7; }, 3000);
    RunUntil([] { return false; }, 200);  // any stray byte after the Enter
    EXPECT_EQ(Keys, "hel\xFFlo\r");
    // The door echoes, not the client: nothing typed showed up on its own.
    EXPECT_EQ(Screen.find("hel"), std::string::npos);

    FossilSendText("Welcome, caller\r\n");
    EXPECT_TRUE(RunUntil([&] { return Screen.find("Welcome, caller") != std::string::npos; }, 3000))
        << "screen: " << Screen;
    EXPECT_TRUE(FossilCarrier());

    // Closing the client is a hang-up.
    kill(Client, SIGKILL);
    waitpid(Client, nullptr, 0);
    Client = -1;
    EXPECT_TRUE(RunUntil([] { return !FossilCarrier(); }, 3000));
}

}  // namespace
}  // namespace door::test
