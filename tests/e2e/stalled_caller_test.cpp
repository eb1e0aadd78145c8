// A caller who floods the chat and reads nothing fills the line, and the
// door then waits for room on it. The sysop keeps the controls all the same:
// the bulletin runs in tmux for a caller on a TCP socket; once the line is
// full the sysop presses Alt+H in the door's terminal, or attaches the
// monitor and presses Alt+L there, and the door ends long before the
// stall watch's minute would have hung the line up.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "e2e/tmux_pane.h"
#include "session/session_files.h"
#include "support/door_test.h"

namespace door::test {
namespace {

// The stall watch hangs up a line that took nothing for a minute; the
// sysop's key must end the door far sooner (a bound for a loaded machine,
// not a measure: the time taken is printed).
constexpr long SysopBoundMs = 20000;

class StalledCaller : public ::testing::Test {
  protected:
    void SetUp() override {
        if (RunCommand({"sh", "-c", "command -v tmux >/dev/null && command -v bash >/dev/null"}) !=
            0)
            GTEST_SKIP() << "tmux and bash are needed";
        bbs_ = Dir.Path() + "/bbs";
        mon_ = Dir.Path() + "/mon";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_, "38400", "plain"}), 0);
        std::filesystem::create_directories(bbs_ + "/TXT");
        std::filesystem::create_directories(mon_);
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        // The caller's receive buffer as small as the system allows, from
        // the handshake on: the line fills after a few kilobytes.
        int small = 1;
        setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&addr), len), 0);
        ASSERT_EQ(listen(listener_, 1), 0);
        ASSERT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        port_ = ntohs(addr.sin_port);
    }
    void TearDown() override {
        tmux_.Kill();
        if (caller_ >= 0) close(caller_);
        if (listener_ >= 0) close(listener_);
    }

    // The bulletin in an 80 x 25 pane, its line the socket the pane's shell
    // connects to, the monitor's directory given.
    void StartDoor() {
        std::string command = "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port_) + " && cd " +
                              bbs_ + " && RA=" + bbs_ + " KivaLine=fd:3 KivaMonitor=" + mon_ + " " +
                              LastCallersPath() + "; echo $? > " + Rc() + "; sleep 60";
        ASSERT_TRUE(tmux_.Open("door", command, {"KivaLocal", "KivaLine", "KivaMonitor"}, "bash"));
        pollfd p{listener_, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1) << "the door never connected";
        caller_ = accept(listener_, nullptr, nullptr);
        ASSERT_GE(caller_, 0);
        std::string received;
        ASSERT_TRUE(ReadSocketUntil(caller_, received, "PRESS ENTER")) << received;
    }

    // The sysop starts the chat; the caller types without pause and reads
    // nothing, until the door has stopped taking what the caller sends (it
    // waits for room on the line). False if that never happens.
    bool FloodTheChat() {
        tmux_.Keys("door", {"M-c"});
        std::string received;
        if (!ReadSocketUntil(caller_, received, "Sysop breaking in for a chat:")) return false;
        fcntl(caller_, F_SETFL, fcntl(caller_, F_GETFL) | O_NONBLOCK);
        std::string text;
        for (int i = 0; i < 64; ++i) text += "the caller types and reads nothing\r";
        long lastTaken = NowMs(), start = lastTaken;
        while (NowMs() - lastTaken < 1500) {
            if (NowMs() - start > 40000) return false;
            ssize_t n = send(caller_, text.data(), text.size(), MSG_NOSIGNAL);
            if (n > 0) {
                lastTaken = NowMs();
            } else if (n < 0 && errno != EAGAIN) {
                return false;
            } else {
                pollfd p{caller_, POLLOUT, 0};
                poll(&p, 1, 20);
            }
        }
        return true;
    }

    std::string Rc() const { return Dir.Path() + "/rc"; }

    // Waits for the door's end: its exit code, and the time taken from `since`.
    int EndedAfter(long since, long& tookMs) {
        int code = ExitCodeIn(Rc(), 70000);
        tookMs = NowMs() - since;
        return code;
    }

    TempDir Dir;
    TmuxServer tmux_{"stall", 80, 26};
    std::string bbs_, mon_;
    int listener_ = -1, caller_ = -1;
    uint16_t port_ = 0;
};

TEST_F(StalledCaller, HangUpInTheTerminalViewEndsTheDoorAtOnce) {
    StartDoor();
    ASSERT_TRUE(FloodTheChat());
    long pressed = NowMs();
    tmux_.Keys("door", {"M-h"});
    long tookMs = 0;
    EXPECT_EQ(EndedAfter(pressed, tookMs), 0);
    std::printf("Alt+H under a stalled caller: the door ended %ld ms after the key\n", tookMs);
    EXPECT_LT(tookMs, SysopBoundMs);
    EXPECT_NE(Dir.Read("bbs/RA.LOG").find("Carrier lost."), std::string::npos);
}

// The monitor attaches while the door waits on the full line, shows the
// door's screen, and its Alt+L locks the caller out.
TEST_F(StalledCaller, MonitorAttachesAndLocksTheCallerOut) {
    StartDoor();
    ASSERT_TRUE(FloodTheChat());
    long started = NowMs();
    ASSERT_TRUE(tmux_.Open("monitor", std::string(KIVA_MONITOR) + " " + mon_ + "; sleep 60"));
    std::vector<std::string> rows;
    bool shown = tmux_.WaitForScreen(
        "monitor",
        [](const std::vector<std::string>& now) {
            return now[23].find("Rowan Tallis from") != std::string::npos;
        },
        rows, 5000);
    long attachedMs = NowMs() - started;
    std::printf("Monitor under a stalled caller: the screen shown %ld ms after it started\n",
                attachedMs);
    EXPECT_TRUE(shown) << rows[0];
    long pressed = NowMs();
    tmux_.Keys("monitor", {"M-l"});
    long tookMs = 0;
    EXPECT_EQ(EndedAfter(pressed, tookMs), 0);
    std::printf("Alt+L under a stalled caller: the door ended %ld ms after the key\n", tookMs);
    EXPECT_LT(tookMs, SysopBoundMs);
    std::string drop = Dir.Read("bbs/EXITINFO.BBS");
    EXPECT_EQ(GetU16(drop, XiSecurity), 0);
    EXPECT_EQ(GetU16(drop, XiTimeLimit), 0);
    std::string log = Dir.Read("bbs/RA.LOG");
    EXPECT_NE(log.find("User disconnected after lockout message."), std::string::npos) << log;
    EXPECT_EQ(log.find("Carrier lost."), std::string::npos) << log;
}

}  // namespace
}  // namespace door::test
