// The built program, run as a BBS runs it: in a BBS directory, with the
// caller on a socket pair, and without a BBS at all.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "support/ansi_render.h"
#include "support/door_test.h"
#include "kiva/version.h"

namespace door::test {
namespace {

constexpr size_t TimeLimitAt = 1293, ElapsedAt = 721, TimeOfCreationAt = 1307, StatusLineAt = 2263;

class BulletinRun : public ::testing::Test {
  protected:
    void SetUp() override {
        bbs_ = Dir.Path() + "/bbs";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_, "38400", "ansi"}), 0);
        exitInfo_ = ReadFile(bbs_ + "/EXITINFO.BBS");
        ASSERT_EQ(exitInfo_.size(), 2363u);
        // A creation time the door cannot have written, so a write-back shows.
        exitInfo_.replace(TimeOfCreationAt, 6, std::string("\x05--:--", 6));
        WriteFile(bbs_ + "/EXITINFO.BBS", exitInfo_);
    }

    std::unique_ptr<ProgramRun> Start(const std::vector<std::string>& more = {}) {
        std::vector<std::string> env{"RA=" + bbs_, "KivaLocal=none"};
        env.insert(env.end(), more.begin(), more.end());
        return std::make_unique<ProgramRun>(LastCallersPath(), std::vector<std::string>{}, env,
                                            bbs_, CallerLine::Socket);
    }

    // EXITINFO.BBS as written back: every byte as read, but the fields the
    // door keeps (minutes, status page) and a fresh creation time.
    void ExpectWrittenBack() {
        std::string after = ReadFile(bbs_ + "/EXITINFO.BBS");
        ASSERT_EQ(after.size(), exitInfo_.size());
        for (size_t i = 0; i < after.size(); ++i) {
            bool changeable = (i >= TimeLimitAt && i < TimeLimitAt + 2) ||
                              (i >= ElapsedAt && i < ElapsedAt + 2) ||
                              (i >= TimeOfCreationAt && i < TimeOfCreationAt + 6) ||
                              i == StatusLineAt;
            if (!changeable) {
                ASSERT_EQ(after[i], exitInfo_[i]) << "byte " << i;
            }
        }
        std::string created = after.substr(TimeOfCreationAt, 6);
        EXPECT_EQ(created[0], 5);
        EXPECT_EQ(created[3], ':');
        EXPECT_NE(created, exitInfo_.substr(TimeOfCreationAt, 6));
    }

    TempDir Dir;
    std::string bbs_;
    std::string exitInfo_;
};

TEST_F(BulletinRun, RemoteAnsiCallerSeesTheScreenAndIsHandedBack) {
    auto run = Start();
    ASSERT_TRUE(run->ReadUntil("PRESS ENTER", 5000)) << run->Errors();
    std::string screen = run->Received();
    run->Send("\r");
    ASSERT_TRUE(run->ReadUntil("Returning to BBS", 5000));
    EXPECT_EQ(run->Wait(5000), 0) << run->Errors();
    ExpectWrittenBack();
    EXPECT_NE(run->Received().find("\xFE Vorel Last Callers v1.10\r\n"), std::string::npos);

    // The caller's bytes, shown by an independent emulator, are the picture.
    std::vector<std::string> rows = RenderAnsi(screen);
    ASSERT_EQ(rows.size(), 25u) << "python3-pyte is needed";
    std::vector<std::string> expected = BulletinPicture();
    ASSERT_EQ(expected.size(), 21u);
    for (int r : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 21})
        EXPECT_EQ(rows[r - 1], expected[r - 1]) << "row " << r;
    // The table: the last eight of the sample's twelve callers.
    EXPECT_EQ(rows[12].substr(0, 20), "NO USER AT THIS TIME");
    EXPECT_NE(rows[12].find("UNKNOWN LOCATION"), std::string::npos);
    EXPECT_EQ(rows[15].substr(0, 14), "Odile Brennock");
    EXPECT_NE(rows[19].find("23:02"), std::string::npos);
    EXPECT_NE(rows[19].find("19200"), std::string::npos);
    EXPECT_EQ(rows[21].substr(33, 11), "PRESS ENTER");
}

// DORINFO names a file, but CONFIG.RA makes an RA host, whose drop files are
// in its own directory: the messages as they were on both screens, and on
// the sysop's side (standard error and the log) the path that was tried and
// why. The caller's line is not open yet, and gets nothing.
TEST_F(BulletinRun, MissingDorInfoNamesThePathTriedAndTheSetting) {
    std::filesystem::create_directories(bbs_ + "/node1");
    std::filesystem::rename(bbs_ + "/DORINFO1.DEF", bbs_ + "/node1/DORINFO1.DEF");
    std::string bbs = std::filesystem::canonical(bbs_).string();
    ProgramRun run(LastCallersPath(), {},
                   {"RA=" + bbs_, "KivaLocal=none", "DORINFO=" + bbs_ + "/node1/DORINFO1.DEF"},
                   bbs_, CallerLine::Socket);
    EXPECT_EQ(run.Wait(5000), 0);
    const std::string note = "DORINFO?.DEF looked for as " + bbs +
                             "/DorInfo1.Def: with CONFIG.RA the drop files are in the BBS's "
                             "directory (RA), and DORINFO=" +
                             bbs_ + "/node1/DORINFO1.DEF is not used";
    EXPECT_NE(run.Errors().find("■ Error opening DORINFO?.DEF!\n■ KIVA requires either "
                                "EXITINFO.BBS (RA) or DORINFO?.DEF!\n" +
                                note + "\n"),
              std::string::npos)
        << run.Errors();
    EXPECT_NE(ReadFile(bbs_ + "/RA.LOG").find(" " + note + "\r\n"), std::string::npos);
    EXPECT_EQ(run.Received(), "");
}

// The disk does not keep the caller's record written back (fsync fails, as
// on a full disk or a network file system): the door ends with run-time
// error 101, reported to the sysop and logged.
TEST_F(BulletinRun, AWriteBackTheDiskCannotKeepIsRunTimeError101) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    auto run =
        Start({"LD_PRELOAD=" + std::string(KIVA_FAILING_FSYNC), "FAILING_FSYNC_NAME=EXITINFO.BBS",
               "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"});
    ASSERT_TRUE(run->ReadUntil("PRESS ENTER", 5000)) << run->Errors();
    run->Send("\r");
    EXPECT_EQ(run->Wait(5000), 101) << run->Errors();
    EXPECT_NE(run->Errors().find("Runtime error 101 at "), std::string::npos) << run->Errors();
    std::string log = ReadFile(bbs_ + "/RA.LOG");
    size_t at = log.find("Runtime error 101 at ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.substr(at + 30, 32), " within door, back to the BBS.\r\n") << log;
}

TEST_F(BulletinRun, EndsWhenTheCallerHangsUpOrTheLineIsHungUp) {
    for (int how : {0, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(how);
        WriteFile(bbs_ + "/EXITINFO.BBS", exitInfo_);
        std::filesystem::remove(bbs_ + "/RA.LOG");
        auto run = Start();
        ASSERT_TRUE(run->ReadUntil("PRESS ENTER", 5000)) << run->Errors();
        if (how == 0)
            run->HangUp();
        else
            run->Signal(how);
        EXPECT_EQ(run->Wait(2000), 0) << run->Errors();
        ExpectWrittenBack();
        std::string log = ReadFile(bbs_ + "/RA.LOG");
        if (how == SIGTERM)
            EXPECT_EQ(log.find("Carrier lost."), std::string::npos);
        else
            EXPECT_NE(log.find("Carrier lost."), std::string::npos) << log;
    }
}

TEST(BulletinWithoutBbs, MissingControlFileEndsQuietly) {
    TempDir dir;
    ProgramRun run(LastCallersPath(), {}, {"KivaLocal=none"}, dir.Path(), CallerLine::None);
    EXPECT_EQ(run.Wait(5000), 0);
    EXPECT_NE(run.Errors().find("■ Could not find LAST.CTL\n"), std::string::npos) << run.Errors();
    EXPECT_NE(run.Errors().find("■ Aborting Vorel Last Callers\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// The message stays as it is; the sysop's side gets one more line naming the
// full path tried and how the parameter chose it. Nothing is written.
TEST(BulletinWithoutBbs, MissingControlFileNamesThePathTried) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() + "/doors");
    std::string here = std::filesystem::canonical(dir.Path()).string();
    const struct {
        std::vector<std::string> Args;
        std::string Note;
    } cases[] = {
        {{"doors"},
         "LAST.CTL looked for as " + here +
             "/doorsLAST.CTL: a directory prefix needs its trailing /"},
        {{"doors\\"},
         "LAST.CTL looked for as " + here +
             "/doors/LAST.CTL (the parameter doors\\ put in front of LAST.CTL)"},
        {{here + "/nowhere/"},
         "LAST.CTL looked for as " + here + "/nowhere/LAST.CTL (the parameter " + here +
             "/nowhere/ put in front of LAST.CTL)"},
        {{},
         "LAST.CTL looked for as " + here +
             "/LAST.CTL: with no parameter, in the current directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Note);
        ProgramRun run(LastCallersPath(), c.Args, {"KivaLocal=none"}, dir.Path(), CallerLine::None);
        EXPECT_EQ(run.Wait(5000), 0);
        EXPECT_NE(run.Errors().find("■ Could not find LAST.CTL\n" + c.Note +
                                    "\n■ Aborting Vorel Last Callers\n"),
                  std::string::npos)
            << run.Errors();
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path() + "/doors"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    }
}

// An RA naming a missing directory: the halt as it was, and the places
// CONFIG.RA was looked for on the sysop's side.
TEST(BulletinWithoutBbs, NoBbsNamesWhereConfigRaWasLookedFor) {
    TempDir dir;
    dir.Write("LAST.CTL", "11\r\n14\r\n");
    std::string here = std::filesystem::canonical(dir.Path()).string();
    ProgramRun run(LastCallersPath(), {}, {"KivaLocal=none", "RA=" + here + "/ra"}, dir.Path(),
                   CallerLine::None);
    EXPECT_EQ(run.Wait(5000), 0);
    EXPECT_NE(run.Errors().find(
                  "■ NO BBS SYSTEM DETECTED. Halting!\nNo BBS found: CONFIG.RA looked for as " +
                  here + "/Config.RA and as " + here + "/ra/Config.RA (RA=" + here +
                  "/ra, a directory that does not exist); no -D, and DOOR32, DOORSYS and DORNODE "
                  "are not set\n"),
              std::string::npos)
        << run.Errors();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

struct ProgramOutput {
    int Status = -1;
    std::string Out, Err;
};

// Runs PROGRAM with ARGS in DIR, standard input from /dev/null.
ProgramOutput RunInDir(const std::string& dir, const std::string& program,
                       const std::string& args) {
    std::string err = dir + "/../stderr.txt";
    std::string command = "cd '" + dir + "' && exec '" + program + "' " + args +
                          " </dev/null 2>'" + err + "'";
    ProgramOutput result;
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return result;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) result.Out.append(buf, n);
    result.Status = pclose(out);
    std::ifstream errors(err);
    result.Err.assign(std::istreambuf_iterator<char>(errors), {});
    std::filesystem::remove(err);
    return result;
}

std::vector<std::string> InstalledPrograms() {
    return {LastCallersPath(), SampleBbsPath(), std::string(KIVA_MONITOR)};
}

// --help and -h: a short usage on standard output and exit code 0, for each
// program; nothing is made or started.
TEST(Programs, HelpPrintsAShortUsage) {
    TempDir parent;
    std::string dir = parent.Path() + "/here";
    std::filesystem::create_directory(dir);
    for (const std::string& program : InstalledPrograms()) {
        for (const char* flag : {"--help", "-h"}) {
            SCOPED_TRACE(program + " " + flag);
            ProgramOutput run = RunInDir(dir, program, flag);
            EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Status;
            std::string name = std::filesystem::path(program).filename();
            EXPECT_EQ(run.Out.rfind("usage: " + name + " ", 0), 0u) << run.Out;
            EXPECT_TRUE(std::filesystem::is_empty(dir));
        }
    }
}

// --version: the program's name and the project's one version, exit code 0.
TEST(Programs, VersionPrintsNameAndVersion) {
    TempDir parent;
    std::string dir = parent.Path() + "/here";
    std::filesystem::create_directory(dir);
    for (const std::string& program : InstalledPrograms()) {
        SCOPED_TRACE(program);
        ProgramOutput run = RunInDir(dir, program, "--version");
        EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Status;
        std::string name = std::filesystem::path(program).filename();
        EXPECT_EQ(run.Out, name + " " KIVA_VERSION "\n");
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
}

// An option a program does not have, or -D without its file: the usage on
// standard error and exit code 2, and no file or directory made (never one
// named after the option).
TEST(Programs, UnknownOptionsPrintTheUsageAndTouchNothing) {
    struct Case {
        std::string Program, Args;
    };
    const Case cases[] = {
        {LastCallersPath(), "--versio"},      {LastCallersPath(), "-x"},
        {LastCallersPath(), "-D"},            {LastCallersPath(), "-D ''"},
        {LastCallersPath(), "-D DOOR.SYS -q"}, {SampleBbsPath(), "--version2"},
        {SampleBbsPath(), "bbs -1"},          {SampleBbsPath(), "-x"},
        {KIVA_MONITOR, "--bogus"},            {KIVA_MONITOR, "dir -2"},
    };
    TempDir parent;
    std::string dir = parent.Path() + "/here";
    std::filesystem::create_directory(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Program + " " + c.Args);
        ProgramOutput run = RunInDir(dir, c.Program, c.Args);
        EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 2) << run.Status;
        std::string name = std::filesystem::path(c.Program).filename();
        EXPECT_EQ(run.Err.rfind("usage: " + name + " ", 0), 0u) << run.Err;
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(std::filesystem::is_empty(dir));
    }
}

TEST(BulletinWithoutBbs, BadControlFileIsAFailureReportedToTheSysopOnly) {
    TempDir dir;
    dir.Write("LAST.CTL", "14,11\r\n");
    ProgramRun run(LastCallersPath(), {}, {"KivaLocal=none"}, dir.Path(), CallerLine::None);
    EXPECT_EQ(run.Wait(5000), 106);
    size_t at = run.Errors().find("Runtime error 106 at ");
    ASSERT_NE(at, std::string::npos) << run.Errors();
    // The location: four hexadecimal digits, a colon, four more, a full stop.
    std::string location = run.Errors().substr(at + 21, 10);
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_TRUE(isxdigit(location[i])) << location;
    EXPECT_EQ(location[4], ':');
    EXPECT_EQ(location[9], '.');
    // Nothing else was written: no log, no drop file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

}  // namespace
}  // namespace door::test
