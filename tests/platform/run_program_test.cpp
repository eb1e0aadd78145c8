// Running another program: arguments arrive exactly as given (no shell
// reads them), the exit code comes back, and a program that cannot start
// gives -1.
#include "door/platform/run_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/door_test.h"

namespace door {
namespace {

class RunProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Writes its arguments, one a line, to args.txt and ends with code 7.
        Dir.Write("args.sh",
                  "#!/bin/sh\n"
                  "printf '%s\\n' \"$#\" > args.txt\n"
                  "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> args.txt; done\n"
                  "exit 7\n");
        chmod((Dir.Path() + "/args.sh").c_str(), 0755);
    }
    void TearDown() override { unsetenv("KivaDrives"); }
    test::TempDir Dir;
};

TEST_F(RunProgramTest, ArgumentsArriveVerbatim) {
    const std::vector<std::string> args = {"a;b", "$(touch pwned)", "*", "two words", "`id`", "|",
                                           "",    "'\"\\"};
    EXPECT_EQ(RunProgramAndWait(Dir.Path() + "/args.sh", args), 7);
    EXPECT_EQ(Dir.Read("args.txt"),
              "8\n[a;b]\n[$(touch pwned)]\n[*]\n[two words]\n[`id`]\n[|]\n[]\n['\"\\]\n");
    EXPECT_FALSE(Dir.Exists("pwned"));
}

TEST_F(RunProgramTest, ExitCodesAndProgramsThatCannotStart) {
    EXPECT_EQ(RunProgramAndWait("true", {}), 0);  // found through PATH
    EXPECT_EQ(RunProgramAndWait("false", {}), 1);
    EXPECT_EQ(RunProgramAndWait("sh", {"-c", "exit 42"}), 42);
    EXPECT_EQ(RunProgramAndWait("sh", {"-c", "kill -TERM $$"}), 128 + SIGTERM);
    EXPECT_EQ(RunProgramAndWait("kiva-no-such-program", {}), -1);
    EXPECT_EQ(RunProgramAndWait(Dir.Path() + "/missing.sh", {}), -1);
    EXPECT_EQ(RunProgramAndWait("", {}), -1);
    Dir.Write("plain.txt", "not a program\n");
    EXPECT_EQ(RunProgramAndWait(Dir.Path() + "/plain.txt", {}), -1);  // no shell runs it
    EXPECT_EQ(RunProgramAndWait("Z:\\CHAT.EXE", {}), -1);             // unmapped drive
}

// A bare name is looked up through PATH alone: a program planted in the
// current directory (the BBS's shared one) never runs, under its own name or
// a name PATH also has; a name with a directory is used as given.
TEST_F(RunProgramTest, ABareNameIsLookedUpThroughPathAlone) {
    const std::string planted = "#!/bin/sh\ntouch planted-ran\nexit 5\n";
    for (const char* name : {"CHAT", "chat", "true"}) {
        Dir.Write(name, planted);
        chmod((Dir.Path() + "/" + name).c_str(), 0755);
    }
    ASSERT_EQ(mkdir((Dir.Path() + "/bin").c_str(), 0755), 0);
    Dir.Write("bin/kivachat", "#!/bin/sh\nexit 9\n");
    chmod((Dir.Path() + "/bin/kivachat").c_str(), 0755);
    const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (Dir.Path() + "/bin:" + path).c_str(), 1);
    const std::pair<std::string, int> cases[] = {
        {"CHAT", -1},     {"chat", -1}, {"ARGS.SH", -1}, {"args.sh", -1},  // only here: not run
        {"true", 0},                                                       // PATH's, not the plant
        {"kivachat", 9},                                                   // PATH's own directory
        {"./args.sh", 7},                                                  // a directory: as given
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(RunProgramAndWait(name, {"x"}), code) << name;
    setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(Dir.Exists("planted-ran"));
    EXPECT_EQ(Dir.Read("args.txt"), "1\n[x]\n");
}

TEST_F(RunProgramTest, ADosPathNamesTheProgram) {
    setenv("KivaDrives", ("C=" + Dir.Path()).c_str(), 1);
    EXPECT_EQ(RunProgramAndWait("C:\\ARGS.SH", {"x"}), 7);
    EXPECT_EQ(Dir.Read("args.txt"), "1\n[x]\n");
}

TEST_F(RunProgramTest, TheProgramGetsOrdinarySignalDispositions) {
    // The door ignores SIGPIPE (and catches SIGHUP, SIGTERM); the other program must not inherit
    // that.
    struct sigaction ignore {
    }, previousPipe{}, previousHup{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previousPipe);
    sigaction(SIGHUP, &ignore, &previousHup);
    int code = RunProgramAndWait("sh", {"-c", "grep SigIgn /proc/$$/status > sigign.txt"});
    sigaction(SIGPIPE, &previousPipe, nullptr);
    sigaction(SIGHUP, &previousHup, nullptr);
    ASSERT_EQ(code, 0);
    std::string line = Dir.Read("sigign.txt");
    ASSERT_EQ(line.rfind("SigIgn:\t", 0), 0u) << line;
    unsigned long long ignored = std::stoull(line.substr(8), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(ignored & (1ull << (SIGHUP - 1)), 0u);
}

TEST(SplitArguments, SplitsAtBlanksWithoutEmptyPieces) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {" \t ", {}},
        {"one", {"one"}},
        {"1 2 2400 25", {"1", "2", "2400", "25"}},
        {"  /C\t\tCHAT.BAT  JOHN ", {"/C", "CHAT.BAT", "JOHN"}},
        {"a;b $(x) *", {"a;b", "$(x)", "*"}},
    };
    for (const auto& [text, pieces] : cases) EXPECT_EQ(SplitArguments(text), pieces) << text;
}

}  // namespace
}  // namespace door
