// Door start-up: host detection and the order of StartDoor's steps as seen
// from outside (which port is asked for, what is set before what).
#include "door/session/start_up.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "door/bbsfiles/bbs_files_state.h"
#include "door/bbsfiles/language_texts.h"
#include "door/chat/chat_entry.h"
#include "door/console/session_clock.h"
#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/line_signals.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/platform/environment.h"
#include "door/session/drop_file_choice.h"
#include "door/session/start_up_state.h"
#include "door/sysop/hot_keys.h"
#include "session/session_files.h"

namespace door::test {
namespace {

class StartUpTest : public SessionTest {
  protected:
    // A host without CONFIG.RA logs to the program's own directory; a
    // language file that opens keeps the missing-language warning out of it.
    void UseLanguageFileHere() {
        Dir.Write("ENGLISH.RAL", "");
        BbsFiles.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
    }
};

// The table start-up fills: the sysop's ten keys by scan code, every other
// entry empty (the Alt+C entry a test filled before is replaced too).
void ExpectSysopHotKeys() {
    const std::pair<int, HotKeyProc> filled[] = {
        {scan::AltC, StartChat},  {scan::AltG, GarbageKey},  {scan::AltH, HangUpKey},
        {scan::AltL, LockOutKey}, {scan::AltN, NextOnKey},   {scan::AltO, PagingKey},
        {scan::AltQ, QuitKey},    {scan::AltS, SecurityKey}, {scan::Up, MoreTimeKey},
        {scan::Down, LessTimeKey}};
    for (int k = 0; k < HotKeyCount; ++k) {
        HotKeyProc want = nullptr;
        for (const auto& [code, hook] : filled)
            if (code == k) want = hook;
        EXPECT_EQ(Session.HotKeyTable[k], want) << "entry " << k;
    }
}

const char* const HaltText = "\xFE NO BBS SYSTEM DETECTED. Halting!";

TEST_F(StartUpTest, ConfigRaFileMakesAnRaHostWhateverDorNodeSays) {
    setenv("DORNODE", "2", 1);
    Dir.Write("Config.RA", "");
    Session.NoRaHost = true;
    DetectHost();
    EXPECT_FALSE(Session.NoRaHost);
}

TEST_F(StartUpTest, ConfigRaInTheDirectoryNamedByRa) {
    std::filesystem::create_directories(Dir.Path() + "/sys");
    Dir.Write("sys/CONFIG.RA", "");
    setenv("RA", (Dir.Path() + "/sys").c_str(), 1);
    Session.NoRaHost = true;
    DetectHost();
    EXPECT_FALSE(Session.NoRaHost);
}

TEST_F(StartUpTest, DorNodeAloneMakesAHostWithoutConfigRa) {
    setenv("DORNODE", "2", 1);
    DetectHost();
    EXPECT_TRUE(Session.NoRaHost);
}

TEST_F(StartUpTest, NoHostHaltsBeforeAnythingIsWritten) {
    for (const char* dorNode : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        if (dorNode) setenv("DORNODE", dorNode, 1);
        EXPECT_EQ(RunDoorEndingEarly([] { StartDoor(); }), 0);
        EXPECT_EQ(CountOnScreen(HaltText), 1);
        EXPECT_FALSE(Session.KitStarted);
        EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
        unsetenv("DORNODE");
        ResetSession();
    }
}

// The line number is one byte in the BBS's files: a DORNODE beyond 255 ends
// the door with a message naming it before anything is read or written
// (line 1's activity file stays as it is); up to 255 the host is taken as
// before.
TEST_F(StartUpTest, DorNodeBeyondAByteEndsTheDoorBeforeAnythingIsWritten) {
    Dir.Write("DORINFO1.DEF", DorInfoFile({"BBS", "A", "B", "COM1", "2400 BAUD", "0", "ANN",
                                           "CALLER", "TOWN", "1", "100", "30"}));
    Dir.Write("UserDoes.1", "line 1 is busy\r\n");
    const std::pair<const char*, bool> cases[] = {
        {"256", true},         {"300", true},  {" 0300 ", true}, {"+256", true},
        {"99999999999", true}, {"255", false}, {"0255", false},  {"1", false},
    };
    for (const auto& [dorNode, refused] : cases) {
        SCOPED_TRACE(dorNode);
        ResetSession();
        setenv("DORINFO", "DORINFO1.DEF", 1);
        setenv("DORNODE", dorNode, 1);
        std::string message = "\xFE DORNODE=" + Trim(dorNode) +
                              " names a line the BBS's files cannot hold (1 to 255). Halting!";
        if (!refused) {
            EXPECT_EQ(RunDoor([] { DetectHost(); }), 0);
            EXPECT_EQ(CountOnScreen(message), 0);
            EXPECT_NE(StartUp.DropFileReader, nullptr);  // the host was taken
            EXPECT_TRUE(Session.NoRaHost);
            continue;
        }
        EXPECT_EQ(RunDoorEndingEarly([] { StartDoor(); }), 0);
        EXPECT_EQ(CountOnScreen(message), 1);
        EXPECT_FALSE(Session.KitStarted);
        EXPECT_EQ(StartUp.DropFileReader, nullptr);
        EXPECT_EQ(Dir.Read("UserDoes.1"), "line 1 is busy\r\n");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"DORINFO1.DEF", "UserDoes.1"}));
    }
    unsetenv("DORINFO");
    unsetenv("DORNODE");
}

// A sysop's note, during a session with a caller: on the local screen and
// in the BBS's log, never on the caller's line; before start-up has taken
// the BBS's set-up the log is only the one a host's settings give.
TEST_F(StartUpTest, SysopNotesReachTheSysopsSideOnly) {
    ConnectCaller();
    InstallDoorDevice();
    Session.ConfigRa.LogFileName = Dir.Path() + "/BBS.LOG";
    ShowSysopNote("before the kit started");
    EXPECT_FALSE(Dir.Exists("BBS.LOG"));
    Session.KitStarted = true;
    StartUp.LogKnown = true;
    Session.DoorLogPath = "";
    DoorWrite("the caller's text\r\n");
    ShowSysopNote("CONFIG.RA looked for as /srv/bbs/Config.RA");
    DoorWrite("more");
    RemoveDoorDevice();
    EXPECT_EQ(ReadCaller(), "the caller's text\r\nmore");
    EXPECT_EQ(CountOnScreen("CONFIG.RA looked for as /srv/bbs/Config.RA"), 1);
    EXPECT_EQ(CountOnScreen("before the kit started"), 1);
    EXPECT_EQ(Dir.Read("BBS.LOG"),
              "> 22-Dec 17:30:00 RA00 CONFIG.RA looked for as /srv/bbs/Config.RA\r\n");
    Session.KitStarted = false;
}

TEST_F(StartUpTest, EntryOfAnyKindCounts) {
    EXPECT_FALSE(FileExistsOnEnvPath("Config.RA", "RA"));
    std::filesystem::create_directories(Dir.Path() + "/sys/config.ra");
    setenv("RA", (Dir.Path() + "/sys").c_str(), 1);
    EXPECT_TRUE(FileExistsOnEnvPath("Config.RA", "RA"));  // a directory, in RA
    unsetenv("RA");
    EXPECT_FALSE(FileExistsOnEnvPath("Config.RA", "RA"));
    std::filesystem::create_directories(Dir.Path() + "/Config.RA");
    EXPECT_TRUE(FileExistsOnEnvPath("Config.RA", "RA"));  // a directory, here
}

TEST_F(StartUpTest, LocalCallerRunsWithoutLine) {
    WriteRaBbs("JOHN SMITH", 0);
    Session.HotKeyTable[46] = [] {};
    Session.ClockFrozen = true;
    Session.AvatarMode = true;
    EXPECT_EQ(RunDoor([&] {
                  StartDoor();
                  EXPECT_TRUE(Session.KitStarted);
                  EXPECT_TRUE(Session.LocalMode);
                  EXPECT_EQ(Session.FossilPort, NoPort);
                  EXPECT_TRUE(DoorDeviceInstalled());
                  EXPECT_TRUE(Session.ConfigLoaded);
                  EXPECT_EQ(Session.ExitInfo.UserName.Str(), "JOHN SMITH");
                  EXPECT_EQ(Session.ComPort, 1);
                  EXPECT_FALSE(Session.AnsiMode);  // the drop file's attribute says so
                  EXPECT_FALSE(Session.AvatarMode);
                  EXPECT_EQ(Session.LocalAttr, 7);
                  EXPECT_EQ(Session.RemoteAttr, 7);
                  EXPECT_TRUE(Session.HotKeysArmed);
                  ExpectSysopHotKeys();
                  EXPECT_FALSE(Session.ClockFrozen);
                  EXPECT_EQ(Session.TimeWarningHook, &WarnTimeLeft);
                  EXPECT_EQ(Session.InactivityHook, &WarnInactivity);
                  EXPECT_EQ(Session.ChatStartText.Str(), GetLanguageText(69));
                  EXPECT_EQ(Session.ChatEndText.Str(), GetLanguageText(71));
              }),
              0);
}

// Standard error goes to a pipe while it lives.
class StderrToPipe {
  public:
    StderrToPipe() {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        saved_ = dup(STDERR_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        read_ = fds[0];
    }
    ~StderrToPipe() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(read_);
    }
    // All written so far (the writer's end is put back first).
    std::string Take() {
        dup2(saved_, STDERR_FILENO);
        std::string got;
        char buf[512];
        ssize_t n;
        while ((n = read(read_, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
        return got;
    }

  private:
    int saved_ = -1, read_ = -1;
};

// A local session that no screen shows and no one types into says so on
// standard error and in the log, and ends there (with exit code 0); one with a caller on a line, or
// a local one the sysop types into, says nothing of the kind and goes on.
TEST_F(StartUpTest, AHeadlessLocalSessionSaysNoOneCanTypeIntoIt) {
    const std::string text = "Local session without a local screen: no one can type into it.";
    const struct {
        const char* Name;
        uint16_t Baud;
        bool Keyboard;
        bool Ends;
    } cases[] = {
        {"local, no one to type", 0, false, true},
        {"local, the sysop types", 0, true, false},
        {"a caller on a line", 2400, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetSession();
        WriteRaBbs("JOHN SMITH", c.Baud);
        std::filesystem::remove(Dir.Path() + "/LOG.TXT");
        UseLanguageFileHere();
        if (c.Baud != 0) OfferCallerLine();
        ConUseTestKeyboard(c.Keyboard);
        StderrToPipe capture;
        bool returned = false;
        EXPECT_EQ(RunDoor(
                      [&] {
                          StartDoor();
                          returned = true;
                      },
                      c.Ends ? BodyEnd::Early : BodyEnd::Reached),
                  0);
        ConUseTestKeyboard(true);
        std::string errors = capture.Take();
        EXPECT_EQ(returned, !c.Ends);
        EXPECT_EQ(Session.CallerReached, !c.Ends);
        EXPECT_EQ(errors.find("\u25A0 " + text + "\n") != std::string::npos, c.Ends) << errors;
        EXPECT_EQ(LogText(), c.Ends ? "> 22-Dec 17:30:00 RA01 " + text + "\r\n" : "");
    }
}

// Asked to end while it starts, the door ends before it takes the caller:
// no drop file read or written, no log, no activity file.
TEST_F(StartUpTest, ASignalBeforeStartUpEndsItWithNothingWritten) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ResetSession();
        WriteRaBbs("JOHN SMITH", 2400);
        std::filesystem::remove(Dir.Path() + "/LOG.TXT");
        std::string file = Dir.Read("EXITINFO.BBS");
        bool returned = false;
        EXPECT_EQ(RunDoorEndingEarly([&] {
                      raise(signal);
                      StartDoor();
                      returned = true;
                  }),
                  0);
        EXPECT_FALSE(returned);
        EXPECT_FALSE(Session.KitStarted);
        EXPECT_EQ(Dir.Read("EXITINFO.BBS"), file);
        EXPECT_FALSE(Dir.Exists("LOG.TXT"));
        ResetLineSignals();
    }
}

TEST_F(StartUpTest, RemoteCallerGetsThePortOfLineFourMinusOne) {
    WriteRaBbs("JOHN SMITH", 2400, 8);
    OfferCallerLine();
    std::string received;
    bool closed = false;
    EXPECT_EQ(RunDoorWithCaller(
                  [&] {
                      StartDoor();
                      EXPECT_FALSE(Session.LocalMode);
                      EXPECT_TRUE(Session.AnsiMode);
                      EXPECT_EQ(Session.FossilPort, 0);
                      // Both screens were cleared last of all.
                      EXPECT_EQ(Session.CursorX, 1);
                      EXPECT_EQ(Session.CursorY, 1);
                  },
                  received, closed),
              0);
    EXPECT_NE(received.find("\x1B[2J"), std::string::npos);
    EXPECT_TRUE(closed);  // the exit handler closed the line
}

TEST_F(StartUpTest, ComPortZeroIsPort65535NotTheNoPortValue) {
    // With KivaLine set every port but 255 reaches the line, so port 65535
    // opens: the door runs with a line, not as a local session.
    WriteRaBbs("JOHN SMITH", 2400);
    std::filesystem::remove(Dir.Path() + "/DORINFO1.DEF");
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    setenv("KivaLine", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    uint16_t port = 0;
    EXPECT_EQ(RunDoor([&] {
                  StartDoor();
                  port = Session.FossilPort;
              }),
              0);
    close(fds[1]);
    EXPECT_EQ(port, 65535);
}

TEST_F(StartUpTest, RemoteCallerWithoutDorInfoAsksForPort65535) {
    WriteRaBbs("JOHN SMITH", 2400);
    std::filesystem::remove(Dir.Path() + "/DORINFO1.DEF");
    EXPECT_EQ(RunDoorEndingEarly([] { StartDoor(); }), 0);
    EXPECT_EQ(CountOnScreen("Unable to initialize fossil driver!!"), 1);
    // The exit handler ran in full: the drop file went back.
    EXPECT_EQ(GetText(Dir.Read("EXITINFO.BBS"), XiTimeOfCreation), "17:30");
}

TEST_F(StartUpTest, CallerWithoutNameHasNoLine) {
    WriteRaBbs("", 2400);
    OfferCallerLine();
    EXPECT_EQ(RunDoor([] {
                  StartDoor();
                  EXPECT_FALSE(Session.LocalMode);
                  EXPECT_EQ(Session.FossilPort, NoPort);
              }),
              0);
    EXPECT_TRUE(ReadCaller().empty());
}

TEST_F(StartUpTest, HostWithoutConfigRaKeepsTheDefaults) {
    Dir.Write("DORINFO1.DEF", DorInfoFile({"DOOR BBS", "JOHN", "SYSOP", "COM1", "0 BAUD", "0",
                                           "ANN", "CALLER", "TOWN", "0", "100", "30"}));
    setenv("DORINFO", "DORINFO1.DEF", 1);
    setenv("DORNODE", "2", 1);
    UseLanguageFileHere();
    std::string programDir = std::filesystem::path(ProgramPath()).parent_path().string() + "/";
    EXPECT_EQ(RunDoor([&] {
                  StartDoor();
                  EXPECT_TRUE(Session.NoRaHost);
                  EXPECT_FALSE(Session.ConfigLoaded);
                  EXPECT_FALSE(Session.ExitInfoRead);
                  EXPECT_EQ(Session.ProgramDir.Str(), programDir);
                  EXPECT_EQ(Session.ConfigRa.LogFileName.Str(),
                            (programDir + "KIVA.LOG").substr(0, 60));
                  EXPECT_EQ(Session.ConfigRa.StatusBack, 7);
                  EXPECT_EQ(Session.ConfigRa.StatusAlertFore, 7);
                  EXPECT_EQ(Session.ConfigRa.StatusFore, 0);
                  EXPECT_EQ(Session.ConfigRa.SystemName.Str(), "DOOR BBS");
                  EXPECT_EQ(Session.ExitInfo.UserName.Str(), "ANN CALLER");
                  EXPECT_EQ(Session.Node, 2);
                  EXPECT_TRUE(Session.LocalMode);
                  EXPECT_TRUE(Session.AnsiMode);  // graphics 0 leaves start-up's value
              }),
              0);
}

TEST_F(StartUpTest, DorInfoSpeedWithoutBlankMakesALocalCaller) {
    Dir.Write("DORINFO1.DEF", DorInfoFile({"DOOR BBS", "JOHN", "SYSOP", "COM1", "2400", "0", "ANN",
                                           "CALLER", "TOWN", "1", "100", "30"}));
    setenv("DORINFO", "DORINFO1.DEF", 1);
    setenv("DORNODE", "1", 1);
    UseLanguageFileHere();
    OfferCallerLine();
    EXPECT_EQ(RunDoor([] {
                  StartDoor();
                  EXPECT_TRUE(Session.LocalMode);
                  EXPECT_EQ(Session.FossilPort, NoPort);
              }),
              0);
}

TEST_F(StartUpTest, SecondCallStopsAtTheGuard) {
    WriteRaBbs("JOHN SMITH", 0);
    EXPECT_EQ(RunDoor([&] {
                  StartDoor();
                  std::filesystem::remove(Dir.Path() + "/EXITINFO.BBS");
                  Session.ClockFrozen = true;
                  StartDoor();  // would halt if it read the drop files again
                  EXPECT_TRUE(Session.ClockFrozen);  // nothing of the session is set again
                  EXPECT_TRUE(DoorDeviceInstalled());
              }),
              0);
}

}  // namespace
}  // namespace door::test
