// kiva/settings.h: a door's INI settings file, its values by section and
// key, numbers and flags with their fallbacks, and what a bad file gives.
#include <gtest/gtest.h>

#include <string>

#include "api_fixture.h"
#include "kiva/kiva.h"

namespace kiva_test {
namespace {

// Reads one INI text through kiva::Settings and checks lookups, conversions and fallbacks. Each
// test writes the file, calls Read, which returns 0 on success, and then queries the same object.
// A later Read replaces what the object held, even when it fails.
class SettingsApi : public DoorRun {};

// The greeting stands before any section header and is found under the empty section name. The
// line without a separator is the eleventh, which BadLine must report, so adding lines above it
// changes that test.
const char* const GuessIni =
    "; the guessing game\r\n"
    "greeting = Welcome!\r\n"
    "[Game]\r\n"
    "Highest = 100\r\n"
    "lowest=-5\r\n"
    "scores: C:\\DOORS\\SCORES.DAT\r\n"
    "hints = Yes\r\n"
    "sound = off\r\n"
    "big = 99999999999999999999\r\n"
    "half = 12abc\r\n"
    "this line is no setting\r\n"
    "# another comment\r\n"
    "[colours]\r\n"
    "title = 14\r\n";

TEST_F(SettingsApi, ValuesBySectionAndKeyWithoutRegardToCase) {
    WriteFile("GUESS.INI", GuessIni);
    kiva::Settings settings;
    ASSERT_EQ(settings.Read("guess.ini"), 0);
    EXPECT_EQ(settings.Text("", "greeting"), "Welcome!");
    // The key ends at the first colon, and the colon after the drive letter stays in the value.
    EXPECT_EQ(settings.Text("game", "SCORES"), "C:\\DOORS\\SCORES.DAT");
    EXPECT_EQ(settings.Text("game", "missing", "none"), "none");
    EXPECT_TRUE(settings.Has("GAME", "hints"));
    EXPECT_FALSE(settings.Has("colours", "hints"));
    EXPECT_EQ(settings.BadLine(), 11);
    EXPECT_EQ(settings.Number("colours", "title", 7), 14);  // read past the bad line
}

TEST_F(SettingsApi, NumbersAndFlagsFallBackWhenTheValueIsNone) {
    WriteFile("GUESS.INI", GuessIni);
    kiva::Settings settings;
    ASSERT_EQ(settings.Read("GUESS.INI"), 0);
    EXPECT_EQ(settings.Number("game", "highest", 0), 100);
    EXPECT_EQ(settings.Number("game", "lowest", 0), -5);
    // Twenty digits overflow the number, which gives the fallback, not a cut-off value.
    EXPECT_EQ(settings.Number("game", "big", 1), 1);
    EXPECT_EQ(settings.Number("game", "half", 2), 2);
    EXPECT_EQ(settings.Number("game", "scores", 3), 3);
    EXPECT_EQ(settings.Number("game", "missing", 4), 4);
    EXPECT_TRUE(settings.Flag("game", "hints", false));
    // The fallback is the opposite of the expected answer, so a pass proves that the value was
    // read.
    EXPECT_FALSE(settings.Flag("game", "sound", true));
    EXPECT_TRUE(settings.Flag("game", "highest", true));  // 100 is no flag
    EXPECT_FALSE(settings.Flag("game", "missing", false));
}

TEST_F(SettingsApi, AMissingFileSaysSoAndForgetsTheLastOne) {
    WriteFile("GUESS.INI", GuessIni);
    kiva::Settings settings;
    ASSERT_EQ(settings.Read("GUESS.INI"), 0);
    EXPECT_EQ(settings.Read("OTHER.INI"), kiva::ErrFileNotFound);
    EXPECT_FALSE(settings.Has("game", "highest"));
    EXPECT_EQ(settings.BadLine(), 0);
}

}  // namespace
}  // namespace kiva_test
