// The terminal view on a pseudo-terminal, in a child process (ncurses state
// is process-wide): glyphs reach the terminal as UTF-8, only changed cells
// are sent again, keys decode, the caller's line is never used as the view,
// and the terminal is given back intact at the end and after a crash.
#include "door/line/terminal_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "door/bbsfiles/language_texts.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/line_signals.h"
#include "door/line/line_state.h"
#include "door/line/local_console.h"
#include "door/platform/environment.h"
#include "door/platform/ticks.h"

namespace door {
namespace {

bool HaveTerminfo() {
    struct stat st {};
    return stat("/usr/share/terminfo/x/xterm-256color", &st) == 0 ||
           stat("/lib/terminfo/x/xterm-256color", &st) == 0;
}

uint64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

// A child process whose sysop terminal is a fresh pseudo-terminal.
class PtyChild {
  public:
    // Runs body in a child with TERM=xterm-256color and KivaLocal naming the
    // pty's slave (unless body changes it); the child exits with body's result.
    explicit PtyChild(const std::function<int(const std::string& slaveName, int slaveFd)>& body) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        char name[128];
        EXPECT_EQ(openpty(&master_, &slave_, name, nullptr, &ws), 0);
        slaveName_ = name;
        tcgetattr(slave_, &before_);
        fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
            close(master_);
            alarm(20);  // never outlives a stuck test
            setenv("TERM", "xterm-256color", 1);
            setenv("KivaLocal", slaveName_.c_str(), 1);
            unsetenv("KivaLine");
            ConEndView();
            ResetSession();
            _exit(body(slaveName_, slave_));
        }
    }
    ~PtyChild() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        close(slave_);
    }

    // Reads the terminal until needle appears at or after position from.
    bool ReadUntil(const std::string& needle, size_t from = 0, int timeoutMs = 5000) {
        uint64_t end = NowMs() + uint64_t(timeoutMs);
        while (output_.find(needle, from) == std::string::npos) {
            uint64_t now = NowMs();
            if (now >= end || !ReadSome(int(end - now))) return false;
        }
        return true;
    }

    void Send(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // Reads until the child ends; its wait status, or -1 after the time-out.
    int Wait(int timeoutMs = 5000) {
        uint64_t end = NowMs() + uint64_t(timeoutMs);
        while (NowMs() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                while (ReadSome(50)) {
                }
                return status;
            }
            ReadSome(20);
        }
        return -1;
    }

    const std::string& Output() const { return output_; }
    const termios& Before() const { return before_; }
    termios Now() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }

  private:
    bool ReadSome(int timeoutMs) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return false;
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        output_.append(buf, size_t(n));
        return true;
    }

    int master_ = -1, slave_ = -1;
    std::string slaveName_;
    pid_t pid_ = -1;
    bool exited_ = false;
    termios before_{};
    std::string output_;
};

void ExpectModesRestored(const termios& before, const termios& after) {
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG | IEXTEN),
              before.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_EQ(after.c_iflag & (ICRNL | IXON), before.c_iflag & (ICRNL | IXON));
    EXPECT_EQ(after.c_oflag & OPOST, before.c_oflag & OPOST);
}

class TerminalViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HaveTerminfo()) GTEST_SKIP() << "no terminfo entry for xterm-256color";
    }
};

TEST_F(TerminalViewTest, DrawsGlyphsSendsOnlyChangesReadsKeysAndRestores) {
    PtyChild child([](const std::string&, int) {
        ConStartView();
        if (!TermViewActive()) return 2;
        Session.LocalAttr = 0x1E;
        ConWrite("ZZZZ \x03 \xB3 \xC9\xCD\xBB \x01\x7F");
        ConRefresh();
        if (ConReadKey() != 0 || ConReadKey() != 59) return 3;  // F1
        ConGotoXY(40, 10);
        ConWrite("Q");
        ConRefresh();
        if (ConReadKey() != 0 || ConReadKey() != 35 || !(ConShiftFlags() & 2)) return 4;  // Alt+H
        if (ConReadKey() != 0x82) return 5;  // typed UTF-8 e acute
        ConEndView();
        return TermViewActive() ? 6 : 0;
    });
    ASSERT_TRUE(child.ReadUntil("\u2665")) << child.Output();  // heart, byte 3
    const std::string& out = child.Output();
    EXPECT_NE(out.find("ZZZZ"), std::string::npos);
    EXPECT_NE(out.find("\u2502"), std::string::npos);
    EXPECT_NE(out.find("\u2554\u2550\u2557"), std::string::npos);
    EXPECT_TRUE(child.ReadUntil("\u2302"));                          // byte 0x7F, the house
    EXPECT_NE(out.find("\x1B[93m\x1B[44mZZZZ"), std::string::npos);  // bright yellow on blue

    size_t mark = child.Output().size();
    child.Send("\x1BOP");
    ASSERT_TRUE(child.ReadUntil("Q", mark));
    EXPECT_EQ(child.Output().find("ZZZZ", mark),
              std::string::npos);  // unchanged cells are not sent again

    size_t mark2 = child.Output().size();
    child.Send("\x1BH\xC3\xA9");
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The alternate screen is left and the last screen is written out again.
    size_t left = child.Output().find("\x1B[?1049l", mark2);
    ASSERT_NE(left, std::string::npos);
    EXPECT_NE(child.Output().find("ZZZZ", left), std::string::npos);
    EXPECT_NE(child.Output().find("\u2665", left), std::string::npos);
    ExpectModesRestored(child.Before(), child.Now());
}

// A terminal of eight colours shows bright foregrounds in bold; blink blinks.
TEST_F(TerminalViewTest, EightColourTerminalUsesBoldForBright) {
    PtyChild child([](const std::string&, int) {
        setenv("TERM", "xterm", 1);
        ConStartView();
        if (!TermViewActive()) return 2;
        Session.LocalAttr = 0x9E;
        ConWrite("YB");
        Session.LocalAttr = 0x07;
        ConWrite(" end");
        ConRefresh();
        ConDelay(1);
        ConEndView();
        return 0;
    });
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string& out = child.Output();
    size_t text = out.find("YB");
    ASSERT_NE(text, std::string::npos) << out;
    std::string before = out.substr(0, text);
    size_t sgr = before.rfind("\x1B[0");
    ASSERT_NE(sgr, std::string::npos) << before;
    std::string attrs = before.substr(sgr);
    EXPECT_NE(attrs.find(";1"), std::string::npos) << attrs;   // bold
    EXPECT_NE(attrs.find(";5"), std::string::npos) << attrs;   // blink
    EXPECT_NE(attrs.find("33m"), std::string::npos) << attrs;  // yellow
    EXPECT_NE(attrs.find("44m"), std::string::npos) << attrs;  // on blue
}

// Whether the SGR sequences sent before position at leave the terminal
// blinking: 5 starts blinking, 25 and a reset (0 or no parameter) end it.
bool BlinkingAt(const std::string& out, size_t at) {
    bool blinking = false;
    for (size_t p = out.find("\x1B["); p < at; p = out.find("\x1B[", p + 2)) {
        size_t end = out.find_first_not_of("0123456789;", p + 2);
        if (end == std::string::npos || end >= at || out[end] != 'm') continue;
        std::string params = out.substr(p + 2, end - p - 2);
        if (params.empty()) blinking = false;
        for (size_t from = 0; from <= params.size();) {
            size_t semi = std::min(params.find(';', from), params.size());
            std::string n = params.substr(from, semi - from);
            if (n.empty() || n == "0" || n == "25") blinking = false;
            if (n == "5") blinking = true;
            from = semi + 1;
        }
    }
    return blinking;
}

// The blink bit (0x80) blinks, the bright bit (0x08) does not: a bright
// cell stays still, the status line's blinking "[WANTS CHAT]" (0x87) is
// grey and blinks.
TEST_F(TerminalViewTest, OnlyTheBlinkBitBlinks) {
    for (const char* term : {"xterm-256color", "xterm"}) {
        SCOPED_TRACE(term);
        PtyChild child([term](const std::string&, int) {
            setenv("TERM", term, 1);
            ConStartView();
            if (!TermViewActive()) return 2;
            const std::pair<uint8_t, const char*> cells[] = {
                {0x0E, "BRIGHT"}, {0x87, "BLINKS"}, {0x8F, "BOTH"}, {0x1E, "STILL"}};
            for (auto [attr, text] : cells) {
                Session.LocalAttr = attr;
                ConWrite(text);
                Session.LocalAttr = 0x07;
                ConWrite(" ");
            }
            ConRefresh();
            ConDelay(1);
            ConEndView();
            return 0;
        });
        int status = child.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string& out = child.Output();
        const std::pair<const char*, bool> expected[] = {
            {"BRIGHT", false}, {"BLINKS", true}, {"BOTH", true}, {"STILL", false}};
        for (auto [text, blinks] : expected) {
            size_t at = out.find(text);
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_EQ(BlinkingAt(out, at), blinks)
                << text << " after "
                << ::testing::PrintToString(out.substr(at > 40 ? at - 40 : 0, 40));
        }
    }
}

TEST_F(TerminalViewTest, StartAndEndMayRepeat) {
    PtyChild child([](const std::string&, int) {
        // Whatever handles SIGTERM before (the door's own handler, in a
        // door), the view leaves it as it was.
        struct sigaction before {};
        sigaction(SIGTERM, nullptr, &before);
        for (int i = 0; i < 2; ++i) {
            ConStartView();
            ConStartView();
            if (!TermViewActive()) return 2;
            struct sigaction term {};
            sigaction(SIGTERM, nullptr, &term);
            if (term.sa_handler != before.sa_handler) return 4;
            ConWrite("round");
            ConEndView();
            ConEndView();
            if (TermViewActive()) return 3;
        }
        return 0;
    });
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ExpectModesRestored(child.Before(), child.Now());
}

TEST_F(TerminalViewTest, AWaitTakesTheSysopsKeysSoTheyCannotKeepWakingIt) {
    // Nothing reads keys here: the wait itself must take what was typed,
    // or the keyboard would stay ready and every later wait would return
    // at once.
    PtyChild child([](const std::string&, int) {
        ConStartView();
        ConWrite("ready");
        ConRefresh();
        for (int i = 0; i < 100; ++i) {
            ReleaseTimeSlice();
            if (Line.ConKeyCount > 0) {
                ConEndView();
                return 0;
            }
        }
        ConEndView();
        return 5;
    });
    ASSERT_TRUE(child.ReadUntil("ready"));
    child.Send("x");
    int status = child.Wait(10000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A door's key-poll loop that never delays still shows the sysop what it
// writes: each look at the keyboard draws, at most so often.
TEST_F(TerminalViewTest, ABusyKeyPollKeepsTheViewDrawn) {
    PtyChild child([](const std::string&, int) {
        ConStartView();
        ConWrite("ready");
        ConRefresh();
        ConWrite(" BUSY");  // drawn by nothing but the poll below
        uint64_t end = NowMs() + 10000;
        while (!ConKeyPressed())
            if (NowMs() > end) return 5;
        _exit(0);  // ends without the view's last drawing
    });
    ASSERT_TRUE(child.ReadUntil("ready"));
    EXPECT_TRUE(child.ReadUntil("BUSY")) << child.Output();
    child.Send("x");
    int status = child.Wait(15000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// While the door waits for room on a line the caller does not read, the
// sysop's view is drawn: what the door wrote before the wait shows.
TEST_F(TerminalViewTest, AStalledLineKeepsTheViewDrawn) {
    PtyChild child([](const std::string&, int) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 2;
        setenv("KivaLine", ("fd:" + std::to_string(fds[0])).c_str(), 1);
        NoteStartDescriptors();
        FossilSetPort(0);
        FossilOpen();
        if (FossilLineFd() < 0) return 3;
        ConStartView();
        ConWrite("ready");
        ConRefresh();
        ConWrite(" STALLED");  // drawn by nothing but the wait below
        static const std::string chunk(65536, 'f');
        while (send(FossilLineFd(), chunk.data(), chunk.size(), MSG_DONTWAIT) > 0) {
        }
        // The caller hangs up after a while: the wait ends without carrier.
        std::thread caller([far = fds[1]] {
            usleep(1500 * 1000);
            close(far);
        });
        FossilSendText(chunk);
        FossilSendHeld();
        caller.join();
        _exit(FossilCarrier() ? 4 : 0);  // ends without the view's last drawing
    });
    ASSERT_TRUE(child.ReadUntil("ready"));
    EXPECT_TRUE(child.ReadUntil("STALLED")) << child.Output();
    int status = child.Wait(15000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(TerminalViewTest, CrashGivesTheTerminalBack) {
    PtyChild child([](const std::string&, int) {
        ConStartView();
        if (!TermViewActive()) return 2;
        ConWrite("about to fail");
        ConRefresh();
        abort();
    });
    ASSERT_TRUE(child.ReadUntil("about to fail"));
    size_t mark = child.Output().find("about to fail");
    int status = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_NE(child.Output().find("\x1B[?1049l", mark), std::string::npos);
    ExpectModesRestored(child.Before(), child.Now());
}

// The sysop's hot keys as a terminal sends them: Alt and a letter as ESC and
// the letter (a capital one with Shift held), Up and Down in both cursor
// modes, and ESC alone, which is Escape once nothing follows for a moment
// rather than waiting to become Alt and the next key typed.
TEST_F(TerminalViewTest, SysopKeysArriveAsPcKeys) {
    PtyChild child([](const std::string&, int) {
        ConStartView();
        if (!TermViewActive()) return 2;
        ConWrite("ready");
        ConRefresh();
        const struct {
            uint8_t First, Second, Shift;
        } expected[] = {{0, 38, 0}, {0, 31, 2}, {0, 72, 0}, {0, 80, 0},
                        {0, 72, 0}, {0, 80, 0}, {27, 0, 0}, {'x', 0, 0}};
        int step = 10;
        for (const auto& key : expected) {
            if (ConReadKey() != key.First) return step;
            if (key.First == 0 && ConReadKey() != key.Second) return step + 1;
            if ((ConShiftFlags() & 2) != key.Shift) return step + 2;
            step += 10;
        }
        ConEndView();
        return 0;
    });
    ASSERT_TRUE(child.ReadUntil("ready"));
    child.Send("\x1Bl\x1BS\x1B[A\x1B[B\x1BOA\x1BOB");
    struct timespec pause {
        0, 300 * 1000 * 1000
    };
    nanosleep(&pause, nullptr);
    child.Send("\x1B");
    nanosleep(&pause, nullptr);
    child.Send("x");
    int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Which terminal the view takes: never the caller's line, and none it cannot drive.
TEST_F(TerminalViewTest, NeverDrawsOnTheCallersLine) {
    struct Case {
        const char* Name;
        std::function<void(const std::string& slave, int slaveFd)> Setup;
        bool ViewExpected;
    };
    const Case cases[] = {
        {"KivaLocal names the pty", [](const std::string&, int) {}, true},
        {"KivaLocal=none", [](const std::string&, int) { setenv("KivaLocal", "none", 1); }, false},
        {"KivaLocal names no terminal",
         [](const std::string&, int) { setenv("KivaLocal", "/dev/null", 1); }, false},
        {"a terminal of an unknown type",
         [](const std::string&, int) { setenv("TERM", "no-such-terminal", 1); }, false},
        {"the caller's line is the same device path",
         [](const std::string& slave, int) { setenv("KivaLine", ("telnet:" + slave).c_str(), 1); },
         false},
        {"the caller's line is a descriptor on the pty",
         [](const std::string&, int fd) {
             setenv("KivaLine", ("fd:" + std::to_string(fd)).c_str(), 1);
         },
         false},
        {"the caller is on stdio, which is the controlling terminal",
         [](const std::string&, int fd) {
             setsid();
             ioctl(fd, TIOCSCTTY, 0);
             dup2(fd, 0);
             dup2(fd, 1);
             unsetenv("KivaLocal");
             setenv("KivaLine", "stdio", 1);
         },
         false},
        {"the caller is on stdio elsewhere; the controlling terminal is the sysop's",
         [](const std::string&, int fd) {
             setsid();
             ioctl(fd, TIOCSCTTY, 0);
             int sv[2];
             socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
             dup2(sv[0], 0);
             dup2(sv[0], 1);
             unsetenv("KivaLocal");
             setenv("KivaLine", "stdio", 1);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Case* current = &c;
        PtyChild child([current](const std::string& slave, int fd) {
            current->Setup(slave, fd);
            ConStartView();
            int active = TermViewActive() ? 1 : 0;
            ConEndView();
            return active;
        });
        int status = child.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.ViewExpected ? 1 : 0);
    }
}

// Without KivaLocal and KivaLine the controlling terminal may yet turn out
// to be the caller's line (a drop file read later names standard I/O): it
// waits, drawn on by nothing, until the line is known, and then becomes the
// view only if it is not that line.
TEST_F(TerminalViewTest, TheControllingTerminalWaitsUntilTheCallersLineIsKnown) {
    const struct {
        const char* Name;
        const char* DropFileLine;  // what the drop file says, "" for none
        bool ViewExpected;
    } cases[] = {
        {"the drop file names standard I/O, the same terminal", "stdio", false},
        {"a local session: no line at all", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const char* line = c.DropFileLine;
        PtyChild child([line](const std::string&, int fd) {
            setsid();
            ioctl(fd, TIOCSCTTY, 0);
            dup2(fd, 0);
            dup2(fd, 1);
            unsetenv("KivaLocal");
            ConStartView();
            if (TermViewActive()) return 10;
            ConWrite("before the line");
            ConRefresh();
            Session.DropFileLine = line;
            if (*line) FossilSetPort(0);
            ConLineKnown();
            int active = TermViewActive() ? 1 : 0;
            ConWrite("after the line");
            ConRefresh();
            ConEndView();
            return active;
        });
        int status = child.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.ViewExpected ? 1 : 0);
        // Nothing reached the terminal before the line was known, and on the
        // caller's line nothing at all.
        EXPECT_EQ(child.Output().find("\x1B[?1049h") != std::string::npos, c.ViewExpected)
            << child.Output();
        EXPECT_EQ(child.Output().find("before the line") != std::string::npos, c.ViewExpected);
    }
}

// The language fallback's warnings pause a second each so that the sysop can
// read them, but only when a screen is watched (headless they do not).
TEST_F(TerminalViewTest, LanguageWarningsPauseOnlyForAWatchedScreen) {
    PtyChild child([](const std::string&, int) {
        char dir[] = "/tmp/kiva-lang-XXXXXX";
        if (!mkdtemp(dir) || chdir(dir) != 0) return 9;
        int result = 0;
        for (bool watched : {true, false}) {
            if (!watched) setenv("KivaLocal", "none", 1);
            ConStartView();
            if (ConScreenWatched() != watched) result = 2;
            TestClock clock;
            InstallTestClock(&clock);
            ResetSession();
            Session.ExitInfo.Language = 2;
            LoadLanguage();
            InstallTestClock(nullptr);
            ConEndView();
            // Two warnings pause, the third does not.
            uint64_t expected = watched ? 2000000 : 0;
            if (clock.Microseconds != expected) result = watched ? 3 : 4;
        }
        unlink("KIVA.LOG");
        if (chdir("/") != 0) result = 5;
        rmdir(dir);
        return result;
    });
    int status = child.Wait(10000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A wait for the sysop's key ends once the door is asked to end, though no
// key ever comes.
TEST_F(TerminalViewTest, AKeyWaitEndsOnEitherSignal) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        PtyChild child([signal](const std::string&, int) {
            InstallLineSignals();
            ConStartView();
            if (!TermViewActive()) return 2;
            raise(signal);
            uint8_t key = ConReadKey();
            ConEndView();
            return key == 0 ? 0 : 3;
        });
        int status = child.Wait(10000);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
}  // namespace door
