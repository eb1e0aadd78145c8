// The sysop's view in a real terminal: the bulletin run for a caller at the
// BBS's own keyboard inside tmux, its screen read back with capture-pane.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "e2e/tmux_pane.h"
#include "support/door_test.h"

namespace door::test {
namespace {

class SysopView : public ::testing::Test {
  protected:
    void SetUp() override {
        if (RunCommand({"sh", "-c", "command -v tmux >/dev/null"}) != 0)
            GTEST_SKIP() << "tmux is needed";
        bbs_ = Dir.Path() + "/bbs";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_}), 0);
    }

    // Waits (bounded) until row r, without its trailing blanks, starts with
    // text; rows holds the last capture.
    bool WaitForRow(int r, const std::string& text, std::vector<std::string>& rows) {
        return tmux_.WaitForScreen(
            "door",
            [&](const std::vector<std::string>& now) {
                return text.empty() ? now[r - 1].empty() : now[r - 1].rfind(text, 0) == 0;
            },
            rows, 5000);
    }

    void Keys(const std::string& key) { tmux_.Keys("door", {key}); }

    TempDir Dir;
    TmuxServer tmux_{"test", 80, 25};
    std::string bbs_;
};

TEST_F(SysopView, StatusLineShowsPageOneAndF10TurnsItOff) {
    std::string rc = Dir.Path() + "/rc";
    std::string command = "cd " + bbs_ + " && RA=" + bbs_ + " " + LastCallersPath() +
                          "; echo $? > " + rc + "; sleep 30";
    ASSERT_TRUE(tmux_.Open("door", command, {"KivaLocal", "KivaLine"}));
    std::vector<std::string> rows;
    ASSERT_TRUE(WaitForRow(24, "Rowan Tallis from Harbour City, NS at 0 bps", rows)) << rows[23];
    EXPECT_EQ(rows[24].rfind("Security: 100", 0), 0u) << rows[24];
    EXPECT_TRUE(WaitForRow(22, std::string(33, ' ') + "PRESS ENTER", rows)) << rows[21];
    EXPECT_NE(rows[9].find("┬"), std::string::npos);  // the frame's glyphs reach the terminal

    Keys("F10");
    ASSERT_TRUE(WaitForRow(24, "", rows)) << rows[23];
    EXPECT_EQ(rows[24], "");

    Keys("Enter");
    EXPECT_EQ(ExitCodeIn(rc, 5000), 0);
    // The door's last screen stays readable in the terminal.
    rows = tmux_.Capture("door");
    std::ostringstream all;
    for (const std::string& row : rows) all << row << "\n";
    EXPECT_NE(all.str().find("Returning to BBS"), std::string::npos) << all.str();
}

}  // namespace
}  // namespace door::test
