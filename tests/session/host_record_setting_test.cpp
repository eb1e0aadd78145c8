// KivaHistory=KIND and KIND:DIR: which host's own record the bulletin
// reads, where KIND alone finds it (SBBSDATA, MAXIMUS, the directory above
// Magicka's node directory, WWIV's CHAIN.TXT line 17) and what it says when
// it cannot; the door then keeps no LASTCALL.BBS of its own. The bulletin
// shows the host's callers, and a record it cannot read gives the
// bulletin's message with a line for the sysop naming file, setting and
// reason.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bbsfiles/host_record_fixtures.h"
#include "bulletin/last_callers.h"
#include "door/bbsfiles/bbs_files_state.h"
#include "door/core/session_record.h"
#include "door/line/local_console.h"
#include "door/session/drop_file_choice.h"
#include "door/session/start_up.h"
#include "session/session_files.h"

namespace door::test {
namespace {

std::string DoorSysFile() {
    std::vector<std::string> lines(52, "0");
    lines[0] = "COM0:";
    lines[1] = "38400";
    lines[3] = "3";
    lines[9] = "JOHN SMITH";
    lines[10] = "Harbour City";
    lines[14] = "100";
    lines[18] = "45";
    lines[19] = "GR";
    lines[20] = "24";
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

class HostRecordSettingTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        Dir.Write("ENGLISH.RAL", "");
        Dir.Write("LAST.CTL", "11\r\n14\r\n");
        std::filesystem::create_directories(Dir.Path() + "/bbs/node3");
        Dir.Write("bbs/node3/door.sys", DoorSysFile());
    }
    void TearDown() override {
        for (const char* name : {"KivaHistory", "SBBSDATA", "MAXIMUS", "MAX_INSTALL_PATH"})
            unsetenv(name);
        SessionTest::TearDown();
    }
    void Detect(const char* setting) {
        ResetSession();
        setenv("KivaHistory", setting, 1);
        EXPECT_EQ(RunDoor([] {
                      NameDropFile("bbs/node3/door.sys");
                      DetectHost();
                  }),
                  0);
    }
    // The bulletin to its end, or (BodyEnd::Early) to its message that it
    // cannot go on.
    int RunBulletin(BodyEnd end = BodyEnd::Reached) {
        ResetSession();
        BbsFiles.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
        ConPushTestKeys("\r");
        return RunDoor(
            [] {
                // As kiva::Run hands the bulletin a -D PATH of its command line.
                NameDropFile("bbs/node3/door.sys");
                char name[] = "lastcallers";
                char* argv[] = {name, nullptr};
                lastcallers::RunLastCallers(1, argv);
            },
            end);
    }
};

TEST_F(HostRecordSettingTest, EachFormNamesTheHostsRecordAndWhereItIs) {
    Dir.Write("bbs/node3/CHAIN.TXT",
              "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n"
              "13\r\n14\r\n15\r\n16\r\n/srv/wwiv/gfiles/\r\n18\r\n");
    setenv("SBBSDATA", "/sbbs/data/", 1);
    const struct {
        const char* Setting;
        const char* Kind;
        std::string Dir;
        const char* Problem;  // a part of it
    } cases[] = {
        {"wwiv:/srv/wwiv/gfiles", "wwiv", "/srv/wwiv/gfiles", ""},
        {"Talisman: /srv/talisman/data ", "talisman", "/srv/talisman/data", ""},
        {"MYSTIC:/mystic/data", "mystic", "/mystic/data", ""},
        {"synchronet", "synchronet", "/sbbs/data/", ""},
        {"magicka", "magicka", "bbs/", ""},
        {"wwiv", "wwiv", "/srv/wwiv/gfiles/", ""},
        {"maximus", "maximus", "", "neither MAXIMUS nor MAX_INSTALL_PATH is set"},
        {"enigma", "enigma", "", "name its db directory"},
        {"talisman", "talisman", "", "name its data directory"},
        {"mystic", "mystic", "", "name its data path"},
        {"enigma:", "enigma", "", "names no directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Setting);
        Detect(c.Setting);
        EXPECT_EQ(Session.HostRecordKind, c.Kind);
        EXPECT_EQ(Session.HostRecordDir, c.Dir);
        EXPECT_NE(Session.HostRecordProblem.find(c.Problem), std::string::npos)
            << Session.HostRecordProblem;
        EXPECT_EQ(Session.HostRecordProblem.empty(), *c.Problem == '\0');
        EXPECT_FALSE(Session.DoorKeepsHistory);
        EXPECT_EQ(CountOnScreen("KivaHistory="), 0) << Screen();
    }
    setenv("MAXIMUS", "/opt/max", 1);
    Detect("maximus");
    EXPECT_EQ(Session.HostRecordDir, "/opt/max\\data/users/");
    // A launch script that names the drop file through DOORSYS, not -D:
    // CHAIN.TXT is looked for beside it all the same.
    ResetSession();
    setenv("KivaHistory", "wwiv", 1);
    setenv("DOORSYS", "bbs/node3/door.sys", 1);
    EXPECT_EQ(RunDoor([] { DetectHost(); }), 0);
    unsetenv("DOORSYS");
    EXPECT_EQ(Session.HostRecordDir, "/srv/wwiv/gfiles/") << Session.HostRecordProblem;
    unsetenv("SBBSDATA");
    Detect("synchronet");
    EXPECT_EQ(Session.HostRecordDir, "");
    EXPECT_NE(Session.HostRecordProblem.find("SBBSDATA is not set"), std::string::npos);
    std::filesystem::remove(Dir.Path() + "/bbs/node3/CHAIN.TXT");
    Detect("wwiv");
    EXPECT_NE(Session.HostRecordProblem.find("CHAIN.TXT could not be read"), std::string::npos);
}

TEST_F(HostRecordSettingTest, TheBulletinShowsTheHostsCallersAndTheDoorKeepsNoHistory) {
    std::string records;
    for (int n = 1; n <= 10; ++n)
        records += MagickaRecord("Magicka caller " + std::to_string(n), "Town " + std::to_string(n),
                                 CallTime(n), n == 10 ? 1 : 5);
    Dir.Write("bbs/last10v2.dat", records);
    setenv("KivaHistory", "magicka", 1);
    EXPECT_EQ(RunBulletin(), 0);
    EXPECT_EQ(CountOnScreen("Could not find"), 0) << Screen();
    for (int row = 0; row < lastcallers::TableRows; ++row) {
        const lastcallers::CallerRow& shown = lastcallers::Bulletin.CallerTable[row];
        EXPECT_EQ(shown.Name, "Magicka caller " + std::to_string(row + 3));
        EXPECT_EQ(shown.LogOn, CallClock(row + 3));
        EXPECT_EQ(shown.LogOff, "");  // Magicka keeps none
        EXPECT_EQ(shown.Speed, "");
        EXPECT_EQ(shown.TimesCalled == 1, row == 7);
    }
    EXPECT_FALSE(Dir.Exists("LASTCALL.BBS"));
    EXPECT_EQ(Dir.Read("bbs/last10v2.dat"), records);
}

// Names of every byte but NUL (Maximus ends its names with one), 32 to a
// record: the table holds them as they are (cut to 28), and the caller is
// served.
TEST_F(HostRecordSettingTest, NamesOfEveryByteAreServed) {
    std::string records;
    uint16_t day = DosDate(2024, 3, 5);
    for (int r = 0; r < 8; ++r) {
        std::string name;
        for (int b = 1 + 32 * r; b <= 32 + 32 * r && b < 256; ++b) name += char(b);
        records +=
            MaximusRecord(name, name, day, DosTime(9, r, 0), DosTime(10, r, 0), 1, MaxLoggedOn);
    }
    Dir.Write("bbs/callers.bbs", records);
    setenv("KivaHistory", ("maximus:" + Dir.Path() + "/bbs").c_str(), 1);
    EXPECT_EQ(RunBulletin(), 0);
    EXPECT_EQ(CountOnScreen("Could not find"), 0) << Screen();
    for (int r = 0; r < lastcallers::TableRows; ++r) {
        std::string name;
        for (int b = 1 + 32 * r; b <= 32 + 32 * r && b < 256; ++b) name += char(b);
        EXPECT_EQ(lastcallers::Bulletin.CallerTable[r].Name, name.substr(0, 28)) << r;
        EXPECT_EQ(lastcallers::Bulletin.CallerTable[r].Location, name.substr(0, 25)) << r;
    }
}

TEST_F(HostRecordSettingTest, ARecordThatCannotBeReadGivesTheBulletinsMessageAndTheSysopsReason) {
    const struct {
        const char* Setting;
        const char* Note;  // on the sysop's side
    } cases[] = {
        {"mystic:nowhere", "KivaHistory=mystic:nowhere: "},
        {"enigma", "KivaHistory=enigma: system.sqlite3 could not be read: ENiGMA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Setting);
        setenv("KivaHistory", c.Setting, 1);
        EXPECT_EQ(RunBulletin(BodyEnd::Early), 0);
        EXPECT_EQ(CountOnScreen("\xFE Could not find LASTCALL.BBS"), 1) << Screen();
        EXPECT_EQ(CountOnScreen(c.Note), 1) << Screen();
        EXPECT_FALSE(Dir.Exists("LASTCALL.BBS"));
        EXPECT_NE(Dir.Read("KIVA.LOG").find(c.Note), std::string::npos) << Dir.Read("KIVA.LOG");
    }
    // The path looked for, and why, for a missing file.
    std::filesystem::create_directory(Dir.Path() + "/mystic");
    setenv("KivaHistory", "mystic:mystic", 1);
    RunBulletin(BodyEnd::Early);
    EXPECT_NE(
        Dir.Read("KIVA.LOG")
            .find(Dir.Path() + "/mystic/callers.dat could not be read: there is no such file"),
        std::string::npos)
        << Dir.Read("KIVA.LOG");
}

}  // namespace
}  // namespace door::test
