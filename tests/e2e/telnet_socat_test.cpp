// Telnet callers the way the README shows them: socat listens and starts one
// door per connection on standard I/O with KivaLine=telnet:stdio.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/program_run.h"
#include "support/door_test.h"

extern char** environ;

namespace door::test {
namespace {

// Connects to the port, trying for a while as socat starts up.
int Connect(int port) {
    for (int i = 0; i < 100; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

TEST(TelnetViaSocat, CallerSeesTheScreenAndIsHandedBack) {
    if (RunCommand({"sh", "-c", "command -v socat >/dev/null"}) != 0)
        GTEST_SKIP() << "socat is needed";
    TempDir dir;
    std::string bbs = dir.Path() + "/bbs";
    ASSERT_EQ(RunCommand({SampleBbsPath(), bbs, "38400"}), 0);
    // A creation time the door cannot write, so that a write-back shows.
    std::string exitInfo = dir.Read("bbs/EXITINFO.BBS");
    exitInfo.replace(1308, 5, "--:--");
    dir.Write("bbs/EXITINFO.BBS", exitInfo);
    int port = 20000 + getpid() % 20000;
    std::string exec = "EXEC:env RA=" + bbs + " KivaLine=telnet\\:stdio KivaLocal=none " +
                       LastCallersPath() + ",nofork";
    std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
    const char* argv[] = {"socat", listen.c_str(), exec.c_str(), nullptr};
    // socat runs in the BBS directory, as the door is started there.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, bbs.c_str());
    pid_t socat;
    ASSERT_EQ(posix_spawnp(&socat, "socat", &actions, nullptr, const_cast<char**>(argv), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);

    int fd = Connect(port);
    ASSERT_GE(fd, 0);
    std::string got;
    EXPECT_TRUE(ReadSocketUntil(fd, got, "PRESS ENTER"));
    EXPECT_EQ(got.rfind("\xFF\xFB\x01", 0), 0u);  // the door offers to echo
    std::string enter = "\r\n";
    EXPECT_EQ(write(fd, enter.data(), enter.size()), 2);
    EXPECT_TRUE(ReadSocketUntil(fd, got, "Returning to BBS"));
    close(fd);

    int status = 0;
    for (int i = 0; i < 250 && waitpid(socat, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(socat, &status, WNOHANG) == 0) {
        kill(socat, SIGKILL);
        waitpid(socat, &status, 0);
    }
    // The drop file was written back for the BBS.
    EXPECT_NE(dir.Read("bbs/EXITINFO.BBS").substr(1308, 5), "--:--");
}

}  // namespace
}  // namespace door::test
