// CONFIG.RA, MODEM.RA and LIMITS.RA as the door reads them, from fixtures
// built byte by byte, and what it does when they are missing or short.
#include "door/bbsfiles/config_files.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bbsfiles/bbs_fixtures.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "support/case_name.h"
#include "support/door_test.h"

namespace door::test {
namespace {

// Feeds built file images to LoadBbsConfig and ApplySecurityLimits and checks what they leave in
// the shared Session record. The builders fill an image at fixed offsets, a test writes it to its
// directory and calls the loader, then reads the fields, the console rows or the failure state.
// The base fixture first fills the configuration records with old bytes and unsets the RA
// variable. The limits fixture builds on it with a file of four records and a session whose values
// show whether they were touched.
constexpr size_t ConfigSize = 6331;
constexpr size_t ModemSize = 1159;

// A CONFIG.RA with every field the door reads set to a value of its own.
std::string FullConfig() {
    // Bytes not set below stay zero, so a field read from a wrong offset tends to come out empty.
    std::string c(ConfigSize, '\0');
    const char* days[7] = {"01:00", "02:00", "03:00", "04:00", "05:00", "06:00", "07:00"};
    for (int d = 0; d < 7; ++d) {
        // Each time takes six bytes, a length byte and five characters. Seven days from 595 end at
        // 636, just before the table of end times at 637.
        PutText(c, 595 + 6 * d, days[d]);
        // Gives 20:30 to 26:30. The last ones are no real times of day, so the texts must be taken
        // as they stand.
        PutText(c, 637 + 6 * d, std::string("2") + char('0' + d) + ":30");
    }
    PutText(c, 812, "C:\\RA\\TXT");
    PutText(c, 995, "C:\\RA\\MSG");
    PutText(c, 1056, "C:\\RA");
    PutText(c, 1258, "Vorel Point BBS");
    PutText(c, 1374, "Ada Sysop");
    PutText(c, 1410, "C:\\RA\\RA.LOG");
    PutByte(c, 1475, 1);
    PutByte(c, 1476, 1);
    PutByte(c, 1524, 14);
    PutByte(c, 1525, 1);
    PutByte(c, 1528, 12);
    PutByte(c, 1529, 4);
    PutByte(c, 1538, 1);
    PutByte(c, 1547, 1);
    PutText(c, 2822, "CHAT.EXE *N");
    PutText(c, 3027, "C:\\RA\\SEM");
    return c;
}

std::string Modem(uint8_t sendBreak) {
    std::string m(ModemSize, '\0');
    PutByte(m, 10, sendBreak);
    return m;
}

class ConfigFilesTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        // A variable set on the machine running the tests would otherwise decide which directory
        // is searched.
        unsetenv("RA");
        // Old contents that reading must clear.
        std::memset(&Session.ConfigRa, 0xAA, sizeof Session.ConfigRa);
        std::memset(&Session.ModemRa, 0xAA, sizeof Session.ModemRa);
    }
    void TearDown() override {
        // Both the environment and Failure outlive a test in the same process, so they are put
        // back before the next one.
        unsetenv("RA");
        Failure = FailureState{};
        DoorTest::TearDown();
    }
    bool RowStartsWith(int row, const std::string& text) {
        // A row shorter than the text compares as unequal and is not read past its end.
        return ScreenRow(row).compare(0, text.size(), text) == 0;
    }
};

TEST_F(ConfigFilesTest, FullConfigFieldsAtTheirOffsets) {
    Dir.Write("CONFIG.RA", FullConfig());
    Dir.Write("MODEM.RA", Modem(1));
    LoadBbsConfig();

    const auto& c = Session.ConfigRa;
    EXPECT_TRUE(Session.ConfigLoaded);
    EXPECT_EQ(c.PageStart[0].Str(), "01:00");
    EXPECT_EQ(c.PageStart[6].Str(), "07:00");
    // The start and end tables are checked at their first and last day, which catches a wrong
    // table offset and a wrong step between days.
    EXPECT_EQ(c.PageEnd[0].Str(), "20:30");
    EXPECT_EQ(c.PageEnd[6].Str(), "26:30");
    EXPECT_EQ(c.TextPath.Str(), "C:\\RA\\TXT");
    EXPECT_EQ(c.MsgBasePath.Str(), "C:\\RA\\MSG");
    EXPECT_EQ(c.SystemName.Str(), "Vorel Point BBS");
    EXPECT_EQ(c.SysopName.Str(), "Ada Sysop");
    EXPECT_EQ(c.LogFileName.Str(), "C:\\RA\\RA.LOG");
    EXPECT_EQ(c.StatusFore, 14);
    EXPECT_EQ(c.StatusBack, 1);
    EXPECT_EQ(c.StatusAlertFore, 12);
    EXPECT_EQ(c.StatusAlertBack, 4);
    EXPECT_EQ(c.MultiNode, 1);
    EXPECT_EQ(c.ShortLogLines, 1);
    EXPECT_EQ(c.ExternalChat.Str(), "CHAT.EXE *N");
    EXPECT_EQ(c.SemaphorePath.Str(), "C:\\RA\\SEM");
    EXPECT_EQ(Session.ModemRa.SendBreak, 1);
    // The BBS's own system directory replaces the one from the environment.
    EXPECT_EQ(Session.RaPath.Str(), "C:\\RA\\");
    EXPECT_TRUE(Session.ConfigRa.DirectWrite);
    EXPECT_TRUE(Session.ConfigRa.SnowCheck);
    // Nothing was said on the console.
    EXPECT_EQ(ScreenRow(1)[0], '\0');
}

TEST_F(ConfigFilesTest, ConsoleSettingsFollowTheirBytes) {
    std::string c = FullConfig();
    PutByte(c, 1475, 0);
    PutByte(c, 1476, 0);
    Dir.Write("CONFIG.RA", c);
    Dir.Write("MODEM.RA", Modem(0));
    LoadBbsConfig();
    EXPECT_FALSE(Session.ConfigRa.DirectWrite);
    EXPECT_FALSE(Session.ConfigRa.SnowCheck);
}

TEST_F(ConfigFilesTest, ShortConfigLeavesTheRestZero) {
    // Ends inside the system name: the paths before it are read, all after it is zero.
    std::string c = FullConfig().substr(0, 1262);
    Dir.Write("CONFIG.RA", c);
    Dir.Write("MODEM.RA", Modem(0));
    LoadBbsConfig();

    EXPECT_TRUE(Session.ConfigLoaded);
    EXPECT_EQ(Session.ConfigRa.PageStart[2].Str(), "03:00");
    EXPECT_EQ(Session.ConfigRa.SystemPath.Str(), "C:\\RA");
    // The length byte still says 15, the length of the full name, though only three characters
    // followed. The test therefore looks at the characters themselves.
    EXPECT_EQ(Session.ConfigRa.SystemName.Length, 15);
    EXPECT_EQ(std::string(Session.ConfigRa.SystemName.Chars, 3), "Vor");
    EXPECT_EQ(Session.ConfigRa.SystemName.Chars[3], '\0');
    EXPECT_TRUE(Session.ConfigRa.SysopName.Empty());
    EXPECT_TRUE(Session.ConfigRa.LogFileName.Empty());
    EXPECT_EQ(Session.ConfigRa.StatusBack, 0);
    EXPECT_EQ(Session.ConfigRa.MultiNode, 0);
    EXPECT_TRUE(Session.ConfigRa.SemaphorePath.Empty());
    const auto* bytes = reinterpret_cast<const uint8_t*>(&Session.ConfigRa);
    // SetUp filled the record with 0xAA, so zeros up to the end prove that the old contents were
    // cleared. The assertion stops at the first wrong byte and does not report thousands.
    for (size_t i = 1262; i < ConfigSize; ++i) ASSERT_EQ(bytes[i], 0) << "offset " << i;
    EXPECT_EQ(ScreenRow(1)[0], '\0');
}

TEST_F(ConfigFilesTest, OversizedFilesReadOnlyTheirImages) {
    Dir.Write("CONFIG.RA", FullConfig() + std::string(500, '\xEE'));
    Dir.Write("MODEM.RA", Modem(1) + std::string(100, '\xEE'));
    LoadBbsConfig();
    EXPECT_TRUE(Session.ConfigLoaded);
    EXPECT_EQ(Session.ConfigRa.SemaphorePath.Str(), "C:\\RA\\SEM");
    EXPECT_EQ(Session.ModemRa.SendBreak, 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&Session.ConfigRa);
    // The file's own last byte is zero, so 0xEE here would mean that bytes from past the image had
    // been taken.
    EXPECT_EQ(bytes[ConfigSize - 1], 0);
    EXPECT_EQ(ScreenRow(1)[0], '\0');
}

TEST_F(ConfigFilesTest, GarbageLengthBytesStayInsideTheirFields) {
    std::string c(ConfigSize, '\xFF');
    Dir.Write("CONFIG.RA", c);
    Dir.Write("MODEM.RA", std::string(ModemSize, '\xFF'));
    LoadBbsConfig();
    // A length byte of 255 claims more than the field holds and is held to its 30 characters, and
    // the log name below to its 60.
    EXPECT_EQ(Session.ConfigRa.SystemName.Str(), std::string(30, '\xFF'));
    EXPECT_EQ(Session.ConfigRa.LogFileName.Str().size(), 60u);
    // The system path is 60 characters of 255, a blank: it trims to nothing.
    EXPECT_EQ(Session.RaPath.Str(), "");
}

TEST_F(ConfigFilesTest, BareNameInCurrentDirectoryComesFirst) {
    std::filesystem::create_directory(Dir.Path() + "/ra");
    std::string here = FullConfig();
    PutText(here, 1258, "Here");
    // With no system path in the file, RaPath ends up empty and MODEM.RA is found in the current
    // directory.
    PutText(here, 1056, "");
    std::string there = FullConfig();
    PutText(there, 1258, "There");
    Dir.Write("Config.Ra", here);
    Dir.Write("ra/CONFIG.RA", there);
    Dir.Write("Modem.Ra", Modem(0));
    // The RA directory holds a good CONFIG.RA too, so reading Here and not There shows which place
    // is tried first.
    setenv("RA", (Dir.Path() + "/ra").c_str(), 1);
    LoadBbsConfig();
    EXPECT_EQ(Session.ConfigRa.SystemName.Str(), "Here");
    EXPECT_EQ(Session.RaPath.Str(), "");
}

TEST_F(ConfigFilesTest, FilesFoundInRaDirectoryThenSystemPath) {
    // CONFIG.RA only in the RA directory; its system path names another
    // directory, where MODEM.RA is sought.
    std::filesystem::create_directory(Dir.Path() + "/ra");
    std::filesystem::create_directory(Dir.Path() + "/sys");
    std::string c = FullConfig();
    // PutText does not cut its text, so the temporary directory's path has to fit the field's 60
    // characters or it would run into the next field.
    PutText(c, 1056, Dir.Path() + "/sys/");
    Dir.Write("ra/config.ra", c);
    // A decoy: its byte is 0 and the one in the system directory is 7, so the value read tells
    // which file was used.
    Dir.Write("ra/MODEM.RA", Modem(0));
    Dir.Write("sys/modem.ra", Modem(7));
    // The blanks on both sides must be trimmed, or the directory would not be found.
    setenv("RA", (" " + Dir.Path() + "/ra ").c_str(), 1);
    LoadBbsConfig();
    EXPECT_TRUE(Session.ConfigLoaded);
    EXPECT_EQ(Session.ConfigRa.SystemName.Str(), "Vorel Point BBS");
    EXPECT_EQ(Session.RaPath.Str(), Dir.Path() + "/sys/");
    EXPECT_EQ(Session.ModemRa.SendBreak, 7);
}

// Without CONFIG.RA the log goes to KIVA.LOG in the directory the RA
// variable names, normalised as a directory.
struct RaCase {
    const char* Name;
    const char* Ra;  // nullptr: unset
    std::string Log;
};

// Takes its set-up from ConfigFilesTest, so each parameter starts with RA unset and old bytes in
// the records.
class MissingConfigTest : public ConfigFilesTest, public ::testing::WithParamInterface<RaCase> {};

TEST_P(MissingConfigTest, MessageDefaultsAndLogPath) {
    // A null leaves the variable unset, which is a different case from one set to an empty text.
    if (GetParam().Ra) setenv("RA", GetParam().Ra, 1);
    LoadBbsConfig();

    EXPECT_FALSE(Session.ConfigLoaded);
    EXPECT_TRUE(RowStartsWith(1, "\xFE Error opening CONFIG.RA!")) << ScreenRow(1);
    EXPECT_TRUE(RowStartsWith(2, "\xFE Error opening MODEM.RA")) << ScreenRow(2);
    EXPECT_EQ(ScreenRow(2)[24], '\0');  // no "!" after MODEM.RA
    EXPECT_EQ(Session.ConfigRa.LogFileName.Str(), GetParam().Log);
    EXPECT_EQ(Session.ConfigRa.StatusFore, 0);
    EXPECT_EQ(Session.ConfigRa.StatusBack, 7);
    EXPECT_EQ(Session.ConfigRa.StatusAlertFore, 7);
    EXPECT_EQ(Session.ConfigRa.StatusAlertBack, 0);
    EXPECT_TRUE(Session.ConfigRa.SystemName.Empty());
    // The RA directory goes into the log's name only and is not kept as RaPath.
    EXPECT_EQ(Session.RaPath.Str(), "");
    const auto* modem = reinterpret_cast<const uint8_t*>(&Session.ModemRa);
    for (size_t i = 0; i < ModemSize; ++i) ASSERT_EQ(modem[i], 0) << "offset " << i;
}

// A bare drive gets no backslash, so D: gives D:KIVA.LOG. In the last case the directory has 52
// characters; with a backslash and KIVA.LOG that makes 61, and the final G is cut.
INSTANTIATE_TEST_SUITE_P(
    RaVariable, MissingConfigTest,
    ::testing::Values(
        RaCase{"Unset", nullptr, "KIVA.LOG"}, RaCase{"Empty", "", "KIVA.LOG"},
        RaCase{"TrailingBlank", "C:\\RA ", "C:\\RA\\KIVA.LOG"},
        RaCase{"DriveOnly", "D:", "D:KIVA.LOG"},
        RaCase{"TrailingBackslash", "C:\\RA\\", "C:\\RA\\KIVA.LOG"},
        // Cut to the field's 60 characters.
        RaCase{"CutToTheField", "C:\\BBS\\SYSTEM\\FILES\\FOR\\EVERY\\LINE\\OF\\THE\\BOARD\\HERE",
               "C:\\BBS\\SYSTEM\\FILES\\FOR\\EVERY\\LINE\\OF\\THE\\BOARD\\HERE\\KIVA.LO"}),
    ByCaseName{});

TEST_F(ConfigFilesTest, MissingModemOnlyLeavesModemZero) {
    Dir.Write("CONFIG.RA", FullConfig());
    LoadBbsConfig();
    EXPECT_TRUE(Session.ConfigLoaded);
    // The message is on the first row because nothing was said about CONFIG.RA before it.
    EXPECT_TRUE(RowStartsWith(1, "\xFE Error opening MODEM.RA")) << ScreenRow(1);
    EXPECT_EQ(Session.ModemRa.SendBreak, 0);
    EXPECT_EQ(Session.ConfigRa.LogFileName.Str(), "C:\\RA\\RA.LOG");
}

// LIMITS.RA records: level, daily minutes, then one download word per speed.
std::string LimitsRecord(uint16_t level, uint16_t daily, uint16_t base) {
    // The filler makes any word read from the wrong place 0x7777, or 30583, which no test expects.
    std::string r(80, '\x77');
    PutWord(r, 0, level);
    PutWord(r, 2, daily);
    // Twelve words from offset 4, each the base plus its index, so a limit names both its record
    // and its speed: 202 is word 2 of the record with base 200.
    for (int i = 0; i < 12; ++i) PutWord(r, 4 + 2 * i, static_cast<uint16_t>(base + i));
    return r;
}

class LimitsTest : public ConfigFilesTest {
  protected:
    void SetUp() override {
        ConfigFilesTest::SetUp();
        // Clears the level as well, which the short-record test relies on to see that it was never
        // set.
        std::memset(&Session.ExitInfo, 0, sizeof Session.ExitInfo);
        Dir.Write("LIMITS.RA", LimitsRecord(10, 30, 100) + LimitsRecord(20, 45, 200) +
                                   LimitsRecord(20, 99, 300) + LimitsRecord(100, 120, 400));
        Session.ExitInfo.Baud = 2400;
        Session.ExitInfo.Elapsed = 5;
        // 999 comes from no record, so finding it afterwards means that the limits were left
        // alone.
        Session.ExitInfo.TimeLimit = 999;
        Session.ExitInfo.DownloadLimit = 999;
    }
};

TEST_F(LimitsTest, HighestLevelNotAboveNewOneFirstOfEquals) {
    // Levels 10, 20 and 20 qualify and 100 is too high. Taking the second of the equal records
    // would give 94 minutes and 302.
    ApplySecurityLimits(50);
    EXPECT_EQ(Session.ExitInfo.Security, 50);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 40);       // 45 less 5 used
    EXPECT_EQ(Session.ExitInfo.DownloadLimit, 202);  // first level-20 record, 2400 bps
}

TEST_F(LimitsTest, ExactLevelAndTopLevel) {
    ApplySecurityLimits(10);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 25);
    EXPECT_EQ(Session.ExitInfo.DownloadLimit, 102);
    // The highest level a word can hold takes the level-100 record: 120 - 5 = 115 minutes.
    ApplySecurityLimits(65535);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 115);
    EXPECT_EQ(Session.ExitInfo.DownloadLimit, 402);
}

TEST_F(LimitsTest, NoRecordQualifies) {
    ApplySecurityLimits(5);
    EXPECT_EQ(Session.ExitInfo.Security, 5);
    // Without a record the old 999 is not kept: the caller has one minute left and no downloads.
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 1);
    EXPECT_EQ(Session.ExitInfo.DownloadLimit, 0);
}

TEST_F(LimitsTest, LevelZeroRecordIsNeverTaken) {
    Dir.Write("LIMITS.RA", LimitsRecord(0, 60, 100));
    ApplySecurityLimits(0);
    // Taking the record would have given 60 - 5 = 55 minutes, so level 0 counts as no match even
    // for a caller of level 0.
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 1);
    EXPECT_EQ(Session.ExitInfo.DownloadLimit, 0);
}

TEST_F(LimitsTest, LimitUsedUpGivesOneMinute) {
    Dir.Write("LIMITS.RA", LimitsRecord(10, 60, 100));
    // 60 - 75 is -15, which is raised to 1, as is the 0 for 60 minutes used. With 59 used the 1 is
    // the plain difference.
    Session.ExitInfo.Elapsed = 75;
    ApplySecurityLimits(10);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 1);
    Session.ExitInfo.Elapsed = 60;
    ApplySecurityLimits(10);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 1);
    Session.ExitInfo.Elapsed = 59;
    ApplySecurityLimits(10);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 1);
    Session.ExitInfo.Elapsed = -10;  // minutes given back: signed
    ApplySecurityLimits(10);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 70);
}

TEST_F(LimitsTest, DownloadWordForEachSpeed) {
    struct SpeedCase {
        uint16_t Baud;
        uint16_t Word;  // base 100 plus the word's index after the daily limit
    };
    // Speeds with a word of their own run from 300 to 38400. 57600 and the unlisted 2401 share
    // word 10 with 38400, while 0 takes the last word, 11.
    const SpeedCase cases[] = {{300, 100},   {1200, 101},  {2400, 102},  {4800, 103},  {7200, 104},
                               {9600, 105},  {12000, 106}, {14400, 107}, {16800, 108}, {19200, 109},
                               {38400, 110}, {57600, 110}, {2401, 110},  {0, 111}};
    for (const auto& c : cases) {
        Session.ExitInfo.Baud = c.Baud;
        // Level 15 always picks the level-10 record with base 100, so only the speed changes the
        // result.
        ApplySecurityLimits(15);
        EXPECT_EQ(Session.ExitInfo.DownloadLimit, c.Word) << c.Baud << " bps";
    }
}

TEST_F(LimitsTest, MissingFileChangesOnlyTheLevel) {
    // SetUp wrote the file, so it has to go before its absence can be tested.
    std::filesystem::remove(Dir.Path() + "/LIMITS.RA");
    ApplySecurityLimits(50);
    EXPECT_EQ(Session.ExitInfo.Security, 50);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 999);
    EXPECT_EQ(Session.ExitInfo.DownloadLimit, 999);
}

TEST_F(LimitsTest, FoundInRaPathAfterCurrentDirectory) {
    std::filesystem::remove(Dir.Path() + "/LIMITS.RA");
    std::filesystem::create_directory(Dir.Path() + "/ra");
    Dir.Write("ra/Limits.Ra", LimitsRecord(10, 50, 500));
    // The path carries its closing slash, as LoadBbsConfig leaves it when the file names a system
    // directory.
    Session.RaPath = Dir.Path() + "/ra/";
    ApplySecurityLimits(10);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 45);
    EXPECT_EQ(Session.ExitInfo.DownloadLimit, 502);
}

TEST_F(LimitsTest, ShortLastRecordIsRunTimeFailure) {
    // The second record is one byte short of 80. The complete first record would qualify, but the
    // run must still end with error 100.
    Dir.Write("LIMITS.RA", LimitsRecord(10, 30, 100) + LimitsRecord(20, 45, 200).substr(0, 79));
    int code = RunDoorEndingEarly([] { ApplySecurityLimits(50); });
    EXPECT_EQ(code, 100);
    EXPECT_TRUE(Failure.Failed);
    EXPECT_EQ(Failure.Number, 100);
    EXPECT_EQ(Session.ExitInfo.Security, 0);  // ended before the level was set
}

TEST_F(LimitsTest, RecordsPastOnePerLevelAreNotRead) {
    // 65536 records of level 1, then a better one that is never reached (and
    // a short one that would be a failure if it were).
    std::string file;
    // About 5.2 million bytes, reserved at once so that the text does not keep moving as it grows.
    file.reserve(65538 * 80);
    for (int i = 0; i < 65536; ++i) file += LimitsRecord(1, 30, 100);
    Dir.Write("LIMITS.RA", file + LimitsRecord(40, 90, 500) + std::string(5, '\0'));
    EXPECT_EQ(RunDoor([] { ApplySecurityLimits(50); }), 0);
    // 30 - 5 = 25 from the level-1 records. Reaching the level-40 record would give 85 minutes and
    // 502.
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 25);
    EXPECT_EQ(Session.ExitInfo.DownloadLimit, 102);
}

TEST_F(LimitsTest, AFifoInItsPlaceIsAMissingFile) {
    std::filesystem::remove(Dir.Path() + "/LIMITS.RA");
    // Opening a FIFO to read normally waits for a writer, and none comes here, so a loader that
    // simply opened it would hang the test.
    ASSERT_EQ(mkfifo((Dir.Path() + "/LIMITS.RA").c_str(), 0644), 0);
    ApplySecurityLimits(50);
    EXPECT_EQ(Session.ExitInfo.Security, 50);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 999);  // only the level changed
}

}  // namespace
}  // namespace door::test
