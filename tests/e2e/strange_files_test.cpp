// The built program with something strange where a BBS file belongs: a FIFO
// that no one ever writes, /dev/zero, a directory. Each run ends in bounded
// time, with the message a missing or unreadable file of that kind gives
// (or, for files the door may do without, as if the file were missing).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "e2e/program_run.h"
#include "support/door_test.h"

namespace door::test {
namespace {

namespace fs = std::filesystem;

enum class Kind { Fifo, Zero, Directory };

struct StrangeFile {
    const char* Name;
    Kind What;
    bool DorInfoHost;     // the DORINFO host (DORINFO=DORINFO1.DEF) instead of RA
    const char* Message;  // on standard error; "" for none
    bool RunsOn;          // the caller still sees the screen and is handed back
};

const StrangeFile Cases[] = {
    {"CONFIG.RA", Kind::Fifo, false, "\u25A0 Error opening CONFIG.RA!\n", true},
    {"MODEM.RA", Kind::Fifo, false, "\u25A0 Error opening MODEM.RA\n", true},
    {"MODEM.RA", Kind::Zero, false, "\u25A0 Error opening MODEM.RA\n", true},
    {"EXITINFO.BBS", Kind::Fifo, false, "\u25A0 Error opening EXITINFO.BBS!\n", false},
    {"EXITINFO.BBS", Kind::Zero, false, "\u25A0 Error opening EXITINFO.BBS!\n", false},
    {"DORINFO1.DEF", Kind::Fifo, true, "\u25A0 Error opening DORINFO?.DEF!\n", false},
    {"DORINFO1.DEF", Kind::Zero, true, "\u25A0 Error opening DORINFO?.DEF!\n", false},
    {"DORINFO1.DEF", Kind::Fifo, false, "", true},  // beside EXITINFO.BBS it is not needed
    {"USERON.BBS", Kind::Fifo, false, "", true},
    {"USERON.BBS", Kind::Zero, false, "", true},
    {"LANGUAGE.RA", Kind::Fifo, false, "Unable to use requested .RAL file. Trying language 1.\n",
     true},
    {"ENGLISH.RAL", Kind::Fifo, false, "Unable to use requested .RAL file. Trying language 1.\n",
     true},
    {"ENGLISH.RAL", Kind::Zero, false, "Unable to use requested .RAL file. Trying language 1.\n",
     true},
    {"RA.LOG", Kind::Fifo, false, "", true},
    {"RA.LOG", Kind::Directory, false, "", true},
    {"LAST.CTL", Kind::Fifo, false, "\u25A0 Could not find LAST.CTL\n", false},
    {"LAST.CTL", Kind::Zero, false, "\u25A0 Could not find LAST.CTL\n", false},
    {"LASTCALL.BBS", Kind::Fifo, false, "", false},
};

TEST(StrangeFiles, EachEndsInBoundedTimeWithItsMessage) {
    for (const StrangeFile& c : Cases) {
        SCOPED_TRACE(std::string(c.Name) + " as " +
                     (c.What == Kind::Fifo   ? "FIFO"
                      : c.What == Kind::Zero ? "/dev/zero"
                                             : "dir") +
                     (c.DorInfoHost ? " (DORINFO host)" : ""));
        TempDir dir;
        std::string bbs = dir.Path() + "/bbs";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs, "38400", "ansi"}), 0);
        std::string path = bbs + "/" + c.Name;
        fs::remove(path);
        if (c.What == Kind::Fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        else if (c.What == Kind::Zero)
            fs::create_symlink("/dev/zero", path);
        else
            fs::create_directory(path);
        std::vector<std::string> env = {"RA=" + bbs, "KivaLocal=none"};
        if (c.DorInfoHost) env.push_back("DORINFO=DORINFO1.DEF");
        ProgramRun run(LastCallersPath(), {}, env, bbs, CallerLine::Socket);
        if (c.RunsOn) {
            ASSERT_TRUE(run.ReadUntil("PRESS ENTER", 5000)) << run.Errors();
            run.Send("\r");
        }
        EXPECT_EQ(run.Wait(5000), 0) << run.Errors();
        if (*c.Message) {
            EXPECT_NE(run.Errors().find(c.Message), std::string::npos) << run.Errors();
        }
        if (std::string(c.Name) == "LASTCALL.BBS") {
            EXPECT_NE(run.Received().find("\xFE Could not find LASTCALL.BBS"), std::string::npos);
        }
        // What stood there is left as it was.
        EXPECT_TRUE(fs::is_symlink(path) || fs::is_fifo(path) || fs::is_directory(path));
    }
}

}  // namespace
}  // namespace door::test
