// The sysop's view in a real terminal: the bulletin run for a caller at the
// BBS's own keyboard inside tmux, its screen read back with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/program_run.h"
#include "support/door_test.h"

namespace door::test {
namespace {

class SysopView : public ::testing::Test {
protected:
    void SetUp() override {
        if (RunCommand({"sh", "-c", "command -v tmux >/dev/null"}) != 0) GTEST_SKIP() << "tmux is needed";
        socket_ = "kiva-test-" + std::to_string(getpid());
        bbs_ = Dir.Path() + "/bbs";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_}), 0);
    }
    void TearDown() override {
        if (!socket_.empty()) RunCommand({"tmux", "-L", socket_, "kill-server"});
    }

    // The pane's 25 rows of text.
    std::vector<std::string> Capture() {
        std::string command = "tmux -L " + socket_ + " capture-pane -p -t door";
        std::vector<std::string> rows;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return rows;
        char line[1024];
        while (fgets(line, sizeof line, pipe)) {
            std::string row = line;
            if (!row.empty() && row.back() == '\n') row.pop_back();
            rows.push_back(row);
        }
        pclose(pipe);
        rows.resize(25);
        return rows;
    }

    // Waits (bounded) until row r, without its trailing blanks, starts with
    // text; rows holds the last capture.
    bool WaitForRow(int r, const std::string& text, std::vector<std::string>& rows) {
        for (int i = 0; i < 100; ++i) {
            rows = Capture();
            if (text.empty() ? rows[r - 1].empty() : rows[r - 1].rfind(text, 0) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void Keys(const std::string& key) { RunCommand({"tmux", "-L", socket_, "send-keys", "-t", "door", key}); }

    TempDir Dir;
    std::string socket_, bbs_;
};

TEST_F(SysopView, StatusLineShowsPageOneAndF10TurnsItOff) {
    std::string rc = Dir.Path() + "/rc";
    std::string command = "cd " + bbs_ + " && RA=" + bbs_ + " " + LastCallersPath() + "; echo $? > " + rc +
                          "; sleep 30";
    ASSERT_EQ(RunCommand({"tmux", "-L", socket_, "new-session", "-d", "-s", "door", "-x", "80", "-y", "25",
                          "env", "-u", "KivaLocal", "-u", "KivaLine", "TERM=xterm-256color", "sh", "-c", command}),
              0);
    std::vector<std::string> rows;
    ASSERT_TRUE(WaitForRow(24, "Rowan Tallis from Harbour City, NS at 0 bps", rows)) << rows[23];
    EXPECT_EQ(rows[24].rfind("Security: 100", 0), 0u) << rows[24];
    EXPECT_TRUE(WaitForRow(22, std::string(33, ' ') + "PRESS ENTER", rows)) << rows[21];
    EXPECT_NE(rows[9].find("┬"), std::string::npos);  // the frame's glyphs reach the terminal

    Keys("F10");
    ASSERT_TRUE(WaitForRow(24, "", rows)) << rows[23];
    EXPECT_EQ(rows[24], "");

    Keys("Enter");
    for (int i = 0; i < 100 && !std::filesystem::exists(rc); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(rc);
    int code = -1;
    in >> code;
    EXPECT_EQ(code, 0);
    // The door's last screen stays readable in the terminal.
    rows = Capture();
    std::ostringstream all;
    for (const std::string& row : rows) all << row << "\n";
    EXPECT_NE(all.str().find("Returning to BBS"), std::string::npos) << all.str();
}

}  // namespace
}  // namespace door::test
