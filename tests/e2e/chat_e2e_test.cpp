// The sysop's chat end to end: the bulletin runs inside tmux (the sysop's
// terminal) for a caller on a socket; the sysop presses Alt+c, both sides
// type, the sysop presses ESC, and the caller's screen, rendered by an
// independent terminal emulator, is what it was before the chat.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "e2e/tmux_pane.h"
#include "support/ansi_render.h"
#include "support/door_test.h"

namespace door::test {
namespace {

class ChatEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (RunCommand({"sh", "-c", "command -v tmux socat >/dev/null"}) != 0)
            GTEST_SKIP() << "tmux and socat are needed";
        if (RenderAnsi("x").empty()) GTEST_SKIP() << "python3-pyte is needed";
        bbs_ = Dir.Path() + "/bbs";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_, "38400", "ansi"}), 0);
    }
    void TearDown() override {
        tmux_.Kill();
        if (caller_ >= 0) close(caller_);
        if (listener_ >= 0) close(listener_);
    }

    // A socket the door's line connects to, as a BBS hands a caller over.
    std::string Listen() {
        std::string path = Dir.Path() + "/line";
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(listener_, 1) != 0)
            return "";
        return path;
    }
    bool Accept() {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1) return false;
        caller_ = accept(listener_, nullptr, nullptr);
        return caller_ >= 0;
    }

    // Reads what the caller has received for up to ms milliseconds, or until done says so.
    template <typename Done>
    bool ReadUntil(Done done, int ms = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollfd p{caller_, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) continue;
            char buf[4096];
            ssize_t n = read(caller_, buf, sizeof buf);
            if (n <= 0) return false;
            Received.append(buf, size_t(n));
        }
        return true;
    }
    bool ReadUntilText(const std::string& text) {
        return ReadUntil([&] { return Received.find(text) != std::string::npos; });
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(write(caller_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void Keys(const std::vector<std::string>& keys) { tmux_.Keys("door", keys); }

    TempDir Dir;
    TmuxServer tmux_{"chat", 80, 25};
    std::string bbs_;
    int listener_ = -1, caller_ = -1;
    std::string Received;
};

TEST_F(ChatEndToEnd, CallersScreenComesBackAfterTheChat) {
    std::string line = Listen();
    ASSERT_FALSE(line.empty());
    std::string rc = Dir.Path() + "/rc";
    std::string command = "cd " + bbs_ + " && RA=" + bbs_ +
                          " KivaLine=stdio socat UNIX-CONNECT:" + line +
                          " EXEC:" + LastCallersPath() + ",nofork; echo $? > " + rc + "; sleep 30";
    ASSERT_TRUE(tmux_.Open("door", command, {"KivaLocal", "KivaLine", "KivaChat"}));
    ASSERT_TRUE(Accept());
    ASSERT_TRUE(ReadUntilText("PRESS ENTER"));
    std::vector<std::string> before = RenderAnsi(Received);
    ASSERT_EQ(before.size(), 25u);

    // Alt+c: the split-screen chat, as the caller has ANSI.
    Keys({"M-c"});
    ASSERT_TRUE(ReadUntilText("Ansel Grimaud"));
    Send("hello sysop\rare you there?\r");
    Keys({"-l", "hi caller"});
    Keys({"Enter"});
    Keys({"-l", "yes, how are you"});
    Keys({"Enter"});
    Send("fine");
    Keys({"-l", "good"});
    std::vector<std::string> during;
    EXPECT_TRUE(ReadUntil([&] {
        during = RenderAnsi(Received);
        return during.size() == 25 && during[3].rfind("good", 0) == 0 &&
               during[14].rfind("fine", 0) == 0;
    })) << Received;
    if (during.size() == 25) {
        EXPECT_EQ(during[0].rfind("Ansel Grimaud", 0), 0u);
        EXPECT_EQ(during[1].rfind("hi caller", 0), 0u);
        EXPECT_EQ(during[2].rfind("yes, how are you", 0), 0u);
        EXPECT_EQ(during[11].rfind("Rowan Tallis", 0), 0u);
        EXPECT_EQ(during[12].rfind("hello sysop", 0), 0u);
        EXPECT_EQ(during[13].rfind("are you there?", 0), 0u);
    }

    Keys({"Escape"});
    std::vector<std::string> after;
    EXPECT_TRUE(ReadUntil([&] {
        after = RenderAnsi(Received);
        return after == before;
    }));
    EXPECT_EQ(after, before);

    // The bulletin goes on: Enter ends it as usual.
    Send("\r");
    EXPECT_TRUE(ReadUntilText("Returning to BBS"));
    EXPECT_EQ(ExitCodeIn(rc, 5000), 0);
}

}  // namespace
}  // namespace door::test
