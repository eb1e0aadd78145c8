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
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_run.h"
#include "support/ansi_render.h"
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

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// The socat command lines of a text: each starts "cd DIR && socat" and
// runs on over lines that end in a backslash. The manual's are roff, with
// its escapes for the backslash and the minus.
std::vector<std::string> SocatLines(const std::string& path, bool roff) {
    std::ifstream file(path);
    std::vector<std::string> commands;
    std::string line, command;
    bool inside = false;
    while (std::getline(file, line)) {
        if (roff) {
            line = Replaced(line, "\\e", "\\");
            line = Replaced(line, "\\-", "-");
        }
        if (!inside && line.rfind("cd DIR && socat ", 0) != 0) continue;
        inside = true;
        bool more = !line.empty() && line.back() == '\\';
        command += more ? line.substr(0, line.size() - 1) : line;
        if (!more) {
            commands.push_back(command);
            command.clear();
            inside = false;
        }
    }
    return commands;
}

// The caller's bytes less the telnet commands (IAC, a verb, an option).
std::string WithoutTelnet(const std::string& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\xFF') {
            text += bytes[i];
        } else if (i + 1 < bytes.size() && bytes[i + 1] == '\xFF') {
            text += bytes[++i];
        } else {
            i += 2;
        }
    }
    return text;
}

// Ends a process group: SIGTERM, then SIGKILL after five seconds.
void EndGroup(pid_t leader) {
    kill(-leader, SIGTERM);
    int status = 0;
    for (int i = 0; i < 250 && waitpid(leader, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(-leader, SIGKILL);
    waitpid(leader, &status, WNOHANG);
}


// Each socat line of the README and the manual page, run as written (the
// port, the directory and the program's place filled in), for a telnet
// caller in a UTF-8 terminal that wraps late, as xterm does, and answers
// the door's question: the caller sees the bulletin's frame, cell for cell.
TEST(TelnetViaSocat, ReadmeAndManualLinesDrawTheScreenInAUtf8Terminal) {
    if (RunCommand({"sh", "-c", "command -v socat >/dev/null"}) != 0)
        GTEST_SKIP() << "socat is needed";
    if (RenderAnsi("x").empty()) GTEST_SKIP() << "python3-pyte is needed";
    std::vector<std::string> commands = SocatLines(KIVA_TEST_SOURCE_DIR "/../README.md", false);
    for (const std::string& c : SocatLines(KIVA_TEST_SOURCE_DIR "/../man/lastcallers.1", true))
        commands.push_back(c);
    ASSERT_GE(commands.size(), 3u) << "the README's two socat lines and the manual's";
    std::string build = LastCallersPath().substr(0, LastCallersPath().rfind('/'));
    for (const std::string& written : commands) {
        SCOPED_TRACE(written);
        TempDir dir;
        std::string bbs = dir.Path() + "/bbs", monitor = dir.Path() + "/monitor";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs, "38400"}), 0);
        ASSERT_EQ(RunCommand({"install", "-d", "-m", "700", monitor}), 0);
        int port = 20000 + (getpid() + int(commands.size())) % 20000;
        std::string command = Replaced(written, "TCP-LISTEN:2323", "TCP-LISTEN:" +
                                                                       std::to_string(port) +
                                                                       ",bind=127.0.0.1");
        command = Replaced(command, "cd DIR", "cd '" + bbs + "'");
        command = Replaced(command, "$OLDPWD/build/lastcallers", LastCallersPath());
        command = Replaced(command, "/run/bbs-monitor", monitor);
        std::string path = "PATH=" + build + ":/usr/bin:/bin";
        const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
        const char* env[] = {path.c_str(), nullptr};
        // In a process group of its own, so that socat and its doors end with
        // it, whatever the checks below find.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        pid_t shell = -1;
        int spawned = posix_spawn(&shell, "/bin/sh", nullptr, &attr, const_cast<char**>(argv),
                                  const_cast<char**>(env));
        posix_spawnattr_destroy(&attr);
        ASSERT_EQ(spawned, 0);
        std::shared_ptr<void> ending(nullptr, [shell](void*) { EndGroup(shell); });

        int fd = Connect(port);
        ASSERT_GE(fd, 0);
        std::shared_ptr<void> closing(nullptr, [fd](void*) { close(fd); });
        std::string got;
        EXPECT_TRUE(ReadSocketUntil(fd, got, "\x1B[6n")) << "the door did not ask";
        std::string answer = TerminalAnswers(WithoutTelnet(got), "utf-8", true);
        EXPECT_EQ(write(fd, answer.data(), answer.size()), ssize_t(answer.size()));
        EXPECT_TRUE(ReadSocketUntil(fd, got, "PRESS ENTER"));
        std::vector<std::string> rows = RenderAnsi(WithoutTelnet(got), "utf-8", true);
        std::vector<std::string> picture = BulletinPicture();
        EXPECT_GE(rows.size(), 21u) << "not UTF-8";
        for (int r : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 21}) {
            if (size_t(r) > rows.size()) break;
            EXPECT_EQ(rows[size_t(r - 1)], picture[size_t(r - 1)]) << "row " << r;
        }
        EXPECT_EQ(write(fd, "\r\n", 2), 2);
        EXPECT_TRUE(ReadSocketUntil(fd, got, "Returning to BBS"));
    }
}

}  // namespace
}  // namespace door::test
