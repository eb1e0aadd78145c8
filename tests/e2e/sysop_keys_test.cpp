// The sysop's hot keys from a real terminal: the bulletin runs in tmux for a
// caller on a TCP socket, the sysop's keys are typed into the pane with
// send-keys, and the caller's bytes, the pane and the drop file written back
// show what each key did.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "e2e/tmux_pane.h"
#include "session/session_files.h"
#include "support/door_test.h"

namespace door::test {
namespace {

class SysopKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        if (RunCommand({"sh", "-c", "command -v tmux >/dev/null && command -v bash >/dev/null"}) !=
            0)
            GTEST_SKIP() << "tmux and bash are needed";
        bbs_ = Dir.Path() + "/bbs";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_, "38400"}), 0);
        std::filesystem::create_directories(bbs_ + "/TXT");
        ASSERT_NE(listener_.Port, 0);
    }
    void TearDown() override {
        tmux_.Kill();
        if (caller_ >= 0) close(caller_);
    }

    // Starts the bulletin in an 80 x 25 pane, its caller's line the socket
    // the pane's shell connects to, and takes the caller's end.
    void StartDoor() {
        std::string command = "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(listener_.Port) +
                              " && cd " + bbs_ + " && RA=" + bbs_ + " KivaLine=fd:3 " +
                              LastCallersPath() + "; echo $? > " + Rc() + "; sleep 30";
        ASSERT_TRUE(tmux_.Open("door", command, {"KivaLocal", "KivaLine"}, "bash"));
        caller_ = listener_.Accept();
        ASSERT_GE(caller_, 0) << "the door never connected";
        ASSERT_TRUE(CallerReads("PRESS ENTER")) << received_;
        std::vector<std::string> rows;
        ASSERT_TRUE(WaitForRow(24, "Rowan Tallis from", rows)) << rows[23];
    }

    std::string Rc() const { return Dir.Path() + "/rc"; }

    // Reads the caller's line until text has come (bounded).
    bool CallerReads(const std::string& text) { return ReadSocketUntil(caller_, received_, text); }
    void CallerSends(const std::string& bytes) {
        ASSERT_EQ(write(caller_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    void Keys(const std::string& key) { tmux_.Keys("door", {key}); }

    // Waits (bounded) until row r holds text; rows is the last capture.
    bool WaitForRow(int r, const std::string& text, std::vector<std::string>& rows) {
        return tmux_.WaitForScreen(
            "door",
            [&](const std::vector<std::string>& now) {
                return now[r - 1].find(text) != std::string::npos;
            },
            rows, 5000);
    }

    // The door's exit code once it has ended, -1 if it has not in time.
    int ExitCode() { return ExitCodeIn(Rc(), 10000); }

    std::string DropFile() const { return Dir.Read("bbs/EXITINFO.BBS"); }

    // The door's process: the one child of the pane's shell.
    pid_t DoorPid() {
        pid_t shell = tmux_.PanePid("door");
        std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                               "/children");
        pid_t door = 0;
        children >> door;
        return door;
    }

    TempDir Dir;
    TmuxServer tmux_{"keys", 80, 25};
    std::string bbs_, received_;
    LoopbackPort listener_{true};
    int caller_ = -1;
};

// The LockOut file in its ANSI version with its codes expanded, then the
// caller goes back with security 0 and no minutes.
TEST_F(SysopKeys, AltLLocksTheCallerOut) {
    Dir.Write("bbs/TXT/LockOut.ANS",
              "\x1B[1;31mLocked out, \x06"
              "A.\r\n");
    Dir.Write("bbs/TXT/LockOut.ASC", "Plain lock-out\r\n");
    StartDoor();
    Keys("M-l");
    EXPECT_TRUE(CallerReads("Locked out, Rowan Tallis.")) << received_;
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(received_.find("Plain lock-out"), std::string::npos);
    EXPECT_EQ(received_.find("suspended by the sysop"), std::string::npos);
    std::string drop = DropFile();
    EXPECT_EQ(GetU16(drop, XiSecurity), 0);
    EXPECT_EQ(GetU16(drop, XiTimeLimit), 0);
    EXPECT_NE(Dir.Read("bbs/RA.LOG").find("User disconnected after lockout message."),
              std::string::npos);
    // The sysop saw it too: the door's last screen stays in the terminal.
    std::vector<std::string> rows = tmux_.Capture("door");
    EXPECT_EQ(rows[0].find("Locked out, Rowan Tallis."), 0u) << rows[0];
}

TEST_F(SysopKeys, UpAndDownChangeTheMinutes) {
    uint16_t before = GetU16(DropFile(), XiTimeLimit);
    StartDoor();
    for (const char* key : {"Up", "Up", "Up", "Down"}) Keys(key);
    std::vector<std::string> rows;
    std::string minutes = "Time: " + std::to_string(before + 2) + " mins";
    EXPECT_TRUE(WaitForRow(25, minutes, rows)) << rows[24];
    CallerSends("\r");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(GetU16(DropFile(), XiTimeLimit), before + 2);
}

TEST_F(SysopKeys, AltSSetsTheSecurityLevel) {
    StartDoor();
    std::vector<std::string> rows;
    // Escape on its own cancels: it is not taken for Alt and the next key.
    for (const char* key : {"M-s", "9"}) Keys(key);
    EXPECT_TRUE(WaitForRow(24, "Enter new security: 9_", rows)) << rows[23];
    Keys("Escape");
    EXPECT_TRUE(WaitForRow(24, "Rowan Tallis from", rows)) << rows[23];
    EXPECT_EQ(rows[24].rfind("Security: 100 ", 0), 0u) << rows[24];

    for (const char* key : {"M-s", "5", "0"}) Keys(key);
    EXPECT_TRUE(WaitForRow(24, "Enter new security: 50_", rows)) << rows[23];
    Keys("Enter");
    EXPECT_TRUE(WaitForRow(25, "Security: 50 ", rows)) << rows[24];
    CallerSends("\r");
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(GetU16(DropFile(), XiSecurity), 50);
}

// SIGTERM or SIGHUP while the security editor waits for the sysop: the
// editor is left unapplied and the door ends in order at once.
TEST_F(SysopKeys, SignalWhileTheSecurityEditorWaitsEndsTheDoorInOrder) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // A creation time the door cannot have written, so that a write-back shows.
        std::string exitInfo = DropFile();
        exitInfo.replace(XiTimeOfCreation + 1, 5, "--:--");
        Dir.Write("bbs/EXITINFO.BBS", exitInfo);
        StartDoor();
        for (const char* key : {"M-s", "5"}) Keys(key);
        std::vector<std::string> rows;
        ASSERT_TRUE(WaitForRow(24, "Enter new security: 5_", rows)) << rows[23];
        pid_t door = DoorPid();
        ASSERT_GT(door, 0);
        kill(door, signal);
        EXPECT_EQ(ExitCode(), 0);
        std::string drop = DropFile();
        EXPECT_EQ(GetU16(drop, XiSecurity), 100);
        EXPECT_NE(GetText(drop, XiTimeOfCreation), "--:--");
        EXPECT_EQ(Dir.Read("bbs/RA.LOG").find("Carrier lost.") != std::string::npos,
                  signal == SIGHUP);
        tmux_.Kill();
        std::remove(Rc().c_str());
        std::remove((bbs_ + "/RA.LOG").c_str());
        close(caller_);
        caller_ = -1;
        received_.clear();
    }
}

TEST_F(SysopKeys, AltOAsksForThePagingSetting) {
    StartDoor();
    Keys("M-o");
    std::vector<std::string> rows;
    EXPECT_TRUE(WaitForRow(24, "Paging options: Paging Hours/Off/oN. (H/O/N)", rows)) << rows[23];
    Keys("o");
    EXPECT_TRUE(WaitForRow(24, "[PAGE OFF]", rows)) << rows[23];
    EXPECT_EQ(Dir.Read("bbs/PageStat.RA"), "2\r\n");
    CallerSends("\r");
    EXPECT_EQ(ExitCode(), 0);
}

}  // namespace
}  // namespace door::test
