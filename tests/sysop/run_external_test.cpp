// The shell: template codes, and a real program run with the drop file kept
// current on both sides of it.
#include "door/sysop/run_external.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "door/bbsfiles/drop_files.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/session/start_up.h"
#include "session/session_files.h"

namespace door::test {
namespace {

class RunExternalTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        Session.ExitInfo.UserName = "JOHN SMITH";
        Session.ExitInfo.Baud = 2400;
        Session.ExitInfo.TimeLimit = 25;
        Session.ExitInfo.UserRecord = 17;
        Session.ComPort = 1;
        Session.Node = 2;
        Session.AnsiMode = true;
    }

    // A program in the temporary directory that records its arguments and
    // the drop file it was given, then changes the minutes left to 7 and
    // turns AVATAR on.
    void WriteChatProgram() {
        Dir.Write("chat.sh",
                  "#!/bin/sh\n"
                  "cp EXITINFO.BBS given.bin\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n"
                  "printf '\\007\\000' | dd of=EXITINFO.BBS bs=1 seek=1293 conv=notrunc "
                  "2>/dev/null\n"
                  "printf '\\002' | dd of=EXITINFO.BBS bs=1 seek=676 conv=notrunc 2>/dev/null\n");
        ASSERT_EQ(chmod((Dir.Path() + "/chat.sh").c_str(), 0755), 0);
        setenv("KivaDrives", ("C=" + Dir.Path()).c_str(), 1);
    }

    // The caller as read from a drop file in the current directory.
    void CallerFromExitInfo(std::string_view name) {
        Session.ConfigRa.MultiNode = 1;
        Dir.Write("EXITINFO.BBS", ExitInfoFile(name, 2400, 25));
        ReadExitInfo();
    }
};

TEST_F(RunExternalTest, TemplateCodes) {
    setenv("COMSPEC", "/bin/sh", 1);
    struct {
        const char* templ;
        const char* command;
    } cases[] = {
        {"CHAT.EXE *P *N *B *T", "CHAT.EXE 1 2 2400 25"},
        {"chat.exe *p *n *b *t", "chat.exe 1 2 2400 25"},
        {"*C /C CHAT.BAT *F", "/bin/sh /C CHAT.BAT JOHN"},
        {"X *F *L", "X JOHN SMITH"},
        {"X *G *R", "X 1 17"},
        {"X *M*N", "X 2"},
        {"X*M", "X"},
        {"CHAT.EXE *X", "CHAT.EXE *X"},
        {"CHAT.EXE *", "CHAT.EXE *"},
        {"** *", "** *"},
        {"*T*T", "2525"},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(ExpandCommandTemplate(c.templ), c.command) << c.templ;
}

TEST_F(RunExternalTest, TemplateValuesFromTheSession) {
    Session.ExitInfo.UserName = "MADONNA";
    EXPECT_EQ(ExpandCommandTemplate("*F *L"), "MADONNA MADONNA");
    // A replacement is not scanned for codes again.
    Session.ExitInfo.UserName = "*T *N";
    EXPECT_EQ(ExpandCommandTemplate("*F|*L"), "*T|*N");
    Session.ExitInfo.UserRecord = -5;
    Session.AnsiMode = false;
    EXPECT_EQ(ExpandCommandTemplate("*R *G"), "0 0");
    // A replacement is cut to 40 characters.
    setenv("COMSPEC", std::string(50, 'C').c_str(), 1);
    EXPECT_EQ(ExpandCommandTemplate("*C!"), std::string(40, 'C') + "!");
    unsetenv("COMSPEC");
    EXPECT_EQ(ExpandCommandTemplate("[*C]"), "[]");
}

TEST_F(RunExternalTest, ProgramSeesTheDropFileAndItsChangesComeBack) {
    WriteChatProgram();
    CallerFromExitInfo("JOHN SMITH");
    Session.ExitInfo.TimeLimit = 20;  // the door charged five minutes
    Session.IdleTicks = 500;
    Session.IdleTicksReported = 400;
    for (bool frozen : {false, true}) {
        Session.ClockFrozen = frozen;
        RunExternal("C:\\CHAT.SH *F *L *T");
        EXPECT_EQ(Dir.Read("args.txt"), "JOHN\nSMITH\n20\n");
        std::string given = Dir.Read("given.bin");
        ASSERT_EQ(given.size(), XiSize);
        EXPECT_EQ(GetU16(given, XiTimeLimit), 20);
        EXPECT_EQ(Session.ExitInfo.TimeLimit, 7);
        EXPECT_TRUE(Session.AvatarMode);
        EXPECT_EQ(Session.IdleTicks, 0);
        EXPECT_EQ(Session.IdleTicksReported, 0);
        EXPECT_EQ(Session.ClockFrozen, frozen);
        EXPECT_EQ(std::filesystem::current_path(), Dir.Path());
        Session.ExitInfo.TimeLimit = 20;
    }
}

TEST_F(RunExternalTest, ShellCharactersInTheNameArePlainArguments) {
    // Each code stays one argument, blanks and all: a name can neither run
    // anything nor add arguments of its own.
    WriteChatProgram();
    CallerFromExitInfo("J;x $(touch pw2)>o|`id` --config=/x");
    RunExternal(Dir.Path() + "/chat.sh *F *L *M  last");
    EXPECT_EQ(Dir.Read("args.txt"), "J;x\n$(touch pw2)>o|`id` --config=/x\nlast\n");
    for (const char* name : {"pwned", "pw2", "o", "touch"}) EXPECT_FALSE(Dir.Exists(name)) << name;
}

TEST_F(RunExternalTest, ProgramThatCannotStartIsNotReported) {
    CallerFromExitInfo("JOHN SMITH");
    Session.ExitInfo.TimeLimit = 0;
    RunExternal("no-such-program-here *F");
    // Written before and read back after: a drop file with no minutes left
    // comes back with one.
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 1);
    EXPECT_EQ(GetU16(Dir.Read("EXITINFO.BBS"), XiTimeLimit), 0);
    EXPECT_FALSE(Session.ClockFrozen);
}

// The BBS's directory is shared: a chat program planted there under the
// name the template gives is never run as the BBS's user.
TEST_F(RunExternalTest, AProgramPlantedInTheCurrentDirectoryIsNotRun) {
    CallerFromExitInfo("JOHN SMITH");
    for (const char* name : {"CHAT", "chat.exe"}) {
        Dir.Write(name, "#!/bin/sh\ntouch planted-ran\n");
        ASSERT_EQ(chmod((Dir.Path() + "/" + name).c_str(), 0755), 0);
    }
    for (const char* templ : {"CHAT *F", "chat.exe *N", "CHAT.EXE"}) RunExternal(templ);
    EXPECT_FALSE(Dir.Exists("planted-ran"));
    EXPECT_FALSE(Session.ClockFrozen);
}

TEST_F(RunExternalTest, CallerFromDorInfoAloneTouchesNoDropFile) {
    WriteChatProgram();
    setenv("DORINFO", "DORINFO1.DEF", 1);
    Session.ExitInfoRead = false;
    std::string file = ExitInfoFile("OTHER", 2400, 3);
    Dir.Write("EXITINFO.BBS", file);
    RunExternal("C:\\CHAT.SH *F");
    EXPECT_EQ(Dir.Read("args.txt"), "JOHN\n");
    EXPECT_EQ(ByteDifferences(Dir.Read("given.bin"), file), "");  // the door wrote nothing before
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 25);                    // not read back
}

TEST_F(RunExternalTest, WriteBackFailureBeforeTheProgramShowsTheMessageTwice) {
    WriteRaBbs("JOHN SMITH", 0);
    WriteChatProgram();
    EXPECT_EQ(RunDoorEndingEarly([&] {
                  StartDoor();
                  std::filesystem::remove(Dir.Path() + "/EXITINFO.BBS");
                  RunExternal("C:\\CHAT.SH");
              }),
              0);
    EXPECT_EQ(CountOnScreen("Please check this out and run again."), 2);
    EXPECT_FALSE(Dir.Exists("args.txt"));  // the program never ran
}

}  // namespace
}  // namespace door::test
