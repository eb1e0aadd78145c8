// The external chat program and the sysop's terminal: the bulletin runs in
// tmux for a caller on a TCP socket, CONFIG.RA names a chat program (a
// shell script), and Alt+C runs it. The program gets the terminal in the
// modes it had before the door started (a line typed there ends with Enter,
// echoed), draws over the whole screen, and when it ends the door takes the
// terminal back: its whole screen is drawn again and its keys work.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "e2e/tmux_pane.h"
#include "support/door_test.h"

namespace door::test {
namespace {

constexpr size_t ExternalChatAt = 2822;  // CONFIG.RA: the external chat command (80 characters)

bool AnyRowHas(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& row : rows)
        if (row.find(text) != std::string::npos) return true;
    return false;
}

class ExternalChat : public ::testing::Test {
  protected:
    void SetUp() override {
        if (RunCommand({"sh", "-c", "command -v tmux >/dev/null && command -v bash >/dev/null"}) !=
            0)
            GTEST_SKIP() << "tmux and bash are needed";
        bbs_ = Dir.Path() + "/bbs";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_, "38400"}), 0);
        // The chat program notes the terminal's modes, clears the screen,
        // and reads one line typed at the terminal (for five seconds at most).
        std::string chat = Dir.Path() + "/chat.sh";
        WriteFile(chat,
                  "#!/usr/bin/env bash\nstty -g > " + Dir.Path() +
                      "/modes.chat\nprintf '\\033[2J\\033[HEXTERNAL CHAT: type a line\\r\\n'\n"
                      "read -t 5 line\nprintf '%s\\n' \"$line\" > " +
                      Dir.Path() + "/typed\n");
        ASSERT_EQ(chmod(chat.c_str(), 0755), 0);
        std::string config = ReadFile(bbs_ + "/CONFIG.RA");
        ASSERT_GT(config.size(), ExternalChatAt + 81);
        ASSERT_LE(chat.size(), 80u);
        config[ExternalChatAt] = char(chat.size());
        config.replace(ExternalChatAt + 1, chat.size(), chat);
        WriteFile(bbs_ + "/CONFIG.RA", config);

        ASSERT_NE(listener_.Port, 0);
    }
    void TearDown() override {
        tmux_.Kill();
        if (caller_ >= 0) close(caller_);
    }

    std::string Path(const std::string& name) const { return Dir.Path() + "/" + name; }

    bool WaitForScreen(const std::function<bool(const std::vector<std::string>&)>& done,
                       std::vector<std::string>& rows) {
        return tmux_.WaitForScreen("door", done, rows, 5000);
    }

    TempDir Dir;
    TmuxServer tmux_{"extchat", 80, 25};
    std::string bbs_;
    LoopbackPort listener_{true};
    int caller_ = -1;
};

TEST_F(ExternalChat, ProgramGetsTheTerminalAsFoundAndTheDoorTakesItBack) {
    std::string command = "stty -g > " + Path("modes.before") + "; exec 3<>/dev/tcp/127.0.0.1/" +
                          std::to_string(listener_.Port) + " && cd " + bbs_ + " && RA=" + bbs_ +
                          " KivaLine=fd:3 " + LastCallersPath() + "; echo $? > " + Path("rc") +
                          "; stty -g > " + Path("modes.after") + "; sleep 30";
    ASSERT_TRUE(tmux_.Open("door", command, {"KivaLocal", "KivaLine"}, "bash"));
    caller_ = listener_.Accept();
    ASSERT_GE(caller_, 0) << "the door never connected";
    std::string received;
    ASSERT_TRUE(ReadSocketUntil(caller_, received, "PRESS ENTER")) << received;
    std::vector<std::string> rows;
    auto doorsScreen = [](const std::vector<std::string>& now) {
        return AnyRowHas(now, "PRESS ENTER") && now[23].find("Rowan Tallis from") == 0 &&
               !AnyRowHas(now, "EXTERNAL CHAT");
    };
    ASSERT_TRUE(WaitForScreen(doorsScreen, rows)) << rows[23];

    tmux_.Keys("door", {"M-c"});
    ASSERT_TRUE(WaitForScreen(
        [](const std::vector<std::string>& now) { return now[0] == "EXTERNAL CHAT: type a line"; },
        rows))
        << rows[0];
    // A line typed at the terminal is echoed and ends with Enter, as in the
    // shell's own modes (in the view's raw modes it never would).
    tmux_.Keys("door", {"-l", "hello chat"});
    tmux_.Keys("door", {"Enter"});
    EXPECT_TRUE(WaitFor([&] { return ReadFile(Path("typed")) == "hello chat\n"; }, 5000));
    EXPECT_EQ(ReadFile(Path("modes.chat")), ReadFile(Path("modes.before")));
    EXPECT_NE(ReadFile(Path("modes.before")), "");

    // The door's whole screen comes back, and its keys work again.
    EXPECT_TRUE(WaitForScreen(doorsScreen, rows)) << rows[0] << "\n" << rows[1];
    EXPECT_EQ(rows[24].find("[SN]"), std::string::npos) << rows[24];
    tmux_.Keys("door", {"M-n"});
    EXPECT_TRUE(WaitForScreen(
        [](const std::vector<std::string>& now) {
            return now[24].find("[SN]") != std::string::npos;
        },
        rows))
        << rows[24];

    ASSERT_EQ(write(caller_, "\r", 1), 1);
    EXPECT_EQ(ExitCodeIn(Path("rc"), 10000), 0);
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(Path("modes.after")).empty(); }, 5000));
    EXPECT_EQ(ReadFile(Path("modes.after")), ReadFile(Path("modes.before")));
}

}  // namespace
}  // namespace door::test
