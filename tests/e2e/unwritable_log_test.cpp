// The built program where its log cannot be written, run as a user who may
// not write it (nobody when the tests run as root, who may write anything):
// the sysop's side gets one line naming the log's path and the reason, and
// the door goes on with its caller; a DORINFO host whose program directory
// cannot be written keeps its log in the current directory instead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "support/door_test.h"

namespace door::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;


// Every entry under dir to the user the door runs as, as a BBS's own files
// are its user's; the tests' own user already owns them.
void GiveToTheDoorsUser(const std::string& dir) {
    if (geteuid() != 0) return;
    ASSERT_EQ(chown(dir.c_str(), Nobody, Nobody), 0);
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        ASSERT_EQ(lchown(entry.path().c_str(), Nobody, Nobody), 0) << entry.path();
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class UnwritableLog : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::canonical(Dir.Path()).string();
        // The door's user must reach the directories below.
        chmod(root_.c_str(), 0755);
    }
    // Directories a test made read-only are given back, so that they can go.
    void TearDown() override {
        for (const auto& entry : fs::recursive_directory_iterator(root_))
            if (entry.is_directory()) chmod(entry.path().c_str(), 0755);
    }

    // Runs the program for a remote caller, who presses Enter at the prompt:
    // true when the door reached the prompt and ended with exit code 0.
    bool RunToTheEnd(std::string program, const std::vector<std::string>& env,
                     const std::string& dir, std::string& errors) {
        std::vector<std::string> args;
        if (!AsUnprivilegedUser(program, args)) {
            skipped_ = true;
            return false;
        }
        ProgramRun run(program, args, env, dir, CallerLine::Socket);
        bool prompt = run.ReadUntil("PRESS ENTER", 5000);
        if (prompt) run.Send("\r");
        int code = run.Wait(5000);
        errors = run.Errors();
        return prompt && code == 0;
    }

    TempDir Dir;
    std::string root_;
    bool skipped_ = false;
};

// On a DOOR.SYS host the log is KIVA.LOG in the current directory. A monitor
// directory that is not there makes the door log a line at start-up (and it
// runs without a monitor): that line, and every later one, cannot be
// written; the sysop is told once.
TEST_F(UnwritableLog, ALogTheDoorsUserMayNotWriteIsNamedOnceAndTheDoorGoesOn) {
    enum class Where { DirectoryNotWritable, FileOfAnotherOwner };
    const struct {
        const char* Name;
        Where What;
    } cases[] = {
        {"a directory the door's user may not write", Where::DirectoryNotWritable},
        {"a log file of another owner", Where::FileOfAnotherOwner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string node = root_ + "/" + (c.What == Where::DirectoryNotWritable ? "ro" : "rw");
        fs::create_directory(node);
        WriteFile(node + "/DOOR.SYS", LongDoorSys());
        WriteFile(node + "/LAST.CTL", "11\r\n14\r\n");
        const std::string log = node + "/KIVA.LOG";
        const std::string before = "> 25-Dec 20:00:00 RA01 Carrier lost.\r\n";
        if (c.What == Where::DirectoryNotWritable) {
            GiveToTheDoorsUser(node);
            chmod(node.c_str(), 0555);
        } else {
            // As root, root's own log (0644) where nobody may create files;
            // a plain user, who can give no file away, meets the same
            // refusal in a log of its own that no one may write.
            WriteFile(log, before);
            chmod(node.c_str(), 0777);
            chmod(log.c_str(), geteuid() == 0 ? 0644 : 0444);
        }
        std::string errors;
        bool ended = RunToTheEnd(
            LastCallersPath(),
            {"DOORSYS=DOOR.SYS", "KivaLocal=none", "KivaMonitor=" + node + "/no-such-directory"},
            node, errors);
        if (skipped_) GTEST_SKIP() << "setpriv is needed to run the door as another user";
        EXPECT_TRUE(ended) << errors;
        EXPECT_EQ(Count(errors, "The log " + log +
                                    " cannot be written: access denied; the door's user must be "
                                    "able to write it, or KivaLog name one it may\n"),
                  1u)
            << errors;
        EXPECT_EQ(Count(errors, "cannot be written"), 1u) << errors;
        if (c.What == Where::DirectoryNotWritable)
            EXPECT_FALSE(fs::exists(log));
        else
            EXPECT_EQ(ReadFile(log), before);
    }
}

// A DORINFO host (DORNODE, no CONFIG.RA) keeps its log beside the program;
// where the door's user may not write the program's directory (the
// package's /usr/bin), the log is in the current directory, and the sysop
// is told of no lost log.
TEST_F(UnwritableLog, ADorInfoHostWhoseProgramDirectoryCannotBeWrittenLogsInTheCurrentDirectory) {
    for (bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "program directory writable" : "program directory not writable");
        fs::remove_all(root_ + "/bbs");
        fs::remove_all(root_ + "/prog");
        std::string bbs = root_ + "/bbs", prog = root_ + "/prog";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs, "38400", "ansi"}), 0);
        fs::remove(bbs + "/CONFIG.RA");
        fs::create_directory(prog);
        fs::copy_file(LastCallersPath(), prog + "/lastcallers");
        GiveToTheDoorsUser(bbs);
        if (writable) GiveToTheDoorsUser(prog);
        chmod(prog.c_str(), writable ? 0755 : 0555);
        std::string errors;
        bool ended = RunToTheEnd(prog + "/lastcallers",
                                 {"DORINFO=DORINFO1.DEF", "DORNODE=1", "KivaLocal=none",
                                  "KivaMonitor=" + bbs + "/no-such-directory"},
                                 bbs, errors);
        if (skipped_) GTEST_SKIP() << "setpriv is needed to run the door as another user";
        EXPECT_TRUE(ended) << errors;
        std::string here = ReadFile(bbs + "/KIVA.LOG"), beside = ReadFile(prog + "/KIVA.LOG");
        std::string logged = writable ? beside : here;
        EXPECT_NE(logged.find(" RA01 Monitor socket: "), std::string::npos)
            << "beside the program:\n"
            << beside << "\nin the current directory:\n"
            << here << "\nstandard error:\n"
            << errors;
        EXPECT_EQ(writable ? here : beside, "");
        EXPECT_EQ(errors.find("cannot be written"), std::string::npos) << errors;
    }
}

}  // namespace
}  // namespace door::test
