// The caller's answers: the line input with its length and its two rubout
// rules, typed on either keyboard and shown on both screens, and the
// yes-or-no question with the keys of the caller's language.
#include "door/output/line_input.h"

#include <string>
#include <vector>

#include "bbsfiles/bbs_fixtures.h"
#include "door/bbsfiles/language_texts.h"
#include "door/core/session_record.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "output/output_fixture.h"

namespace door::test {
namespace {

// Checks how typed keys become an answer. The input tests queue keys as the caller with
// SendFromCaller or as the sysop with ConPushTestKeys, then call DoorInputLine, DoorReadLine or
// DoorAskYesNo, and compare the result with the echo the caller received or with the local screen.
// UseMorePrompt writes and loads a language file, from which the yes-or-no keys are taken. Keys
// must be queued before the call that reads them.
class LineInput : public OutputTest {
  protected:
    void SetUp() override {
        OutputTest::SetUp();
        Start(Terminal::Ansi);
    }
    void TearDown() override {
        CloseLanguageFile();
        OutputTest::TearDown();
    }
    // Language 1's text 68 (the more prompt) is the given text.
    void UseMorePrompt(const std::string& prompt) {
        std::vector<std::string> texts(68, "x");
        // Texts count from 1, so text 68 is the last element, index 67.
        texts[67] = prompt;
        Dir.Write("LANGUAGE.RA", LanguageRaRecord("Testish", "TEST.RAL"));
        Dir.Write("TEST.RAL", RalFile(texts));
        Session.ExitInfo.Language = 1;
        LoadLanguage();
    }
};

// The caller types each line; NUL and a code is a PC key sent as it is.
TEST_F(LineInput, TheLengthAndTheRuboutsOfEitherRule) {
    // The lengths 6 and 7 are given because a NUL would otherwise end the literal. In the fifth
    // case NUL and the first CR are one extended key, so only the second CR ends the line.
    struct Case {
        const char* Name;
        std::string Keys;
        size_t Length;
        Rubout Rule;
        std::string Line, Echo;
    } cases[] = {
        {"held to the length", "abcd\r", 2, Rubout::Backspace, "ab", "ab\r\n"},
        {"room again after BS", "abc\bd\r", 3, Rubout::Backspace, "abd", "abc\b \bd\r\n"},
        {"Del passed over by the device's rule", std::string("ab\0Sc\r", 6), 255, Rubout::Backspace,
         "abc", "abc\r\n"},
        {"Del rubs out by the API's rule", std::string("ab\0Sc\r", 6), 255, Rubout::BackspaceAndDel,
         "ac", "ab\b \bc\r\n"},
        {"other extended keys passed over by both", std::string("a\0Hb\0\r\r", 7), 255,
         Rubout::BackspaceAndDel, "ab", "ab\r\n"},
        {"never past the capacity", std::string(260, 'z') + "\r", 1000, Rubout::Backspace,
         std::string(255, 'z'), std::string(255, 'z') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SendFromCaller(c.Keys);
        EXPECT_EQ(DoorInputLine(c.Length, c.Rule), c.Line);
        EXPECT_EQ(ReadCaller(), c.Echo);
    }
}

TEST_F(LineInput, BothScreensShowTheTyping) {
    SendFromCaller("hi`!\r");
    EXPECT_EQ(DoorInputLine(10, Rubout::BackspaceAndDel), "hi`!");
    EXPECT_EQ(ReadCaller(), "hi`!\r\n");
    EXPECT_EQ(ScreenRow(1).substr(0, 5), "hi`! ");
    EXPECT_EQ(CursorRow(), 2);
    // The sysop's keys go first, and the caller sees them typed too.
    SendFromCaller("late\r");
    ConPushTestKeys("sysop\r");
    EXPECT_EQ(DoorInputLine(10, Rubout::BackspaceAndDel), "sysop");
    EXPECT_EQ(ReadCaller(), "sysop\r\n");
    EXPECT_EQ(ScreenRow(2).substr(0, 6), "sysop ");
}

TEST_F(LineInput, TheDevicesLineKeepsItsRule) {
    // Del is passed over and only BS rubs out the b; if both did, the line would be "c".
    ConPushTestKeys(std::string("ab\0S\bc\r", 7));
    EXPECT_EQ(DoorReadLine(), "ac");
}

TEST_F(LineInput, YesAndNoAreTheLanguagesMorePromptKeys) {
    struct Case {
        const char* Prompt;
        char Yes, No;
    } cases[] = {
        {"JN= Weiter? [Ja/nein/=]", 'J', 'N'},
        {"on= Continuer? [Oui/non/=]", 'O', 'N'},
        {"YY= the same letter twice", 'Y', 'N'},
        {"`N= a backquote", 'Y', 'N'},
        {" N= a blank", 'Y', 'N'},
        {"J", 'Y', 'N'},
    };
    // The first two characters of the prompt become the keys, in capitals: "on=" gives O and N.
    // Equal letters, a backquote, a blank or a prompt of one character give Y and N.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Prompt);
        UseMorePrompt(c.Prompt);
        AnswerKeys keys = YesNoKeys();
        EXPECT_EQ(keys.Yes, c.Yes);
        EXPECT_EQ(keys.No, c.No);
        CloseLanguageFile();
    }
}

TEST_F(LineInput, AQuestionInTheCallersLanguage) {
    UseMorePrompt("JN= Weiter? [Ja/nein/=]");
    // The keys are J and N here, so y is passed over without an echo and the small j counts as J.
    SendFromCaller("yj");
    EXPECT_TRUE(DoorAskYesNo("Nochmal?", false));
    EXPECT_EQ(ReadCaller(), "Nochmal? [j/N] J\r\n");
    // Enter takes the default, which the prompt shows as the capital letter.
    ConPushTestKeys("\r");
    EXPECT_TRUE(DoorAskYesNo("Weiter?", true));
    EXPECT_EQ(ReadCaller(), "Weiter? [J/n] J\r\n");
}

TEST_F(LineInput, TheSysopMayAnswerForTheCaller) {
    // NUL and H are one extended key, passed over, so n answers against the default.
    ConPushTestKeys(std::string("\0Hn", 3));
    EXPECT_FALSE(DoorAskYesNo("Sure?", true));
    EXPECT_EQ(ReadCaller(), "Sure? [Y/n] N\r\n");
    EXPECT_EQ(ScreenRow(1).substr(0, 14), "Sure? [Y/n] N ");
}

}  // namespace
}  // namespace door::test
