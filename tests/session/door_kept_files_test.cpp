// What the door keeps itself for a host that keeps none: the history of
// callers (a record for each caller as they leave, read by the bulletin,
// which finds no history yet an empty table) and a log of its own; and the
// proof that an RA or DORINFO host without the new settings gets neither.
// Records and drop files are built byte by byte and line by line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bulletin/last_callers.h"
#include "door/bbsfiles/bbs_files_state.h"
#include "door/bbsfiles/log_records.h"
#include "door/core/session_record.h"
#include "door/line/local_console.h"
#include "door/platform/dos_files.h"
#include "door/session/drop_file_choice.h"
#include "door/session/start_up.h"
#include "kiva/door.h"
#include "session/session_files.h"

namespace door::test {
namespace {

// A DOOR.SYS of the long form: the lines the door reads, the rest a "0".
std::string DoorSys(std::string_view port) {
    std::vector<std::string> lines(52, "0");
    lines[0] = port;             // 1 port
    lines[1] = "38400";          // 2 baud rate
    lines[3] = "3";              // 4 node
    lines[9] = "JOHN SMITH";     // 10 full name
    lines[10] = "Harbour City";  // 11 calling from
    lines[13] = "secret";        // 14 password
    lines[14] = "100";           // 15 security level
    lines[15] = "17";            // 16 times on
    lines[18] = "45";            // 19 minutes left
    lines[19] = "GR";            // 20 graphics
    lines[20] = "24";            // 21 page length
    lines[35] = "Johnny";        // 36 alias
    lines[43] = "14:32";         // 44 time of this call
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// DOOR32.SYS of a local session on line 4, no alias.
const char* const Door32Local =
    "0\r\n0\r\n0\r\nVorel BBS\r\n9\r\nJANE CALLER\r\n\r\n50\r\n30\r\n1\r\n4\r\n";

const std::string Earlier =
    HistoryRecord(1, "EARLIER CALLER", "", "Town", 2400, 3, "09:00", "09:10");

class DoorKeptFilesTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        Dir.Write("ENGLISH.RAL", "");
        BbsFiles.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
    }

    // A caller's whole session as the bulletin runs it: the history asked
    // for (unless a kit door that does not ask is meant), start-up, the
    // body's end, the exit handler.
    int RunCaller(const std::function<void()>& body = [] {}, bool asksForHistory = true) {
        std::string received;
        bool closed = false;
        return RunDoorWithCaller(
            [&] {
                Session.HistoryAsked = asksForHistory;
                StartDoor();
                body();
            },
            received, closed);
    }

    std::string History() const { return Dir.Read("LASTCALL.BBS"); }
};

// The caller's record as the door writes it for each kind of host it
// keeps the history for: line, name (or alias), alias, location, speed,
// times on, the times on and off (the test's clock stands at 17:30).
TEST_F(DoorKeptFilesTest, TheCallerIsRecordedAsTheyLeave) {
    const struct {
        const char* Name;
        std::vector<std::pair<const char*, std::string>> Env;
        std::string Want;
    } cases[] = {
        {"DOOR.SYS",
         {{"DOORSYS", "DOOR.SYS"}},
         HistoryRecord(3, "JOHN SMITH", "Johnny", "Harbour City", 38400, 17, "14:32", "17:30")},
        {"DOOR.SYS, aliases",
         {{"DOORSYS", "DOOR.SYS"}, {"KivaHistory", "ALIAS"}},
         HistoryRecord(3, "Johnny", "Johnny", "Harbour City", 38400, 17, "14:32", "17:30")},
        {"DOOR32.SYS, local",
         {{"DOOR32", "DOOR32.SYS"}},
         HistoryRecord(4, "JANE CALLER", "", "", 0, 0, "17:30", "17:30")},
        {"DOOR32.SYS, aliases but none given",
         {{"DOOR32", "DOOR32.SYS"}, {"KivaHistory", "alias"}},
         HistoryRecord(4, "JANE CALLER", "", "", 0, 0, "17:30", "17:30")},
        {"RA with KivaHistory=on",
         {{"RA", "."}, {"KivaHistory", "on"}},
         HistoryRecord(1, "ANN CALLER", "", "", 2400, 0, "17:30", "17:30")},
        {"DORINFO with KivaHistory=on",
         {{"DORINFO", "DORINFO1.DEF"}, {"DORNODE", "2"}, {"KivaHistory", " On "}},
         HistoryRecord(2, "ANN CALLER", "", "TOWN", 2400, 0, "17:30", "17:30")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetSession();
        for (const char* name : {"DOORSYS", "DOOR32", "RA", "DORINFO", "DORNODE", "KivaHistory"})
            unsetenv(name);
        std::filesystem::remove(Dir.Path() + "/CONFIG.RA");
        BbsFiles.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
        Dir.Write("DOOR.SYS", DoorSys("COM1:"));
        Dir.Write("DOOR32.SYS", Door32Local);
        WriteRaBbs("ANN CALLER", 2400);
        if (std::string(c.Name).find("DORINFO") != std::string::npos)
            std::filesystem::remove(Dir.Path() + "/CONFIG.RA");
        for (const auto& [name, value] : c.Env) setenv(name, value.c_str(), 1);
        Dir.Write("LASTCALL.BBS", Earlier);
        OfferCallerLine();
        EXPECT_EQ(RunCaller(), 0);
        EXPECT_EQ(ByteDifferences(History(), Earlier + c.Want), "");
    }
}

// A kit door that does not ask for the history keeps none on a host that
// keeps none, unless the sysop's KivaHistory says on; off is off for a door
// that asks.
TEST_F(DoorKeptFilesTest, TheHistoryIsKeptOnlyWhenTheDoorAsksOrTheSysopSaysSo) {
    const struct {
        const char* Name;
        bool Asks;
        const char* Setting;  // KivaHistory, "" unset
        bool Kept;
    } cases[] = {
        {"a door that does not ask", false, "", false},
        {"a door that does not ask, KivaHistory=on", false, "on", true},
        {"a door that does not ask, KivaHistory=alias", false, "alias", true},
        {"a door that asks", true, "", true},
        {"a door that asks, KivaHistory=off", true, "off", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetSession();
        BbsFiles.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
        std::filesystem::remove(Dir.Path() + "/LASTCALL.BBS");
        Dir.Write("DOOR.SYS", DoorSys("COM1:"));
        setenv("DOORSYS", "DOOR.SYS", 1);
        if (c.Setting[0] != '\0')
            setenv("KivaHistory", c.Setting, 1);
        else
            unsetenv("KivaHistory");
        OfferCallerLine();
        EXPECT_EQ(RunCaller([] {}, c.Asks), 0);
        EXPECT_EQ(Session.DoorKeepsHistory, c.Kept);
        EXPECT_EQ(Dir.Exists("LASTCALL.BBS"), c.Kept);
        if (c.Kept) {
            EXPECT_EQ(History().size(), 118u);
        }
    }
    unsetenv("DOORSYS");
    unsetenv("KivaHistory");
}

// An RA or DORINFO host without KivaHistory keeps its own history: the
// door never writes it, whether there is one or not; KivaHistory=off has
// the same for a host that keeps none.
TEST_F(DoorKeptFilesTest, AHostThatKeepsItsHistoryGetsNoRecord) {
    const struct {
        const char* Name;
        std::vector<std::pair<const char*, std::string>> Env;
    } cases[] = {
        {"RA", {{"RA", "."}}},
        {"DORINFO", {{"DORINFO", "DORINFO1.DEF"}, {"DORNODE", "1"}}},
        {"DOOR.SYS, KivaHistory=off", {{"DOORSYS", "DOOR.SYS"}, {"KivaHistory", "off"}}},
        {"DOOR32.SYS, KivaHistory=OFF", {{"DOOR32", "DOOR32.SYS"}, {"KivaHistory", "OFF"}}},
    };
    for (const auto& c : cases) {
        for (bool present : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (present ? ", history there" : ", no history"));
            ResetSession();
            for (const char* name :
                 {"DOORSYS", "DOOR32", "RA", "DORINFO", "DORNODE", "KivaHistory"})
                unsetenv(name);
            BbsFiles.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
            WriteRaBbs("ANN CALLER", 2400);
            if (std::string(c.Name) != "RA") std::filesystem::remove(Dir.Path() + "/CONFIG.RA");
            Dir.Write("DOOR.SYS", DoorSys("COM1:"));
            Dir.Write("DOOR32.SYS", Door32Local);
            for (const auto& [name, value] : c.Env) setenv(name, value.c_str(), 1);
            std::filesystem::remove(Dir.Path() + "/LASTCALL.BBS");
            if (present) Dir.Write("LASTCALL.BBS", Earlier);
            OfferCallerLine();
            EXPECT_EQ(RunCaller([] { EXPECT_FALSE(Session.DoorKeepsHistory); }), 0);
            if (present) {
                EXPECT_EQ(History(), Earlier);
            } else {
                EXPECT_FALSE(Dir.Exists("LASTCALL.BBS"));
            }
        }
    }
}

// A caller the drop file never gave is not recorded; nor is a history kept
// when KivaHistory says something the door does not know (it says so).
TEST_F(DoorKeptFilesTest, NoCallerNoRecord) {
    std::string bad = DoorSys("LPT1:");
    Dir.Write("DOOR.SYS", bad);
    setenv("DOORSYS", "DOOR.SYS", 1);
    EXPECT_EQ(RunDoorEndingEarly([] { StartDoor(); }), 0);
    EXPECT_FALSE(Dir.Exists("LASTCALL.BBS"));

    ResetSession();
    Dir.Write("DOOR.SYS", DoorSys("COM0:"));
    setenv("KivaHistory", "maybe", 1);
    EXPECT_EQ(RunDoor([] {
                  Session.HistoryAsked = true;
                  DetectHost();
                  EXPECT_TRUE(Session.DoorKeepsHistory);  // as if unset
                  EXPECT_FALSE(Session.HistoryByAlias);
              }),
              0);
    EXPECT_EQ(
        CountOnScreen("KivaHistory=maybe is not on, off, alias or a BBS's kind: taken as unset."),
        1)
        << Screen();
    EXPECT_FALSE(Dir.Exists("LASTCALL.BBS"));  // DetectHost alone: no caller taken
    ResetSession();
    BbsFiles.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
    EXPECT_EQ(RunDoor([] {
                  Session.HistoryAsked = true;
                  StartDoor();
              }),
              0);
    EXPECT_EQ(History().size(), HrSize);
}

// A history another program holds for longer than the wait: the caller is
// still handed back, the sysop is told, and the log says so.
TEST_F(DoorKeptFilesTest, AHeldHistoryIsLoggedAndTheDoorGoesOn) {
    Dir.Write("DOOR.SYS", DoorSys("COM1:"));
    setenv("DOORSYS", "DOOR.SYS", 1);
    Dir.Write("LASTCALL.BBS", Earlier);
    DosFile holder;
    ASSERT_EQ(holder.Open("LASTCALL.BBS", Access::ReadWrite, Sharing::Exclusive), 0);
    OfferCallerLine();
    EXPECT_EQ(RunCaller(), 0);
    EXPECT_EQ(History(), Earlier);
    std::string log = Dir.Read("KIVA.LOG");
    EXPECT_NE(log.find(" RA03 Caller could not be recorded in " + std::filesystem::canonical(Dir.Path()).string() + "/LASTCALL.BBS: held by another "
                       "program for more than 3 seconds\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(CountOnScreen("\xFE The caller could not be recorded in " +
                            std::filesystem::canonical(Dir.Path()).string() + "/LASTCALL.BBS"), 1)
        << Screen();
}

// The log of a host without CONFIG.RA: the current directory's KIVA.LOG for
// a DOOR.SYS or DOOR32.SYS host, the program's for a DORINFO host, the file
// or directory KivaLog names for either; with CONFIG.RA, the BBS's log
// whatever KivaLog says.
TEST_F(DoorKeptFilesTest, TheLogOfEachHost) {
    std::filesystem::create_directory(Dir.Path() + "/logs");
    const struct {
        const char* Name;
        std::vector<std::pair<const char*, std::string>> Env;
        std::string LogFile;  // relative to the test directory; "" beside the program
    } cases[] = {
        {"DOOR.SYS", {{"DOORSYS", "DOOR.SYS"}}, "KIVA.LOG"},
        {"DOOR32.SYS", {{"DOOR32", "DOOR32.SYS"}}, "KIVA.LOG"},
        {"-D DOOR.SYS", {{"-D", "DOOR.SYS"}}, "KIVA.LOG"},
        {"DOOR.SYS, KivaLog a file",
         {{"DOORSYS", "DOOR.SYS"}, {"KivaLog", "logs/door.log"}},
         "logs/door.log"},
        {"DOOR32.SYS, KivaLog a directory",
         {{"DOOR32", "DOOR32.SYS"}, {"KivaLog", "logs/"}},
         "logs/KIVA.LOG"},
        {"DORINFO", {{"DORINFO", "DORINFO1.DEF"}, {"DORNODE", "1"}}, ""},
        {"DORINFO, KivaLog",
         {{"DORINFO", "DORINFO1.DEF"}, {"DORNODE", "1"}, {"KivaLog", "logs/"}},
         "logs/KIVA.LOG"},
        {"RA, KivaLog", {{"RA", "."}, {"KivaLog", "logs/door.log"}}, "LOG.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetSession();
        for (const char* name : {"DOORSYS", "DOOR32", "RA", "DORINFO", "DORNODE", "KivaLog"})
            unsetenv(name);
        for (const char* file : {"KIVA.LOG", "LOG.TXT", "logs/door.log", "logs/KIVA.LOG"})
            std::filesystem::remove(Dir.Path() + "/" + file);
        BbsFiles.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
        WriteRaBbs("ANN CALLER", 0);
        if (std::string(c.Name) != "RA, KivaLog")
            std::filesystem::remove(Dir.Path() + "/CONFIG.RA");
        Dir.Write("DOOR.SYS", DoorSys("COM0:"));
        Dir.Write("DOOR32.SYS", Door32Local);
        std::string named;
        for (const auto& [name, value] : c.Env) {
            if (std::string(name) == "-D")
                named = value;
            else
                setenv(name, value.c_str(), 1);
        }
        NameDropFile(named);
        std::string doorLog, configLog;
        EXPECT_EQ(RunDoor([&] {
                      StartDoor();
                      doorLog = Session.DoorLogPath.Str();
                      configLog = Session.ConfigRa.LogFileName.Str();
                      if (!c.LogFile.empty()) WriteLog("Hello from the door");
                  }),
                  0);
        if (c.LogFile.empty()) {
            // As it always was: ConfigRa's KIVA.LOG beside the program.
            EXPECT_EQ(doorLog, "");
            EXPECT_EQ(configLog, (Session.ProgramDir.Str() + "KIVA.LOG").substr(0, 60));
            continue;
        }
        std::string log = Dir.Read(c.LogFile);
        EXPECT_NE(log.find(" RA0"), std::string::npos) << c.LogFile;  // the log's own format
        EXPECT_NE(log.find("Hello from the door\r\n"), std::string::npos) << c.LogFile;
        for (const char* other : {"KIVA.LOG", "LOG.TXT", "logs/door.log", "logs/KIVA.LOG"}) {
            if (c.LogFile != other) {
                EXPECT_FALSE(Dir.Exists(other)) << other;
            }
        }
    }
}

// A log the door cannot write (KivaLog names a directory that is not there)
// is named to the sysop once, with the path and the reason, on their side
// only; the door goes on and every later line is let go.
TEST_F(DoorKeptFilesTest, ALogThatCannotBeWrittenIsNamedOnceAndTheDoorGoesOn) {
    Dir.Write("DOOR.SYS", DoorSys("COM0:"));
    setenv("DOORSYS", "DOOR.SYS", 1);
    setenv("KivaLog", "missing/", 1);
    std::string expected = "The log " + std::filesystem::canonical(Dir.Path()).string() +
                           "/missing/KIVA.LOG cannot be written: path not found; the door's "
                           "user must be able to write it, or KivaLog name one it may";
    EXPECT_EQ(RunDoor([] {
                  StartDoor();
                  WriteLog("one");
                  WriteLog("two");
              }),
              0);
    unsetenv("KivaLog");
    EXPECT_EQ(CountOnScreen(expected), 1);
    EXPECT_FALSE(Dir.Exists("missing"));
    EXPECT_FALSE(Dir.Exists("KIVA.LOG"));
}

// A local session that no one can type into (DOOR.SYS on COM0:, no screen,
// no monitor) ends at once with its message, within a second of the door's
// clock, not after the four minutes of the inactivity time-out; no one was
// there, so the history gets no record.
TEST_F(DoorKeptFilesTest, ALocalSessionNoOneCanTypeIntoEndsWithinASecond) {
    Dir.Write("LAST.CTL", "11\r\n14\r\n");
    Dir.Write("DOOR.SYS", DoorSys("COM0:"));
    setenv("DOORSYS", "DOOR.SYS", 1);
    ConUseTestKeyboard(false);
    uint64_t start = Clock.Microseconds;
    EXPECT_EQ(RunDoorEndingEarly([] {
                  char name[] = "lastcallers";
                  char* argv[] = {name, nullptr};
                  lastcallers::RunLastCallers(1, argv);
              }),
              0);
    ConUseTestKeyboard(true);
    EXPECT_LT(Clock.Microseconds - start, 1000000u);
    EXPECT_EQ(CountOnScreen("Local session without a local screen"), 1) << Screen();
    EXPECT_FALSE(Dir.Exists("LASTCALL.BBS"));
}

// The bulletin for a host whose history the door keeps: none yet is a
// table of empty rows, not the abort, and a torn end is not read (then
// written over by the caller's record).
TEST_F(DoorKeptFilesTest, TheBulletinReadsTheHistoryTheDoorKeeps) {
    Dir.Write("LAST.CTL", "11\r\n14\r\n");
    Dir.Write("DOOR.SYS", DoorSys("COM0:"));
    setenv("DOORSYS", "DOOR.SYS", 1);
    const struct {
        const char* Name;
        bool Exists;
        std::string Bytes;
        int Callers;  // rows filled from the history
    } cases[] = {
        {"no history yet", false, "", 0},
        {"a torn record at the end", true, Earlier + Earlier + std::string(60, '\x11'), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetSession();
        BbsFiles.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
        std::filesystem::remove(Dir.Path() + "/LASTCALL.BBS");
        if (c.Exists) Dir.Write("LASTCALL.BBS", c.Bytes);
        ConPushTestKeys("\r");
        EXPECT_EQ(RunDoor([] {
                      char name[] = "lastcallers";
                      char* argv[] = {name, nullptr};
                      lastcallers::RunLastCallers(1, argv);
                  }),
                  0);
        EXPECT_EQ(CountOnScreen("Could not find"), 0) << Screen();
        for (int row = 0; row < lastcallers::TableRows; ++row) {
            const lastcallers::CallerRow& shown = lastcallers::Bulletin.CallerTable[row];
            EXPECT_EQ(shown.Name, row < c.Callers ? "EARLIER CALLER" : "NO USER AT THIS TIME");
        }
        std::string history = History();
        ASSERT_EQ(history.size(), size_t(c.Callers + 1) * HrSize);
        EXPECT_EQ(history.substr(HrSize * c.Callers + 1, 11), "\x0AJOHN SMITH");
    }
}

// -D before the prefix, which kiva::Run takes: the prefix still finds
// LAST.CTL; -D without a path ends before the door starts.
TEST_F(DoorKeptFilesTest, TheCommandLineNamesTheDropFile) {
    std::filesystem::create_directory(Dir.Path() + "/doors");
    Dir.Write("doors/LAST.CTL", "11\r\n14\r\n");
    Dir.Write("node3.drop", DoorSys("COM0:"));
    ConPushTestKeys("\r");
    char name[] = "lastcallers", flag[] = "-D", path[] = "node3.drop", prefix[] = "doors/";
    char* argv[] = {name, flag, path, prefix, nullptr};
    EXPECT_EQ(kiva::Run(4, argv, lastcallers::RunLastCallers), 0);
    EXPECT_EQ(lastcallers::Bulletin.NormalColour, 11);
    EXPECT_EQ(History().substr(1, 11), "\x0AJOHN SMITH");

    char* alone[] = {name, flag, nullptr};
    EXPECT_EQ(kiva::Run(2, alone, lastcallers::RunLastCallers), 0);
    EXPECT_FALSE(Session.KitStarted);
    EXPECT_EQ(CountOnScreen("\xFE -D names no drop file"), 1) << Screen();
}

}  // namespace
}  // namespace door::test
