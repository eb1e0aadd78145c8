// The language texts: the choice of language with its fallbacks and their
// messages, texts read from .RAL files built byte by byte, the built-in
// defaults, and damaged files that must never stop the door.
#include "door/bbsfiles/language_texts.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bbsfiles/bbs_fixtures.h"
#include "door/bbsfiles/bbs_files_state.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "support/door_test.h"

namespace door::test {
namespace {

using namespace std::string_literals;

class LanguageTest : public DoorTest {
  protected:
    void TearDown() override {
        CloseLanguageFile();
        Failure = FailureState{};
        DoorTest::TearDown();
    }
    bool RowStartsWith(int row, const std::string& text) {
        return ScreenRow(row).compare(0, text.size(), text) == 0;
    }
    bool RowEmpty(int row) { return ScreenRow(row)[0] == '\0'; }
    // Language 1 names TEST.RAL, which holds the given bytes.
    void UseRal(const std::string& ral) {
        Dir.Write("LANGUAGE.RA", LanguageRaRecord("Testish", "TEST.RAL"));
        Dir.Write("TEST.RAL", ral);
        Session.ExitInfo.Language = 1;
        LoadLanguage();
    }
};

TEST_F(LanguageTest, RequestedLanguageRecordIsUsed) {
    Dir.Write("LANGUAGE.RA", LanguageRaRecord("English", "ENG.RAL", "C:\\RA\\TXT") +
                                 LanguageRaRecord("Deutsch", "DEU.RAL", "C:\\RA\\DEU"));
    Dir.Write("ENG.RAL", RalFile({"Yes"}));
    Dir.Write("DEU.RAL", RalFile({"Ja", "Nein"}));
    Session.ExitInfo.Language = 2;
    LoadLanguage();

    EXPECT_EQ(Session.ExitInfo.Language, 2);
    EXPECT_EQ(Session.LanguageName.Str(), "Deutsch");
    EXPECT_EQ(BbsFiles.LanguageFilePath.Str(), "DEU.RAL");
    EXPECT_EQ(Session.LanguageTextPath.Str(), "C:\\RA\\DEU");
    EXPECT_EQ(BbsFiles.LanguageRecord.Name.Str(), "Deutsch");
    EXPECT_EQ(BbsFiles.LanguageTextCount, 2);
    EXPECT_TRUE(BbsFiles.LanguageFile.IsOpen());
    EXPECT_EQ(GetLanguageText(2), "Nein");
    EXPECT_TRUE(RowEmpty(1));
    EXPECT_EQ(Clock.Microseconds, 0u);
}

TEST_F(LanguageTest, LanguageZeroIsLanguageOne) {
    Dir.Write("LANGUAGE.RA", LanguageRaRecord("English", "ENG.RAL"));
    Dir.Write("ENG.RAL", RalFile({"Yes", "No", "Maybe"}));
    Session.ExitInfo.Language = 0;
    LoadLanguage();
    EXPECT_EQ(Session.ExitInfo.Language, 1);
    EXPECT_EQ(Session.LanguageName.Str(), "English");
    EXPECT_EQ(BbsFiles.LanguageTextCount, 3);
    EXPECT_TRUE(RowEmpty(1));
}

TEST_F(LanguageTest, LanguageRaFoundInRaPath) {
    std::filesystem::create_directory(Dir.Path() + "/ra");
    Dir.Write("ra/language.ra", LanguageRaRecord("English", "ENG.RAL"));
    Dir.Write("ENG.RAL", RalFile({"Yes"}));
    Session.RaPath = Dir.Path() + "/ra/";
    Session.ExitInfo.Language = 1;
    LoadLanguage();
    EXPECT_EQ(Session.LanguageName.Str(), "English");
    EXPECT_EQ(BbsFiles.LanguageTextCount, 1);
}

TEST_F(LanguageTest, MissingRecordFallsBackToLanguageOne) {
    Dir.Write("LANGUAGE.RA",
              LanguageRaRecord("English", "ENG.RAL") + LanguageRaRecord("Deutsch", "DEU.RAL"));
    Dir.Write("ENG.RAL", RalFile({"Yes"}));
    Dir.Write("DEU.RAL", RalFile({"Ja"}));
    Session.ExitInfo.Language = 3;
    LoadLanguage();

    EXPECT_TRUE(RowStartsWith(1, "Unable to use requested .RAL file. Trying language 1."));
    EXPECT_TRUE(RowEmpty(2));
    // Headless, nobody reads the warning: the door does not pause for it.
    EXPECT_EQ(Clock.Microseconds, 0u);
    EXPECT_EQ(Session.LanguageName.Str(), "English");
    EXPECT_EQ(Session.ExitInfo.Language, 3);
    EXPECT_EQ(GetLanguageText(1), "Yes");
}

TEST_F(LanguageTest, UnopenableRalFallsBackToDefaultFile) {
    // Language 1's file is missing: the door frame's default file is used.
    Dir.Write("LANGUAGE.RA", LanguageRaRecord("English", "GONE.RAL", "C:\\TXT"));
    Dir.Write("ENGLISH.RAL", RalFile({"Si", "No"}));
    Session.ExitInfo.Language = 1;
    LoadLanguage();

    EXPECT_TRUE(RowStartsWith(1, "Unable to use requested .RAL file. Trying language 1."));
    EXPECT_TRUE(RowStartsWith(2, "Unable to use language 1. Trying ENGLISH.RAL"));
    EXPECT_TRUE(RowEmpty(3));
    EXPECT_EQ(Session.ExitInfo.Language, 0);
    EXPECT_EQ(Session.LanguageName.Str(), "Default");
    EXPECT_EQ(BbsFiles.LanguageFilePath.Str(), "ENGLISH.RAL");
    EXPECT_EQ(BbsFiles.LanguageTextCount, 2);
    EXPECT_EQ(GetLanguageText(1), "Si");
    EXPECT_FALSE(Dir.Exists("KIVA.LOG"));
}

TEST_F(LanguageTest, DefaultFileNameIsTrimmed) {
    BbsFiles.DefaultLanguageFile = "  MINE.RAL  ";
    Dir.Write("MINE.RAL", RalFile({"Oui"}));
    Session.ExitInfo.Language = 1;
    LoadLanguage();
    EXPECT_TRUE(RowStartsWith(2, "Unable to use language 1. Trying   MINE.RAL  "));
    EXPECT_EQ(BbsFiles.LanguageFilePath.Str(), "MINE.RAL");
    EXPECT_EQ(GetLanguageText(1), "Oui");
}

TEST_F(LanguageTest, NoFileAtAllLeavesBuiltInTextsAndLogs) {
    Session.ExitInfo.Language = 2;
    LoadLanguage();

    const std::string warning =
        "WARNING: Unable to open any .RAL file. Some text may be suppressed!";
    EXPECT_TRUE(RowStartsWith(1, "Unable to use requested .RAL file. Trying language 1."));
    EXPECT_TRUE(RowStartsWith(2, "Unable to use language 1. Trying ENGLISH.RAL"));
    EXPECT_TRUE(RowStartsWith(3, warning));
    EXPECT_EQ(Clock.Microseconds, 0u);  // headless: no pauses
    EXPECT_EQ(Session.LanguageName.Str(), "Default");
    EXPECT_EQ(Session.ExitInfo.Language, 0);
    EXPECT_EQ(BbsFiles.LanguageTextCount, 0);
    EXPECT_FALSE(BbsFiles.LanguageFile.IsOpen());
    EXPECT_EQ(GetLanguageText(68), "YN= Continue? [Yes/no/=]");
    // The log has no name here, so it is KIVA.LOG in the current directory.
    EXPECT_EQ(Dir.Read("KIVA.LOG"), "> 22-Dec 17:30:00 RA00 " + warning + "\r\n");
}

TEST_F(LanguageTest, WarningsOffStillLogs) {
    BbsFiles.ShowLanguageWarnings = false;
    BbsFiles.DefaultLanguageFile = "";
    LoadLanguage();
    for (int row = 1; row <= 3; ++row) EXPECT_TRUE(RowEmpty(row)) << row;
    EXPECT_EQ(Clock.Microseconds, 0u);
    EXPECT_EQ(Session.LanguageName.Str(), "Default");
    EXPECT_NE(Dir.Read("KIVA.LOG").find("WARNING: Unable to open any .RAL file."),
              std::string::npos);
}

// A DOOR.SYS or DOOR32.SYS host keeps no language files: nothing is
// missing, so nothing is said, on the screen or in the log; a language file
// that is there all the same is still used.
TEST_F(LanguageTest, AHostWithoutLanguageFilesUsesTheBuiltInTextsQuietly) {
    Session.TodaysHost = true;
    Session.ExitInfo.Language = 2;
    LoadLanguage();
    for (int row = 1; row <= 3; ++row) EXPECT_TRUE(RowEmpty(row)) << row;
    EXPECT_EQ(Clock.Microseconds, 0u);
    EXPECT_EQ(Session.LanguageName.Str(), "Default");
    EXPECT_EQ(GetLanguageText(68), "YN= Continue? [Yes/no/=]");
    EXPECT_FALSE(Dir.Exists("KIVA.LOG"));

    Dir.Write("ENGLISH.RAL", RalFile({"Si", "No"}));
    LoadLanguage();
    EXPECT_TRUE(RowEmpty(1));
    EXPECT_EQ(GetLanguageText(1), "Si");
}

TEST_F(LanguageTest, TextsReadByPositionWords) {
    // The first text is longer than 255 bytes, so the later ones lie past
    // offset 255 and their position words have a high byte.
    std::string longText;
    for (int i = 0; i < 300; ++i) longText += char('a' + i % 26);
    UseRal(RalFile({"Yes", longText, "Second\0\xFF\0"s, "\0\xFF"s, "Last one \xFE"}));
    ASSERT_EQ(BbsFiles.LanguageTextCount, 5);

    EXPECT_EQ(GetLanguageText(1), "Yes");  // the gap byte after it is not part of it
    EXPECT_EQ(GetLanguageText(2), longText.substr(0, 300 % 256));
    EXPECT_EQ(GetLanguageText(3), "Second");         // padding dropped
    EXPECT_EQ(GetLanguageText(4), "");               // padding only, and no default
    EXPECT_EQ(GetLanguageText(5), "Last one \xFE");  // to the end of the file
    // Outside 1..count: the defaults, or nothing.
    EXPECT_EQ(GetLanguageText(0), "");
    EXPECT_EQ(GetLanguageText(6), "");
    EXPECT_EQ(GetLanguageText(37),
              "Sorry, but your access to this system has been suspended by the sysop.");
    EXPECT_EQ(GetLanguageText(-1), "");
}

TEST_F(LanguageTest, EmptyTextTakesItsDefault) {
    UseRal(RalFile({"", "\0\0"s, "Maybe"}));
    EXPECT_EQ(GetLanguageText(1), "Y Yes");
    EXPECT_EQ(GetLanguageText(2), "N No");
    EXPECT_EQ(GetLanguageText(3), "Maybe");
}

TEST_F(LanguageTest, CountZeroGivesDefaultsOnly) {
    UseRal(std::string("\0\0Yes indeed", 12));
    EXPECT_EQ(BbsFiles.LanguageTextCount, 0);
    EXPECT_EQ(GetLanguageText(1), "Y Yes");
    EXPECT_EQ(GetLanguageText(3), "");
}

TEST_F(LanguageTest, DamagedFilesGiveEmptyTextsAndNeverStop) {
    // The count promises 40 texts in a file of 16 bytes. Text 1 lies past the
    // end of the file; text 2 is "Hi!" at offsets 12 to 14; text 3 claims to
    // end at offset 1, before it starts; text 40's table word is missing.
    std::string ral(16, '\0');
    PutWord(ral, 0, 40);
    PutWord(ral, 2, PositionWord(5000));
    PutWord(ral, 4, PositionWord(12));
    PutWord(ral, 6, PositionWord(16));
    ral.replace(12, 3, "Hi!");
    ral[15] = '#';
    UseRal(ral);
    ASSERT_EQ(BbsFiles.LanguageTextCount, 40);

    // A failed read gives nothing, not even a text's default.
    EXPECT_EQ(GetLanguageText(1), "");
    EXPECT_EQ(GetLanguageText(2), "Hi!");
    EXPECT_EQ(GetLanguageText(3), "");
    EXPECT_EQ(GetLanguageText(7), "");
    EXPECT_EQ(GetLanguageText(40), "");
    // Beyond the count the defaults serve, and later reads still work.
    EXPECT_EQ(GetLanguageText(68), "YN= Continue? [Yes/no/=]");
    EXPECT_EQ(GetLanguageText(2), "Hi!");
}

TEST_F(LanguageTest, NextBeforeStartWrapsToLongReadThatFails) {
    // Text 1 claims to end before it starts: its length is taken modulo 256
    // (255 here), more than the file holds, so the text is empty.
    std::string ral(40, 'q');
    PutWord(ral, 0, 2);
    PutWord(ral, 2, PositionWord(20));
    PutWord(ral, 4, PositionWord(20));
    UseRal(ral);
    EXPECT_EQ(GetLanguageText(1), "");
    EXPECT_EQ(GetLanguageText(2), std::string(20, 'q'));
}

TEST_F(LanguageTest, RalTooShortForItsCountGivesTheBuiltInTexts) {
    Dir.Write("LANGUAGE.RA", LanguageRaRecord("English", "TEST.RAL"));
    Dir.Write("TEST.RAL", "\x01");
    Session.ExitInfo.Language = 1;
    EXPECT_EQ(RunDoor([] { LoadLanguage(); }), 0);
    EXPECT_FALSE(Failure.Failed);
    EXPECT_EQ(BbsFiles.LanguageTextCount, 0);
    EXPECT_FALSE(BbsFiles.LanguageFile.IsOpen());
    EXPECT_EQ(GetLanguageText(68), "YN= Continue? [Yes/no/=]");
}

TEST_F(LanguageTest, ShortLanguageRaHoldsFewerRecords) {
    // One and a half records: record 2 does not exist.
    std::string two = LanguageRaRecord("English", "ENG.RAL") + LanguageRaRecord("Other", "O.RAL");
    Dir.Write("LANGUAGE.RA", two.substr(0, 466 + 233));
    Dir.Write("ENG.RAL", RalFile({"Yes"}));
    Dir.Write("O.RAL", RalFile({"Oh"}));
    Session.ExitInfo.Language = 2;
    LoadLanguage();
    EXPECT_TRUE(RowStartsWith(1, "Unable to use requested .RAL file. Trying language 1."));
    EXPECT_EQ(Session.LanguageName.Str(), "English");
}

TEST_F(LanguageTest, GarbageLanguageRecordFallsBack) {
    // Every length byte says 255: the texts stay inside their fields, the
    // path names no file, and the door falls back to its default file.
    Dir.Write("LANGUAGE.RA", std::string(466, '\xFF'));
    Dir.Write("ENGLISH.RAL", RalFile({"Yes"}));
    Session.ExitInfo.Language = 1;
    LoadLanguage();
    EXPECT_TRUE(RowStartsWith(2, "Unable to use language 1. Trying ENGLISH.RAL"));
    EXPECT_EQ(Session.LanguageName.Str(), "Default");
    EXPECT_EQ(Session.LanguageTextPath.Str(), std::string(60, '\xFF'));
    EXPECT_EQ(GetLanguageText(1), "Yes");
}

// The file is read once, as far as its texts can reach: the position words
// of a large count lie past 64 KiB, and a text can start at the largest
// offset a position word gives and run 255 bytes on.
TEST_F(LanguageTest, TextsAtTheFarEndsOfALargeFile) {
    const size_t farStart = 255 * 255 + 255 + 1;  // position word 0xFFFF
    std::string ral(2 * 40000 + 10, 'z');
    PutWord(ral, 0, 40000);
    PutWord(ral, 2 * 39999, PositionWord(10));  // text 39999: offsets 10 and 11
    PutWord(ral, 2 * 40000, PositionWord(13));
    ral.replace(10, 3, "Hi#");
    // Text 3 starts where text 4 does: its length wraps to 255.
    PutWord(ral, 2 * 3, 0xFFFF);
    PutWord(ral, 2 * 4, 0xFFFF);
    ral.replace(farStart, 255, std::string(254, 'f') + "!");
    UseRal(ral);
    ASSERT_EQ(BbsFiles.LanguageTextCount, 40000);
    EXPECT_EQ(GetLanguageText(39999), "Hi");
    EXPECT_EQ(GetLanguageText(3), std::string(254, 'f') + "!");
    // The same file cut just before text 3's last byte: both reads fail.
    ral.resize(farStart + 254);
    CloseLanguageFile();
    UseRal(ral);
    EXPECT_EQ(GetLanguageText(3), "");
    EXPECT_EQ(GetLanguageText(39999), "");
}

TEST_F(LanguageTest, CloseLeavesDefaultsOnly) {
    UseRal(RalFile({"Yes please"}));
    EXPECT_EQ(GetLanguageText(1), "Yes please");
    CloseLanguageFile();
    EXPECT_EQ(BbsFiles.LanguageTextCount, 0);
    EXPECT_FALSE(BbsFiles.LanguageFile.IsOpen());
    EXPECT_EQ(GetLanguageText(1), "Y Yes");
    CloseLanguageFile();  // a second close is harmless
}

// The built-in texts, word for word.
struct DefaultCase {
    int Number;
    std::string Text;
};

TEST_F(LanguageTest, BuiltInDefaults) {
    const std::string header = "Name" + std::string(25, ' ') + "Line" + std::string(3, ' ') +
                               "BaudRate" + std::string(3, ' ') + "Status" + std::string(5, ' ') +
                               "Location";
    const DefaultCase cases[] = {
        {1, "Y Yes"},
        {2, "N No"},
        {40, "minutes"},
        {64, "Sorry, daily time limit exceeded -- call back tomorrow."},
        {65, "WARNING -- Time remaining:"},
        {66, "* User Inactivity Timeout, Disconnecting *"},
        {67, "You are about to be disconnected for inactivity!"},
        {69, "Sysop breaking in for a chat:"},
        {71, "Sysop chat mode ended"},
        {98, "Choose a user (enter the line number): "},
        {99, "Sorry, there isn't anyone on that line"},
        {100, "doesn't wish to be disturbed."},
        {117, "ON "},
        {118, "OFF"},
        {169, header},
        {175, "Quest'naire"},
        {251, "Sunday"},
        {254, "Wednesday"},
        {257, "Saturday"},
        {258, "Press (Enter) to continue:"},
        {384, "Jan"},
        {388, "May"},
        {395, "Dec"},
        {477, "DD-MM-YY"},
        {480, "DD-Mmm-YY"},
        {489, "Nobody"},
        {3, ""},
        {70, ""},
        {383, ""},
        {396, ""},
        {651, ""},
        {653, ""},
    };
    ASSERT_EQ(header.size(), 66u);
    for (const auto& c : cases) EXPECT_EQ(GetLanguageText(c.Number), c.Text) << c.Number;

    int count = 0;
    for (int n = -1; n <= 2000; ++n) count += GetLanguageText(n).empty() ? 0 : 1;
    EXPECT_EQ(count, 53);
}

}  // namespace
}  // namespace door::test
