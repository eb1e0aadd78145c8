// The door's own descriptors are never the caller's line: the bulletin runs
// in tmux (so that its terminal view opens the pane's terminal, on the
// lowest free descriptor) for a caller on a TCP socket the pane's shell
// holds on descriptor 3, and a DOOR32.SYS or KivaLine names either that
// socket or the number the view takes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "e2e/tmux_pane.h"
#include "support/door_test.h"

namespace door::test {
namespace {

class OwnDescriptors : public ::testing::Test {
  protected:
    void SetUp() override {
        if (RunCommand({"sh", "-c", "command -v tmux >/dev/null && command -v bash >/dev/null"}) !=
            0)
            GTEST_SKIP() << "tmux and bash are needed";
        bbs_ = Dir.Path() + "/bbs";
        mon_ = Dir.Path() + "/mon";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_, "38400"}), 0);
        std::filesystem::create_directories(mon_);
        ASSERT_NE(listener_.Port, 0);
    }
    void TearDown() override {
        tmux_.Kill();
        if (caller_ >= 0) close(caller_);
    }

    // Starts the bulletin in a pane with the caller's socket on descriptor
    // 3 and the given settings; takes the caller's end.
    void StartDoor(const std::string& settings) {
        std::string command = "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(listener_.Port) +
                              " && cd " + bbs_ + " && " + settings + " KivaMonitor=" + mon_ + " " +
                              LastCallersPath() + "; echo $? > " + Rc() + "; sleep 30";
        ASSERT_TRUE(tmux_.Open("door", command,
                               {"KivaLocal", "KivaLine", "KivaMonitor", "DOOR32", "RA"}, "bash"));
        caller_ = listener_.Accept();
        ASSERT_GE(caller_, 0) << "the pane never connected";
    }

    std::string Door32(const std::string& handle) {
        std::string path = Dir.Path() + "/door32.sys";
        WriteFile(path, "2\r\n" + handle +
                            "\r\n38400\r\nVorel BBS 1.0\r\n5\r\nJane Caller\r\nJane\r\n50\r\n"
                            "30\r\n1\r\n1\r\n");
        return "DOOR32=" + path;
    }

    std::string Rc() const { return Dir.Path() + "/rc"; }

    TempDir Dir;
    TmuxServer tmux_{"fds", 80, 25};
    std::string bbs_, mon_;
    LoopbackPort listener_{true};
    int caller_ = -1;
};

// Descriptor 4 is the lowest free one when the door starts: its terminal
// view takes it. Named as the caller's line, it is refused before anything
// is read or written on it, and the door ends in order with the message on
// the sysop's screen; the caller's socket hears nothing.
TEST_F(OwnDescriptors, TheViewsDescriptorIsNeverTheCallersLine) {
    struct Case {
        const char* What;
        bool Door32;
        const char* Says;
    } cases[] = {
        {"DOOR32.SYS", true,
         "Error in DOOR32.SYS: comm handle 4 was not open when the door started!"},
        {"KivaLine", false, "Unable to initialize fossil driver!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        StartDoor(c.Door32 ? Door32("4") : "RA=" + bbs_ + " KivaLine=fd:4");
        EXPECT_EQ(ExitCodeIn(Rc(), 10000), 0);
        std::vector<std::string> rows;
        EXPECT_TRUE(tmux_.WaitForScreen(
            "door",
            [&](const std::vector<std::string>& now) {
                for (const std::string& row : now)
                    if (row.find(c.Says) != std::string::npos) return true;
                return false;
            },
            rows, 5000))
            << rows[0] << "\n"
            << rows[1];
        // The door has ended: whatever it sent has arrived.
        char byte;
        EXPECT_EQ(recv(caller_, &byte, 1, MSG_DONTWAIT), -1);
        EXPECT_TRUE(std::filesystem::is_empty(mon_));
        tmux_.Kill();
        std::remove(Rc().c_str());
        close(caller_);
        caller_ = -1;
    }
}

// The socket the shell handed over on descriptor 3 is the caller's line.
TEST_F(OwnDescriptors, TheHandedSocketIsTheCallersLine) {
    StartDoor(Door32("3"));
    std::string received;
    ASSERT_TRUE(ReadSocketUntil(caller_, received, "PRESS ENTER")) << received;
    ASSERT_EQ(write(caller_, "\r", 1), 1);
    EXPECT_TRUE(ReadSocketUntil(caller_, received, "Returning to BBS"));
    EXPECT_EQ(ExitCodeIn(Rc(), 10000), 0);
}

}  // namespace
}  // namespace door::test
