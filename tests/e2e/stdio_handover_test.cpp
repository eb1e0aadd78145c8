// The built program on the terminal or socket a host hands it as standard
// input and output: the descriptors' flags and the terminal's modes are
// given back as found, a terminal that is the controlling terminal and the
// caller's line at once never gets the sysop's view, the end of standard
// input ends the door, and a session no one can type into ends at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "e2e/program_run.h"
#include "support/door_test.h"

namespace door::test {
namespace {

bool HaveTerminfo() {
    struct stat st {};
    return stat("/usr/share/terminfo/x/xterm-256color", &st) == 0 ||
           stat("/lib/terminfo/x/xterm-256color", &st) == 0;
}

std::string UpToPrompt(const std::string& received) {
    size_t at = received.find("PRESS ENTER");
    return at == std::string::npos ? received : received.substr(0, at + 11);
}

// What a shell sees of its standard input and output: the file status flags
// of each (as /proc shows them, in octal, for descriptors 3 and 4, which
// the script copies from 0 and 1 first, since the shell's own 1 is
// redirected while it looks) and, on a terminal, its modes.
const std::string ShellLooksAtItsLine =
    "for fd in 3 4; do echo \"$fd $(grep '^flags' /proc/$$/fdinfo/$fd)\"; done; "
    "stty -g 2>/dev/null; true";

// The status flags a "fd flags:\t0NNN" line of ShellLooksAtItsLine gives.
std::vector<long> FlagsIn(const std::string& seen) {
    std::vector<long> flags;
    size_t at = 0;
    while ((at = seen.find("flags:", at)) != std::string::npos) {
        at += 6;
        flags.push_back(std::strtol(seen.c_str() + at, nullptr, 8));
    }
    return flags;
}

class StdioHandover : public ::testing::Test {
  protected:
    void SetUp() override {
        bbs_ = Dir.Path() + "/bbs";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_, "38400", "ansi"}), 0);
    }

    std::unique_ptr<ProgramRun> Start(const std::vector<std::string>& env, CallerLine line,
                                      LineVariable variable = LineVariable::Added) {
        return std::make_unique<ProgramRun>(LastCallersPath(), std::vector<std::string>{}, env,
                                            bbs_, line, variable);
    }

    // A DOOR32.SYS with the comm type and handle given.
    std::string Door32(const std::string& commType, const std::string& handle) {
        std::string path = bbs_ + "/door32.sys";
        WriteFile(path, commType + "\r\n" + handle +
                            "\r\n38400\r\nVorel BBS 1.0\r\n5\r\nJane Caller\r\nJane\r\n50\r\n30\r\n"
                            "1\r\n2\r\n");
        return path;
    }

    // A DOOR.SYS of the long form on the port given, the lines the door
    // reads set, the rest "0".
    std::string DoorSys(const std::string& port) {
        std::vector<std::string> lines(52, "0");
        lines[0] = port;           // 1 port
        lines[1] = "38400";        // 2 baud rate
        lines[3] = "2";            // 4 node
        lines[9] = "Jane Caller";  // 10 full name
        lines[10] = "Lakeside";    // 11 calling from
        lines[14] = "50";          // 15 security level
        lines[18] = "30";          // 19 minutes left
        lines[19] = "GR";          // 20 graphics
        lines[20] = "24";          // 21 page length
        lines[35] = "Jane";        // 36 alias
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        std::string path = bbs_ + "/DOOR.SYS";
        WriteFile(path, text);
        return path;
    }

    // Shows the caller the screen, takes their Enter and ends in order.
    static void Visit(ProgramRun& run) {
        ASSERT_TRUE(run.ReadUntil("PRESS ENTER", 5000)) << run.Errors();
        run.Send("\r");
        EXPECT_TRUE(run.ReadUntil("Returning to BBS", 5000)) << run.Errors();
    }

    TempDir Dir;
    std::string bbs_;
};

// A host or wrapper that goes on reading its terminal after the door (sh -c
// 'lastcallers; head -c1') finds standard input and output as it left them:
// one terminal or one socket on both is one open file, whose flags the door
// changes through either descriptor, so both must be taken before either is
// changed. Pipes are two open files; they are given back as well.
TEST_F(StdioHandover, FlagsAndModesOfStandardIoAreGivenBackAsFound) {
    const std::string script =
        "exec 3<&0 4>&1; { " + ShellLooksAtItsLine + "; } >&2; echo '=== door' >&2; '" +
        LastCallersPath() + "' 3<&- 4>&-; { echo '=== after'; " + ShellLooksAtItsLine + "; } >&2";
    const struct {
        const char* Name;
        CallerLine Line;
    } cases[] = {
        {"one pseudo-terminal, the controlling terminal", CallerLine::StdioPty},
        {"one socket", CallerLine::StdioSocket},
        {"two pipes", CallerLine::StdioPipes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ProgramRun run("/bin/sh", {"-c", script},
                       {"RA=" + bbs_, "KivaLocal=none", "KivaHistory=off"}, bbs_, c.Line);
        Visit(run);
        ASSERT_EQ(run.Wait(5000), 0) << run.Errors();
        const std::string& seen = run.Errors();
        size_t door = seen.find("=== door\n"), after = seen.find("=== after\n");
        ASSERT_NE(door, std::string::npos) << seen;
        ASSERT_NE(after, std::string::npos) << seen;
        std::string before = seen.substr(0, door);
        std::string then = seen.substr(after + 10);
        ASSERT_EQ(FlagsIn(before).size(), 2u) << seen;
        for (long flags : FlagsIn(before)) ASSERT_EQ(flags & O_NONBLOCK, 0) << seen;
        EXPECT_EQ(then, before);
    }
}

// A host that runs its doors on a pseudo-terminal that is their controlling
// terminal (Synchronet, WWIV and ENiGMA\u00BD with standard I/O) names it
// the caller's line only in its drop file, which is read after the sysop's
// view would start. The door then runs without a view, as with
// KivaLocal=none: the caller gets the very bytes they get then (no set-up
// codes of ncurses, no sysop's screen), and the log says so once.
TEST_F(StdioHandover, AControllingTerminalThatIsTheCallersLineIsNoSysopsView) {
    if (!HaveTerminfo()) GTEST_SKIP() << "no terminfo for xterm-256color";
    const std::string note = "The controlling terminal is the caller's line: no local view.";
    const struct {
        const char* Name;
        std::string DropFile;
    } cases[] = {
        {"DOOR32.SYS naming standard output", "DOOR32=" + Door32("2", "1")},
        {"DOOR.SYS of a remote caller", "DOORSYS=" + DoorSys("COM1:")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string screens[2];
        for (bool headless : {true, false}) {
            std::vector<std::string> env = {c.DropFile, "KivaHistory=off"};
            if (headless)
                env.push_back("KivaLocal=none");
            else
                env.push_back("TERM=xterm-256color");
            auto run = Start(env, CallerLine::StdioPty, LineVariable::AsGiven);
            Visit(*run);
            EXPECT_EQ(run->Wait(5000), 0) << run->Errors();
            screens[headless ? 0 : 1] = UpToPrompt(run->Received());
        }
        ASSERT_FALSE(screens[0].empty());
        EXPECT_EQ(screens[1].find("\x1B[?1049h"), std::string::npos);
        EXPECT_TRUE(screens[1] == screens[0]) << "first difference at byte "
                                              << std::mismatch(screens[1].begin(), screens[1].end(),
                                                               screens[0].begin(), screens[0].end())
                                                         .first -
                                                     screens[1].begin();
        std::string log = ReadFile(bbs_ + "/KIVA.LOG");
        size_t first = log.find(note);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(note, first + 1), std::string::npos) << log;
        std::remove((bbs_ + "/KIVA.LOG").c_str());
    }
}

// A session the door takes as local (DOOR32.SYS comm type 0, as WWIV writes
// it on Linux; DOOR.SYS COM0:) with no screen to type on ends at once with
// its message, not after the inactivity time-out minutes later. No one
// reached the door: the history it keeps gets no record.
TEST_F(StdioHandover, ALocalSessionNoOneCanTypeIntoEndsAtOnce) {
    const std::string history = ReadFile(bbs_ + "/LASTCALL.BBS");
    ASSERT_FALSE(history.empty());
    const struct {
        const char* Name;
        std::string DropFile;
    } cases[] = {
        {"DOOR32.SYS, comm type 0", "DOOR32=" + Door32("0", "0")},
        {"DOOR.SYS on COM0:", "DOORSYS=" + DoorSys("COM0:")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto run =
            Start({c.DropFile, "KivaLocal=none"}, CallerLine::StdioPty, LineVariable::AsGiven);
        // The inactivity time-out would take four minutes.
        EXPECT_EQ(run->Wait(20000), 0) << run->Errors();
        EXPECT_NE(run->Errors().find("\u25A0 Local session without a local screen"),
                  std::string::npos)
            << run->Errors();
        EXPECT_EQ(ReadFile(bbs_ + "/LASTCALL.BBS").size(), history.size());
    }
}

// A caller whose line the door could not open never reached it: the door
// ends in order, and the history it keeps (a DOOR32.SYS host's) gets no
// record of them.
TEST_F(StdioHandover, ACallerWhoseLineNeverOpenedIsNotRecorded) {
    const std::string history = ReadFile(bbs_ + "/LASTCALL.BBS");
    ASSERT_FALSE(history.empty());
    LoopbackPort refusing(false);
    ASSERT_NE(refusing.Port, 0);
    const struct {
        const char* Name;
        std::string Line;
    } cases[] = {
        {"a host's port that refuses", "tcp:127.0.0.1:" + std::to_string(refusing.Port)},
        {"a descriptor not handed over", "fd:7"},
        {"a device that is not there", "/dev/no-such-line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto run = Start({"DOOR32=" + Door32("2", "0"), "KivaLine=" + c.Line, "KivaLocal=none"},
                         CallerLine::None);
        EXPECT_EQ(run->Wait(10000), 0) << run->Errors();
        EXPECT_NE(run->Errors().find("Unable to initialize fossil driver!!"), std::string::npos)
            << run->Errors();
        EXPECT_EQ(ReadFile(bbs_ + "/LASTCALL.BBS").size(), history.size());
    }
}

// The end of standard input ends the door whatever reads it: the line of a
// caller on standard I/O (pipes, a terminal, a socket), and in a local
// session the sysop's terminal, the door's controlling terminal on standard
// I/O.
TEST_F(StdioHandover, TheEndOfStandardInputEndsTheDoor) {
    const bool terminfo = HaveTerminfo();
    const struct {
        const char* Name;
        CallerLine Line;
        bool Local;
    } cases[] = {
        {"a caller on two pipes", CallerLine::StdioPipes, false},
        {"a caller on a pseudo-terminal", CallerLine::StdioPty, false},
        {"a caller on a socket", CallerLine::StdioSocket, false},
        {"a local session on its sysop's terminal", CallerLine::StdioPty, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Local && !terminfo) continue;
        std::vector<std::string> env = {"KivaHistory=off"};
        if (c.Local) {
            env.push_back("DOORSYS=" + DoorSys("COM0:"));
            env.push_back("TERM=xterm-256color");
        } else {
            env.push_back("RA=" + bbs_);
            env.push_back("KivaLocal=none");
        }
        auto run = Start(env, c.Line, c.Local ? LineVariable::AsGiven : LineVariable::Added);
        ASSERT_TRUE(run->ReadUntil("ENTER", 5000)) << run->Errors();
        run->HangUp();
        EXPECT_EQ(run->Wait(10000), 0) << run->Errors();
    }
}

}  // namespace
}  // namespace door::test
