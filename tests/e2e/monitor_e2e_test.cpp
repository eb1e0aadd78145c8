// The monitor socket of the built door, and the built monitor program in a
// real terminal (tmux): the socket on every kind of end, the caller's bytes
// with and without a monitor, and a sysop attaching, watching, pressing a
// hot key and detaching while the caller's session goes on.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "e2e/program_run.h"
#include "e2e/tmux_pane.h"
#include "support/door_test.h"

namespace door::test {
namespace {

constexpr size_t TimeOfCreationAt = 1307;

// A monitor speaking the socket's bytes: hello, then it takes what comes.
int AttachRaw(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    std::string hello = std::string("KivaMonitor 1") + '\0' + "test";
    std::string message = std::string("H") + char(hello.size()) + '\0' + hello;
    if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) != ssize_t(message.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string ReadRaw(int fd, int timeoutMs) {
    std::string got;
    char buffer[65536];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, timeoutMs) > 0) {
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
        timeoutMs = 50;
    }
    return got;
}

// The text of the last screen frame in raw monitor bytes (rows joined by
// newlines): messages are a type, a 16-bit little-endian length, the
// payload; a frame's payload is the cursor, then character-attribute pairs.
std::string LastScreenText(const std::string& raw) {
    std::string text;
    size_t at = 0;
    while (at + 3 <= raw.size()) {
        size_t length = uint8_t(raw[at + 1]) | (uint8_t(raw[at + 2]) << 8);
        if (at + 3 + length > raw.size()) break;
        if (raw[at] == 'S' && length == 4002) {
            text.clear();
            for (int cell = 0; cell < 2000; ++cell) {
                text += raw[at + 5 + size_t(cell) * 2];
                if (cell % 80 == 79) text += '\n';
            }
        }
        at += 3 + length;
    }
    return text;
}

// The caller's bytes without the prompt's blinking, which follows the clock:
// each blink is ESC [11D, perhaps a colour (ESC [ digits m), and the prompt.
std::string WithoutBlinks(const std::string& bytes) {
    const std::string back = "\x1B[11D", prompt = "PRESS ENTER";
    std::string out;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = at;
        if (bytes.compare(at, back.size(), back) == 0) {
            end = at + back.size();
            if (bytes.compare(end, 2, "\x1B[") == 0) {
                size_t m = bytes.find_first_not_of("0123456789;", end + 2);
                if (m != std::string::npos && bytes[m] == 'm') end = m + 1;
            }
            if (bytes.compare(end, prompt.size(), prompt) == 0) {
                at = end + prompt.size();
                continue;
            }
        }
        out += bytes[at++];
    }
    return out;
}

class MonitorRun : public ::testing::Test {
  protected:
    void SetUp() override {
        bbs_ = Dir.Path() + "/bbs";
        mon_ = Dir.Path() + "/mon";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_, "38400", "ansi"}), 0);
        std::filesystem::create_directory(mon_);
        socket_ = mon_ + "/node1.sock";
        exitInfo_ = ReadFile(bbs_ + "/EXITINFO.BBS");
    }

    std::unique_ptr<ProgramRun> Start(bool withMonitor) {
        std::vector<std::string> env{"RA=" + bbs_, "KivaLocal=none"};
        if (withMonitor) env.push_back("KivaMonitor=" + mon_);
        return std::make_unique<ProgramRun>(LastCallersPath(), std::vector<std::string>{}, env,
                                            bbs_, CallerLine::Socket);
    }

    TempDir Dir;
    std::string bbs_, mon_, socket_, exitInfo_;
};

TEST_F(MonitorRun, SocketIsThereWithMode0600AndGoesOnEveryEnd) {
    enum How { Enter, HangUp, Term, Hup, KilledBefore };
    for (How how : {Enter, HangUp, Term, Hup, KilledBefore}) {
        SCOPED_TRACE(how);
        if (how == KilledBefore) {
            // A door that was killed left its socket: the next one replaces it.
            auto killed = Start(true);
            ASSERT_TRUE(killed->ReadUntil("PRESS ENTER", 5000)) << killed->Errors();
            killed->Signal(SIGKILL);
            killed->Wait(2000);
            ASSERT_TRUE(std::filesystem::exists(socket_));
        }
        std::ofstream(bbs_ + "/EXITINFO.BBS", std::ios::binary | std::ios::trunc) << exitInfo_;
        auto run = Start(true);
        ASSERT_TRUE(run->ReadUntil("PRESS ENTER", 5000)) << run->Errors();
        struct stat st {};
        ASSERT_EQ(lstat(socket_.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        int monitor = AttachRaw(socket_);
        ASSERT_GE(monitor, 0);
        EXPECT_NE(LastScreenText(ReadRaw(monitor, 2000)).find("PRESS ENTER"), std::string::npos);
        switch (how) {
            case Enter:
            case KilledBefore:
                run->Send("\r");
                break;
            case HangUp:
                run->HangUp();
                break;
            case Term:
                run->Signal(SIGTERM);
                break;
            case Hup:
                run->Signal(SIGHUP);
                break;
        }
        EXPECT_EQ(run->Wait(5000), 0) << run->Errors();
        EXPECT_FALSE(std::filesystem::exists(socket_));
        ReadRaw(monitor, 500);
        char byte;
        EXPECT_EQ(recv(monitor, &byte, 1, MSG_DONTWAIT), 0);  // the monitor sees the end
        close(monitor);
    }
}

// The socket is an addition: the caller's bytes, the drop file and the log
// are the same without it, with it and nobody attached, and with a monitor
// attached that presses a sysop key (F2, a local status page).
TEST_F(MonitorRun, CallerBytesAndFilesAreTheSameWithOrWithoutTheMonitor) {
    struct Result {
        std::string caller, exitInfo, log;
    };
    auto session = [&](int mode) {
        std::ofstream(bbs_ + "/EXITINFO.BBS", std::ios::binary | std::ios::trunc) << exitInfo_;
        std::filesystem::remove(bbs_ + "/RA.LOG");
        auto run = Start(mode > 0);
        EXPECT_TRUE(run->ReadUntil("PRESS ENTER", 5000)) << run->Errors();
        int monitor = -1;
        if (mode == 2) {
            monitor = AttachRaw(socket_);
            EXPECT_GE(monitor, 0);
            EXPECT_NE(LastScreenText(ReadRaw(monitor, 2000)).find("PRESS ENTER"),
                      std::string::npos);
            std::string f2 = std::string("K\x03\x00\x00\x00\x3C", 6);
            EXPECT_EQ(send(monitor, f2.data(), f2.size(), MSG_NOSIGNAL), 6);
            EXPECT_NE(LastScreenText(ReadRaw(monitor, 2000)).find("Voice#"), std::string::npos);
        }
        run->Send("\r");
        EXPECT_TRUE(run->ReadUntil("Returning to BBS", 5000));
        EXPECT_EQ(run->Wait(5000), 0) << run->Errors();
        if (monitor >= 0) close(monitor);
        Result r{run->Received(), ReadFile(bbs_ + "/EXITINFO.BBS"), ReadFile(bbs_ + "/RA.LOG")};
        // The drop file's creation time is the clock's, not the session's.
        if (r.exitInfo.size() > TimeOfCreationAt + 6) r.exitInfo.erase(TimeOfCreationAt, 6);
        return r;
    };
    Result without = session(0);
    ASSERT_NE(without.caller.find("PRESS ENTER"), std::string::npos);
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        Result with = session(mode);
        EXPECT_EQ(WithoutBlinks(with.caller), WithoutBlinks(without.caller));
        EXPECT_EQ(with.exitInfo, without.exitInfo);
        EXPECT_EQ(with.log, without.log);
    }
}

// A KivaMonitor the door cannot use: one log line, and the caller's
// session as without it.
TEST_F(MonitorRun, UnusableDirectoryGivesOneLogLineAndTheSessionRunsOn) {
    std::ofstream(Dir.Path() + "/a-file") << "x";
    std::filesystem::create_symlink(Dir.Path() + "/a-file", Dir.Path() + "/a-link");
    std::string tooLong = Dir.Path() + "/" + std::string(110, 'd');
    for (const std::string& bad : {Dir.Path() + "/a-file", Dir.Path() + "/a-link", tooLong}) {
        SCOPED_TRACE(bad);
        std::ofstream(bbs_ + "/EXITINFO.BBS", std::ios::binary | std::ios::trunc) << exitInfo_;
        std::filesystem::remove(bbs_ + "/RA.LOG");
        ProgramRun run(LastCallersPath(), {},
                       {"RA=" + bbs_, "KivaLocal=none", "KivaMonitor=" + bad}, bbs_,
                       CallerLine::Socket);
        ASSERT_TRUE(run.ReadUntil("PRESS ENTER", 5000)) << run.Errors();
        run.Send("\r");
        EXPECT_TRUE(run.ReadUntil("Returning to BBS", 5000));
        EXPECT_EQ(run.Wait(5000), 0) << run.Errors();
        std::string log = ReadFile(bbs_ + "/RA.LOG");
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("Monitor socket: "), std::string::npos) << log;
    }
}

class MonitorInTmux : public MonitorRun {
  protected:
    void SetUp() override {
        if (RunCommand({"sh", "-c", "command -v tmux >/dev/null"}) != 0)
            GTEST_SKIP() << "tmux is needed";
        MonitorRun::SetUp();
    }
    void TearDown() override { tmux_.Kill(); }

    // Starts the monitor in a new tmux window of 80 x 26 (the first makes
    // the session), noting the terminal's modes before and after it.
    void StartMonitor(const std::string& window) {
        std::string modes = Dir.Path() + "/stty-" + window;
        std::string command = "stty -g > " + modes + ".before; " + KIVA_MONITOR + " " + mon_ +
                              "; stty -g > " + modes + ".after; sleep 30";
        ASSERT_TRUE(tmux_.Open(window, command));
    }

    // The terminal's modes before and after the monitor ran in window.
    std::pair<std::string, std::string> Modes(const std::string& window) {
        std::string modes = Dir.Path() + "/stty-" + window;
        return {ReadFile(modes + ".before"), ReadFile(modes + ".after")};
    }

    // Waits (bounded) until some row of the window holds text.
    bool WaitForText(const std::string& window, const std::string& text,
                     std::vector<std::string>& rows, bool joined = false) {
        return tmux_.WaitForScreen(
            window,
            [&](const std::vector<std::string>& now) {
                for (const std::string& row : now)
                    if (row.find(text) != std::string::npos) return true;
                return false;
            },
            rows, 5000, joined);
    }

    void Keys(const std::string& window, const std::string& key) { tmux_.Keys(window, {key}); }

    TmuxServer tmux_{"mon", 80, 26};
};

TEST_F(MonitorInTmux, SysopAttachesWatchesUsesAHotKeyAndDetaches) {
    auto run = Start(true);
    ASSERT_TRUE(run->ReadUntil("PRESS ENTER", 5000)) << run->Errors();
    std::string callerBefore = WithoutBlinks(run->Received());

    StartMonitor("one");
    std::vector<std::string> rows;
    ASSERT_TRUE(WaitForText("one", "PRESS ENTER", rows));
    EXPECT_NE(rows[9].find("┬"), std::string::npos);  // the frame's glyphs
    EXPECT_EQ(rows[23].rfind("Rowan Tallis from Harbour City, NS at 38400 bps", 0), 0u) << rows[23];
    EXPECT_EQ(rows[24].rfind("Security: 100", 0), 0u) << rows[24];

    // A second monitor is told who holds the line, and refused.
    StartMonitor("two");
    ASSERT_TRUE(
        WaitForText("two", "line 1 refused: line 1 is already watched by process", rows, true))
        << rows[0];

    // The sysop's hot key reaches the door: Alt+N marks the sysop as next.
    EXPECT_EQ(rows[24].find("[SN]"), std::string::npos) << rows[24];
    Keys("one", "M-n");
    ASSERT_TRUE(WaitForText("one", "[SN]", rows)) << rows[24];
    EXPECT_EQ(rows[24].rfind("Security: 100", 0), 0u) << rows[24];
    EXPECT_NE(rows[24].find("[SN]"), std::string::npos) << rows[24];

    // And a status key: F2 shows the second status page.
    Keys("one", "F2");
    ASSERT_TRUE(WaitForText("one", "Voice#", rows)) << rows[23];

    // Below the door's 25 rows, where the terminal has room: the detach key.
    EXPECT_EQ(rows[25].rfind("lastcallers-monitor: line 1, Ctrl-] detaches", 0), 0u) << rows[25];

    // Detach: the terminal is the shell's again, with its modes as they
    // were, and the door runs on.
    Keys("one", "C-]");
    ASSERT_TRUE(WaitForText("one", "Detached from line 1; the door runs on.", rows));
    ASSERT_TRUE(WaitFor([&] { return !Modes("one").second.empty(); }, 5000));
    EXPECT_EQ(Modes("one").second, Modes("one").first);
    EXPECT_NE(Modes("one").first, "");
    EXPECT_TRUE(std::filesystem::exists(socket_));
    EXPECT_EQ(run->Wait(300), -1);  // still running

    // Attaching again draws the whole screen at once, as the door has it now.
    StartMonitor("three");
    ASSERT_TRUE(WaitForText("three", "PRESS ENTER", rows));
    EXPECT_EQ(rows[23].rfind("Voice#", 0), 0u) << rows[23];

    // Closing the monitor's terminal detaches it too; the next one attaches.
    tmux_.KillWindow("three");
    StartMonitor("four");
    ASSERT_TRUE(WaitForText("four", "PRESS ENTER", rows)) << rows[0];
    EXPECT_EQ(run->Wait(300), -1);

    // The caller saw nothing of all this, and ends the session as ever.
    run->ReadUntil("never sent", 200);
    EXPECT_EQ(WithoutBlinks(run->Received()), callerBefore);
    run->Send("\r");
    ASSERT_TRUE(run->ReadUntil("Returning to BBS", 5000));
    EXPECT_EQ(run->Wait(5000), 0) << run->Errors();
    EXPECT_TRUE(WaitForText("four", "The door on line 1 has ended.", rows));
    EXPECT_FALSE(std::filesystem::exists(socket_));
    ASSERT_TRUE(WaitFor([&] { return !Modes("four").second.empty(); }, 5000));
    EXPECT_EQ(Modes("four").second, Modes("four").first);
}

// A listening socket standing in for a door's (the test answers for it).
int FakeDoor(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(MonitorInTmux, ChoosesTheLineAmongSeveralAndSaysWhenThereIsNone) {
    StartMonitor("none");
    std::vector<std::string> rows;
    EXPECT_TRUE(WaitForText("none", "lastcallers-monitor: no door to watch in " + mon_, rows, true))
        << rows[0];

    int line2 = FakeDoor(mon_ + "/node2.sock");
    int line7 = FakeDoor(mon_ + "/node7.sock");
    ASSERT_GE(line2, 0);
    ASSERT_GE(line7, 0);
    Dir.Write("mon/notes.txt", "not a line");
    StartMonitor("two");
    ASSERT_TRUE(WaitForText("two", "Doors are running on lines 2, 7.", rows)) << rows[0];
    ASSERT_TRUE(WaitForText("two", "Line to watch:", rows));
    Keys("two", "7");
    Keys("two", "Enter");
    // The monitor connects to line 7's socket and says hello there.
    pollfd p{line7, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    int door = accept(line7, nullptr, nullptr);
    ASSERT_GE(door, 0);
    std::string hello = ReadRaw(door, 2000);
    ASSERT_GE(hello.size(), 3u);
    EXPECT_EQ(hello[0], 'H');
    EXPECT_EQ(hello.substr(3, 14), std::string("KivaMonitor 1") + '\0');
    std::string refusal = "R\x04" + std::string(1, '\0') + "busy";
    ASSERT_EQ(send(door, refusal.data(), refusal.size(), MSG_NOSIGNAL), 7);
    EXPECT_TRUE(WaitForText("two", "lastcallers-monitor: line 7 refused: busy", rows, true));
    close(door);
    close(line2);
    close(line7);
}

// A "door" that welcomes the monitor and then sends what no door sends
// (a frame of the wrong size is ignored, a length over the limit is not).
TEST_F(MonitorInTmux, UnreadableDoorEndsTheMonitorWithTheTerminalIntact) {
    int line1 = FakeDoor(socket_);
    ASSERT_GE(line1, 0);
    StartMonitor("bad");
    pollfd p{line1, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    int door = accept(line1, nullptr, nullptr);
    ASSERT_GE(door, 0);
    ReadRaw(door, 2000);
    std::string bytes = std::string("W\x06\x00line 1", 9) + std::string("S\x05\x00short", 8) +
                        std::string("S\xFF\xFF", 3) + std::string(100, 'x');
    ASSERT_EQ(send(door, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    std::vector<std::string> rows;
    EXPECT_TRUE(WaitForText("bad", "the door on line 1 sent something unreadable", rows, true))
        << rows[0];
    ASSERT_TRUE(WaitFor([&] { return !Modes("bad").second.empty(); }, 5000));
    EXPECT_EQ(Modes("bad").second, Modes("bad").first);
    close(door);
    close(line1);
}

// A socket another user listens on never gets the sysop's keys (the test
// must be root to be another user for a moment).
TEST_F(MonitorInTmux, SocketOfAnotherUserIsNotTrusted) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to listen as another user";
    namespace fs = std::filesystem;
    fs::permissions(Dir.Path(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(mon_, fs::perms::all);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t other = fork();
    if (other == 0) {
        alarm(20);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        int fd = FakeDoor(socket_);
        if (fd < 0) _exit(2);
        if (write(ready[1], "r", 1) != 1) _exit(3);
        int door = accept(fd, nullptr, nullptr);
        ReadRaw(door, 2000);  // a hello here would be a fault: the parent checks the pane
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ssize_t got = read(ready[0], &byte, 1);
    close(ready[0]);
    if (got != 1) {
        int status = 0;
        waitpid(other, &status, 0);
        FAIL() << "the other user's listener did not start: " << status;
    }
    StartMonitor("other");
    std::vector<std::string> rows;
    EXPECT_TRUE(WaitForText("other",
                            "lastcallers-monitor: " + socket_ +
                                " belongs to another user's program (nobody): run "
                                "lastcallers-monitor as nobody, the user the door runs as",
                            rows, true))
        << rows[0];
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
}

TEST(MonitorProgram, NeedsADirectoryAndATerminal) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int code;
        std::string says;
    } cases[] = {
        {{}, {}, 2, "no directory: give DIR or set KivaMonitor"},
        {{dir.Path()}, {}, 2, "needs a terminal"},
        {{dir.Path() + "/nowhere"}, {}, 2,
         "no such directory: " + dir.Path() + "/nowhere (give the door's KivaMonitor directory)"},
        {{}, {"KivaMonitor=" + dir.Path()}, 2, "needs a terminal"},
        {{"a", "b", "c"}, {}, 2, "usage: lastcallers-monitor [DIR] [LINE]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        ProgramRun run(KIVA_MONITOR, c.args, c.env, dir.Path(), CallerLine::None);
        EXPECT_EQ(run.Wait(5000), c.code);
        EXPECT_NE(run.Errors().find(c.says), std::string::npos) << run.Errors();
    }
}

}  // namespace
}  // namespace door::test
