// The control-code expander through the real output pass: backquote codes
// and their aborts, colours and cursor moves on both screens, repeats, the
// single control characters, the ^K and ^F tables for a rich caller record
// with language texts from a .RAL file, the message base's two files built
// byte by byte, codes split over write calls, centring with real codes, and
// the literal and typed writes.
#include "door/output/control_codes.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bbsfiles/bbs_fixtures.h"
#include "door/bbsfiles/language_texts.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/line_state.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/output/output_state.h"
#include "door/output/remote_encoding.h"
#include "door/platform/dos_files.h"
#include "door/platform/ticks.h"
#include "output/output_fixture.h"
#include "support/ansi_render.h"

namespace door::test {
namespace {

using namespace std::string_literals;

// Language text n of the test's .RAL file is "T" followed by n.
std::string T(int n) {
    return "T" + std::to_string(n);
}

class CodesTest : public OutputTest {
  protected:
    void TearDown() override {
        CloseLanguageFile();
        Failure = FailureState{};
        unsetenv("KivaDrives");
        OutputTest::TearDown();
    }

    // A fresh session and caller with the given terminal.
    void Restart(Terminal terminal) {
        if (CallerFd >= 0) {
            FossilClose();
            close(CallerFd);
            CallerFd = -1;
        }
        ResetSession();
        Start(terminal);
    }

    // Language 1 with texts "T1" to "T700".
    void LoadNumberedTexts() {
        std::vector<std::string> texts;
        for (int n = 1; n <= 700; ++n) texts.push_back(T(n));
        Dir.Write("LANGUAGE.RA", LanguageRaRecord("Testish", "TEST.RAL"));
        Dir.Write("TEST.RAL", RalFile(texts));
        Session.ExitInfo.Language = 1;
        LoadLanguage();
    }

    static void RichCaller() {
        ExitInfoImage& e = Session.ExitInfo;
        e.Baud = 2400;
        e.TotalCalls = 123456;
        e.LastCaller = "Grace Hopper";
        e.UserName = "Ada Lovelace";
        e.Location = "London";
        e.Address1 = "12 St James's Square";
        e.Address2 = "Westminster";
        e.Address3 = "SW1";
        e.Handle = "Countess";
        e.Comment = "Analyst";
        e.DataPhone = "555-0100";
        e.VoicePhone = "555-0199";
        e.LastTime = "09:15";
        e.LastDate = "11-05-26";
        e.Attribute = 0xCA;   // bits 1, 3, 6 and 7
        e.Attribute2 = 0x05;  // bits 0 and 2
        e.Flags[0] = 0x01;
        e.Flags[1] = 0x80;
        e.Flags[2] = 0xFF;
        e.Flags[3] = 0x00;
        e.Credit = 1234;
        e.MsgsPosted = 42;
        e.Security = 100;
        e.LastRead = 700;
        e.TimesCalled = 77;
        e.Uploads = 4;
        e.Downloads = 10;
        e.UploadsK = 300;
        e.DownloadsK = 999;
        e.Elapsed = 12;
        e.ScreenLength = 24;
        e.FirstDate = "01-02-25";
        e.BirthDate = "12-10-15";
        e.SubDate = "06-30-27";
        e.DateFormat = 2;  // MM-DD-YY
        e.MsgArea = 3;
        e.FileArea = 9;
        e.Sex = 1;
        e.EventStartTime = "04:00";
        e.NumberPages = 2;
        e.DownloadLimit = 500;
        e.TimeLimit = 60;
        Session.Node = 3;
    }

    // One write call at the top left of a clear screen: what the caller got,
    // and the local row shows the same text.
    std::string Shown(const std::string& text) {
        ConClrScr();
        DoorWrite(text);
        std::string got = ReadCaller();
        EXPECT_EQ(ScreenRow(1).substr(0, got.size()), got) << "local screen";
        return got;
    }

    // The column and row of the '*' on the caller's rendered screen.
    static std::pair<int, int> RenderedStar(const std::string& bytes) {
        std::vector<std::string> rows = RenderAnsi(bytes);
        for (size_t r = 0; r < rows.size(); ++r) {
            size_t c = rows[r].find('*');
            if (c != std::string::npos) return {int(c) + 1, int(r) + 1};
        }
        return {0, 0};
    }
};

// -- Backquote codes that break the rules are shown as typed --

struct ShownCase {
    const char* text;
    const char* shown;
};

TEST_F(CodesTest, BrokenBackquoteCodesAreShownAsTyped) {
    Start(Terminal::Ansi);
    const ShownCase cases[] = {
        {"``", "`"},          {"a``b", "a`b"},
        {"`q", "`q"},         {"`e", "`e"},  // E is no code letter, nor a parameter
        {"`5", "`5"},                        // a digit where the letter belongs
        {"`:", "`:"},         {"`a7 ", "`a7 "},
        {"`a7`", "`a7`"},  // a backquote inside a code ends it
        {"`ab", "`ab"},    // a letter among the parameters
        {"`g1,1x", "`g1,1x"}, {"`x00000003 ", "`x00000003 "},
        {"``q", "`q"},
    };
    for (const ShownCase& c : cases) {
        EXPECT_EQ(Shown(c.text), c.shown) << c.text;
        EXPECT_TRUE(Output.PendingCode.Empty()) << c.text;
    }
}

TEST_F(CodesTest, CompleteCodesShowNothing) {
    Start(Terminal::Plain);
    for (const char* text : {"`c:", "`C:", "`h:`l:", "`f3:", "`a9:", "`B2:"}) {
        EXPECT_EQ(Shown(std::string("[") + text + "]"), "[]") << text;
    }
}

TEST_F(CodesTest, CodeKeepsItsFirstTenCharactersAndTheColonStillCompletes) {
    Start(Terminal::Ansi);
    // "`x00000003" is ten characters: the 4 is dropped, and so is the letter
    // that the code would not take there.
    for (const char* text : {"`x000000034:*", "`x00000003a:*", "`X00000003,,9:*"}) {
        ConClrScr();
        DoorWrite(text);
        EXPECT_EQ(CursorColumn(), 4) << text;
        EXPECT_EQ(ScreenRow(1).substr(0, 3), "  *") << text;
    }
}

// -- Colours --

struct ColourCase {
    const char* name;
    Terminal terminal;
    const char* text;
    uint8_t attr;      // LocalAttr after the code
    const char* sent;  // the caller's bytes
};
class Colours : public CodesTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(Colours, SetBothSidesAsTheTerminalAllows) {
    const ColourCase& c = GetParam();
    Start(c.terminal);
    DoorWrite(c.text);
    EXPECT_EQ(Session.LocalAttr, c.attr);
    EXPECT_EQ(ReadCaller(), c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Colours,
    ::testing::Values(
        ColourCase{"ForegroundAnsi", Terminal::Ansi, "`f14:", 0x0E, "\x1B[1;33m"},
        ColourCase{"ForegroundUpperCase", Terminal::Ansi, "`F14:", 0x0E, "\x1B[1;33m"},
        ColourCase{"ForegroundAvatar", Terminal::Avatar, "`f14:", 0x0E, "\x16\x01\x0E"},
        // A plain caller's local colour changes; nothing is sent.
        ColourCase{"ForegroundPlain", Terminal::Plain, "`f14:", 0x0E, ""},
        ColourCase{"AttributeAnsi", Terminal::Ansi, "`a31:", 0x1F, "\x1B[1;44m"},
        ColourCase{"AttributePlain", Terminal::Plain, "`a31:", 0x07, ""},
        ColourCase{"AttributeIsAByte", Terminal::Ansi, "`a287:", 0x1F, "\x1B[1;44m"},
        ColourCase{"AttributeNotANumber", Terminal::Ansi, "`a-:", 0x00, "\x1B[30m"},
        ColourCase{"Background", Terminal::Ansi, "`b1:", 0x17, "\x1B[44m"},
        ColourCase{"HighAndLow", Terminal::Ansi, "`h:`l:", 0x07, "\x1B[1m\x1B[0m"},
        // ^K [ and two hex digits; other characters count as 0.
        ColourCase{"HexAttribute", Terminal::Ansi, "\x0B[1F", 0x1F, "\x1B[1;44m"},
        ColourCase{"HexLowerCase", Terminal::Ansi, "\x0B[1f", 0x1F, "\x1B[1;44m"},
        ColourCase{"HexNotDigits", Terminal::Ansi, "\x0B[zz", 0x00, "\x1B[30m"}),
    [](const auto& test) { return std::string(test.param.name); });

// -- Cursor moves, absolute and relative, at the screen's edges --

struct MoveCase {
    const char* text;
    int fromColumn, fromRow;
    int column, row;
};

TEST_F(CodesTest, CursorMovesOnBothScreens) {
    const MoveCase cases[] = {
        {"`x20:", 10, 5, 20, 5},      {"`x-5:", 3, 5, 1, 5},
        {"`x+5:", 78, 5, 80, 5},      {"`x:", 10, 5, 1, 5},
        {"`x300:", 10, 5, 44, 5},     {"`y+2:", 10, 5, 10, 7},
        {"`y-9:", 10, 5, 10, 1},      {"`y30:", 10, 5, 10, 25},
        {"`g+2,-1:", 10, 5, 12, 4},   {"`G1,1:", 10, 5, 1, 1},
        {"`g5:", 10, 5, 5, 1},  // no comma: the row is 0, so row 1
        {"`g,7:", 10, 5, 1, 7},       {"`g-20,+30:", 10, 5, 1, 25},
        {"`g40,12,3:", 10, 5, 40, 1},  // the second part "12,3" is no number
    };
    for (const MoveCase& c : cases) {
        Restart(Terminal::Ansi);
        DoorGotoXY(c.fromColumn, c.fromRow);
        DoorWrite(std::string(c.text) + "*");
        EXPECT_EQ(ScreenRow(c.row)[c.column - 1], '*') << c.text;
        auto [column, row] = RenderedStar(ReadCaller());
        EXPECT_EQ(column, c.column) << c.text;
        EXPECT_EQ(row, c.row) << c.text;
    }
}

TEST_F(CodesTest, RowsStopAboveTheStatusLine) {
    Start(Terminal::Ansi, true);
    DoorWrite("`y+40:");
    EXPECT_EQ(CursorRow(), 23);
    DoorWrite("`g99,99:");
    EXPECT_EQ(CursorColumn(), 80);
    EXPECT_EQ(CursorRow(), 23);
}

// -- Repeats --

TEST_F(CodesTest, RepeatsForEveryTerminal) {
    Start(Terminal::Ansi);
    EXPECT_EQ(Shown("`d196,5:"), std::string(5, '\xC4'));
    EXPECT_EQ(Shown("`D65,3:."), "AAA.");
    EXPECT_EQ(Shown("`d196:."), ".");  // no comma: no count
    EXPECT_EQ(Shown("`d65,258:."), "AA.");
    // A repeated character is never a code of its own.
    EXPECT_EQ(Shown("`d96,3:`d11,2:x"), "```\x0B\x0Bx");
    EXPECT_EQ(Shown("x"), "x");
}

TEST_F(CodesTest, RepeatForAnAvatarCallerIsOneCommand) {
    Start(Terminal::Avatar);
    DoorWrite("`d196,5:");
    EXPECT_EQ(ReadCaller(), "\x19\xC4\x05");
    EXPECT_EQ(ScreenRow(1).substr(0, 6), std::string(5, '\xC4') + " ");
}

// -- Single control characters --

TEST_F(CodesTest, BellGoesToTheCallerOnly) {
    Start(Terminal::Ansi);
    DoorWrite("a\x07z");
    EXPECT_EQ(ReadCaller(), "a\x07z");
    EXPECT_EQ(ScreenRow(1).substr(0, 3), "az ");
}

TEST_F(CodesTest, CtrlZIsDropped) {
    Start(Terminal::Ansi);
    EXPECT_EQ(Shown("a\x1A\x1Az"), "az");
}

TEST_F(CodesTest, CtrlAWaitsForEnterAndIgnoresOtherKeys) {
    Start(Terminal::Ansi);
    SendFromCaller("xy\rq");
    DoorWrite(
        "1\x01"
        "2");
    EXPECT_EQ(ReadCaller(), "12");
    // x and y were read and ignored, the Enter ended the wait, q waits.
    for (int poll = 0; poll < 3 && !KeyAvailable(); ++poll) {
    }
    EXPECT_EQ(Session.RemoteKeyBuffer.Str(), "q");
}

std::string SeenDuringPause;
void RecordScreenDuringPause() {
    SeenDuringPause =
        std::string(reinterpret_cast<const char*>(ScreenCell(1, 1)), 1) + char(*ScreenCell(2, 1));
}

TEST_F(CodesTest, CtrlWPausesASecondWhileTheSessionIsServed) {
    Start(Terminal::Ansi);
    // A sysop's hot key pressed before the pause is served inside it: the
    // text before the pause is out, the text after it not yet.
    Session.HotKeyTable[35] = RecordScreenDuringPause;
    Session.HotKeysArmed = true;
    ConPushTestKeys(std::string("\0#", 2));
    SeenDuringPause.clear();
    uint32_t before = BiosTicks();
    DoorWrite(
        "a\x17"
        "b");
    EXPECT_GE(BiosTicks() - before, 18u);
    EXPECT_LE(BiosTicks() - before, 20u);
    EXPECT_EQ(ReadCaller(), "ab");
    EXPECT_EQ(SeenDuringPause, "a ");
    EXPECT_EQ(ScreenRow(1).substr(0, 2), "ab");
}

TEST_F(CodesTest, CtrlKXHangsUpARemoteCaller) {
    Start(Terminal::Ansi);
    Session.ConfigRa.LogFileName = "TEST.LOG";
    bool pastEnd = false;
    int code = RunDoorEndingEarly([&] {
        DoorWrite("bye\x0Bx");
        pastEnd = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(pastEnd);
    EXPECT_NE(Dir.Read("TEST.LOG").find("Carrier lost."), std::string::npos);
}

TEST_F(CodesTest, CtrlKXLeavesALocalSessionAlone) {
    Start(Terminal::Ansi);
    Session.LocalMode = true;
    DoorWrite("\x0BXstill here");
    EXPECT_EQ(ScreenRow(1).substr(0, 10), "still here");
    EXPECT_FALSE(Line.LineCarrierLost);
}

TEST_F(CodesTest, CtrlKBackslashClearsToTheEndOfTheLine) {
    Start(Terminal::Ansi);
    Fill(1, std::string(80, '#'));
    DoorWrite("ab\x0B\\");
    EXPECT_EQ(ScreenRow(1), "ab" + std::string(78, ' '));
    EXPECT_EQ(ReadCaller(), "ab\x1B[K");
}

// -- The ^K and ^F tables --

struct FieldCase {
    std::string code;
    std::string shown;
};

TEST_F(CodesTest, SystemInformationCodes) {
    RichCaller();
    Start(Terminal::Ansi);
    LoadNumberedTexts();
    const FieldCase cases[] = {
        {"\x0B"
         "1",
         "3"},
        {"\x0B"
         "2",
         "9"},
        {"\x0B"
         "A",
         "123456"},
        {"\x0B"
         "a",
         "123456"},
        {"\x0B"
         "B",
         "Grace Hopper"},
        {"\x0B"
         "F",
         "2"},
        {"\x0B"
         "G",
         T(253)},  // Tuesday
        {"\x0B"
         "I",
         "17:30"},
        {"\x0B"
         "J",
         "12-22-26 "},
        {"\x0B"
         "M",
         "12"},
        {"\x0B"
         "N",
         "00"},
        {"\x0B"
         "O",
         "60"},
        {"\x0B"
         "P",
         "00"},
        {"\x0B"
         "R",
         "2400"},
        {"\x0B"
         "S",
         T(253).substr(0, 3)},
        {"\x0B"
         "V",
         "04:00"},
        {"\x0B"
         "W",
         "3"},
        {"\x0B"
         "Z",
         ""},
        {"\x0B"
         "]117",
         T(117)},
        {"\x0B"
         "]abc",
         ""},  // not a number: text 0, which there is not
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(Shown("[" + c.code + "]"), "[" + c.shown + "]") << c.code;
    // The number may come in pieces.
    EXPECT_EQ(Shown("\x0B"
                    "]7"),
              "");
    EXPECT_EQ(Shown("00"), T(700));
}

TEST_F(CodesTest, WeekdayNamesRunFromSundayToSaturday) {
    Start(Terminal::Ansi);
    LoadNumberedTexts();
    for (int weekday = 0; weekday <= 6; ++weekday) {
        Now.Weekday = weekday;
        EXPECT_EQ(Shown("\x0BG"), T(251 + weekday));
    }
    // And so for the built-in texts.
    CloseLanguageFile();
    Now.Weekday = 0;
    EXPECT_EQ(Shown("\x0BG \x0Bs"), "Sunday Sun");
    Now.Weekday = 6;
    EXPECT_EQ(Shown("\x0BG"), "Saturday");
}

TEST_F(CodesTest, CallerRecordCodes) {
    RichCaller();
    Start(Terminal::Ansi);
    LoadNumberedTexts();
    const FieldCase cases[] = {
        {"A", "Ada Lovelace"},
        {"a", "Ada Lovelace"},
        {"B", "London"},
        {"D", "555-0100"},
        {"E", "555-0199"},
        {"F", "11-05-26 "},
        {"G", "09:15"},
        {"H", "X-------"},
        {"I", "-------X"},
        {"J", "XXXXXXXX"},
        {"K", "--------"},
        {"L", "1234"},
        {"M", "42"},
        {"N", "700"},
        {"O", "100"},
        {"P", "77"},
        {"Q", "4"},
        {"R", "300"},
        {"S", "10"},
        {"T", "999"},
        {"U", "12"},
        {"V", "24"},
        {"W", "Ada"},
        {"w", "Ada"},
        {"X", T(117)},
        {"Y", T(118)},
        {"Z", T(117)},
        {"0", T(117)},
        {"1", T(117)},
        {"2", T(117)},
        {"3", "Countess"},
        {"4", "01-02-25 "},
        {"5", "12-10-15 "},
        {"6", "06-30-27 "},
        {"8", T(118)},
        {";", T(117)},
        {"<", T(478)},
        {"=", T(118)},
        {">", T(489)},
        {"?", "2"},
        {"@", "3"},
        {"[", "500"},
        {"\\", "Testish"},
        {"]", "Analyst"},
        {"$", "12 St James's Square"},
        {"%", "Westminster"},
        {"&", "SW1"},
        {"'", T(652)},
        {"7", ""},
        {"C", ""},
        {"^", ""},
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(Shown("[\x06" + c.code + "]"), "[" + c.shown + "]") << c.code;
}

// Each yes/no letter reads its own bit: with one bit set at a time only its
// letter says yes (the rich caller sets several at once, where two letters
// swapped would still read alike).
TEST_F(CodesTest, EachYesNoLetterReadsItsOwnBit) {
    Start(Terminal::Ansi);
    LoadNumberedTexts();
    struct {
        char Letter;
        bool InAttribute2;
        int Bit;
    } const bits[] = {{'X', false, 3}, {'Y', false, 2}, {'Z', false, 1}, {'0', false, 6},
                      {'1', false, 7}, {'2', true, 0},  {'8', true, 1},  {';', true, 2}};
    for (const auto& set : bits) {
        Session.ExitInfo.Attribute = set.InAttribute2 ? 0 : uint8_t(1 << set.Bit);
        Session.ExitInfo.Attribute2 = set.InAttribute2 ? uint8_t(1 << set.Bit) : 0;
        for (const auto& read : bits)
            EXPECT_EQ(Shown(std::string("\x06") + read.Letter), T(&read == &set ? 117 : 118))
                << set.Letter << " set, " << read.Letter << " read";
    }
}

TEST_F(CodesTest, CallerRecordEdgeCases) {
    Start(Terminal::Ansi);
    LoadNumberedTexts();
    ExitInfoImage& e = Session.ExitInfo;
    struct {
        std::function<void()> set;
        std::string code;
        std::string shown;
    } cases[] = {
        {[&] { e.UserName = "Cher"; }, "W", "Cher"},
        {[&] { e.Sex = 0; }, "'", T(651)},
        {[&] { e.Sex = 2; }, "'", T(653)},
        {[&] { e.Sex = 5; }, "'", ""},
        {[&] { e.ForwardTo = "Bob"; }, "=", T(117)},
        {[&] { e.ForwardTo = "Bob"; }, ">", "Bob"},
        {[&] { e.Elapsed = -5; }, "U", "0"},
        {[&] { e.DateFormat = 1; }, "<", T(477)},
        {[&] { e.DateFormat = 1; }, "4", "02-01-25 "},
        {[&] { e.FirstDate = "12-31-25"; }, "4", "31-12-25 "},
        // A damaged count of -1 uploads gives 0, and a huge one no overflow.
        {[&] {
             e.Downloads = 10;
             e.Uploads = -1;
         },
         "?", "0"},
        {[&] {
             e.DownloadsK = 10;
             e.UploadsK = INT32_MAX;
         },
         "@", "0"},
        {[&] {
             e.Downloads = 10;
             e.Uploads = 0;
         },
         "?", "10"},
    };
    for (auto& c : cases) {
        RichCaller();
        e.DateFormat = 1;
        c.set();
        EXPECT_EQ(Shown("\x06" + c.code), c.shown) << c.code;
    }
}

// Names, locations and the previous caller's name are as callers typed them:
// nothing in them acts on either screen.
TEST_F(CodesTest, TypedFieldsFromTheRecordDriveNothing) {
    RichCaller();
    Start(Terminal::Ansi);
    Session.ExitInfo.UserName = "Eve\x1B[2J\x16\x19";
    Session.ExitInfo.LastCaller = "Mal\x0BX\x01`f14:";
    EXPECT_EQ(Shown("\x06"
                    "A|\x0B"
                    "B"),
              "Eve?[2J??|Mal?X?`f14:");
    EXPECT_FALSE(Line.LineCarrierLost);
    EXPECT_EQ(Session.LocalAttr, 7);
}

// -- The message base's files --

class MessageBase : public CodesTest {
  protected:
    void SetUp() override {
        CodesTest::SetUp();
        Start(Terminal::Ansi);
        // Found through a drive letter and regardless of case.
        mkdir((Dir.Path() + "/msgbase").c_str(), 0755);
        setenv("KivaDrives", ("M=" + Dir.Path()).c_str(), 1);
        Session.ConfigRa.MsgBasePath = "M:\\MSGBASE";
    }
    // Lowest 5, highest 4660, 300 messages; then bytes that are not read.
    void WriteMsgInfo(size_t length = 6) {
        std::string bytes = "\x05\x00\x34\x12\x2C\x01\xFF\xFF"s;
        Dir.Write("msgbase/msginfo.BBS", bytes.substr(0, length));
    }
    // Three whole user records and part of a fourth.
    void WriteUsers() { Dir.Write("msgbase/USERS.BBS", std::string(3 * 1016 + 500, 'u')); }
    std::string Counts() {
        return Shown(
            "\x0B"
            "C \x0B"
            "D \x0B"
            "E \x0B"
            "H");
    }
};

TEST_F(MessageBase, CountsFromBothFiles) {
    WriteMsgInfo(8);
    WriteUsers();
    EXPECT_EQ(Counts(), "300 5 4660 3");
}

TEST_F(MessageBase, AbsentFilesGiveZero) {
    EXPECT_EQ(Counts(), "0 0 0 0");
    WriteUsers();
    EXPECT_EQ(Counts(), "0 0 0 3");
    Session.ConfigRa.MsgBasePath = "Q:\\MSGBASE";  // an unmapped drive
    EXPECT_EQ(Counts(), "0 0 0 0");
}

TEST_F(MessageBase, OtherReadersShareButAWriterKeepsThemOut) {
    WriteMsgInfo();
    WriteUsers();
    {
        DosFile reader;
        ASSERT_EQ(reader.Open("M:\\MSGBASE\\MSGINFO.BBS", Access::Read, Sharing::DenyWrite), 0);
        EXPECT_EQ(Counts(), "300 5 4660 3");
    }
    DosFile writer;
    ASSERT_EQ(writer.Open("M:\\MSGBASE\\MSGINFO.BBS", Access::ReadWrite, Sharing::Exclusive), 0);
    EXPECT_EQ(Counts(), "0 0 0 3");
    // Nothing stays open after a read: the writer's lock is all there is.
    writer.Close();
    DosFile second;
    EXPECT_EQ(second.Open("M:\\MSGBASE\\USERS.BBS", Access::ReadWrite, Sharing::Exclusive), 0);
}

TEST_F(MessageBase, ShortMsgInfoIsAReadFailure) {
    WriteMsgInfo(3);
    int code = RunDoorEndingEarly([] {
        DoorWrite(
            "\x0B"
            "C");
    });
    EXPECT_EQ(code, ErrReadPastEnd);
}

// -- Codes split over write calls and output passes --

struct SplitCase {
    const char* name;
    std::vector<std::string> writes;
    std::string shown;
    uint8_t attr;
};
class SplitCodes : public CodesTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitCodes, StateCarriesOverBetweenWriteCalls) {
    const SplitCase& c = GetParam();
    RichCaller();
    Start(Terminal::Plain);
    for (const std::string& w : c.writes) DoorWrite(w);
    EXPECT_EQ(ReadCaller(), c.shown);
    EXPECT_EQ(Session.LocalAttr, c.attr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitCodes,
    ::testing::Values(SplitCase{"Backquote", {"`", "f", "1", "4", ":x"}, "x", 0x0E},
                      SplitCase{"DoubleBackquote", {"`", "`"}, "`", 0x07},
                      SplitCase{"AbortLater", {"`a7", " "}, "`a7 ", 0x07},
                      SplitCase{"CtrlK", {"\x0B", "W"}, "3", 0x07},
                      SplitCase{"CtrlF", {"<\x06", "W>"}, "<Ada>", 0x07},
                      SplitCase{"HexAttribute", {"\x0B", "[", "1", "Fz"}, "z", 0x1F},
                      SplitCase{"TextNumber", {"\x0B]", "2", "53", "!"}, "Tuesday!", 0x07},
                      // The collectors take the next characters whatever they are.
                      SplitCase{"CollectorTakesCodes", {"\x0B]", "\x0B`", "\x06."}, ".", 0x07},
                      // A chunk of 128 bytes ends inside a code.
                      SplitCase{"AcrossChunks",
                                {std::string(126, '.') + "`f14:!"},
                                std::string(126, '.') + "!",
                                0x0E}),
    [](const auto& test) { return std::string(test.param.name); });

// The clear screen's colon ends a code left open, so it cannot eat later text.
TEST_F(CodesTest, ClearScreenEndsAnOpenCode) {
    Start(Terminal::Ansi);
    DoorWrite("`f14");
    DoorClrScr();
    EXPECT_TRUE(Output.PendingCode.Empty());
    ReadCaller();
    EXPECT_EQ(Shown("after"), "after");
}

TEST_F(CodesTest, PlainRunsStopAtEveryCodeCharacter) {
    Start(Terminal::Ansi);
    const uint8_t text[] = {'a', 'b', 0x0E, 0xFF, 0x1B, '[', 'm', 0x00};
    EXPECT_EQ(ExpandPlainRun(text, sizeof text), sizeof text);
    for (int code : {0x01, 0x06, 0x07, 0x0B, 0x17, 0x1A, int('`')}) {
        const uint8_t withCode[] = {'a', 'b', uint8_t(code), 'c'};
        EXPECT_EQ(ExpandPlainRun(withCode, 4), 2u) << int(code);
    }
    // Nothing is plain while a code is under way.
    for (const char* open : {"`a", "\x0B", "\x06", "\x0B[", "\x0B]"}) {
        DoorWrite(open);
        EXPECT_EQ(ExpandPlainRun(text, sizeof text), 0u) << open;
        DoorWrite("...:");
        EXPECT_EQ(ExpandPlainRun(text, sizeof text), sizeof text) << open;
    }
}

// The pass takes the bytes of a backquote code in runs; the effect must be
// that of the expander taking them one by one.
TEST_F(CodesTest, ThePassShowsWhatTheExpanderGivesByteByByte) {
    Start(Terminal::Plain);
    std::mt19937 random(99);
    const std::string alphabet = "````aAbBfFhHlLcCqe0123456789:::+-, ";
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (size_t length = random() % 40; length > 0; --length)
            text += alphabet[random() % alphabet.size()];
        Output.PendingCode.Length = 0;
        Session.LocalAttr = 7;
        std::string expected;
        for (char c : text) expected += ExpandOutputChar(uint8_t(c));
        const std::string pending = Output.PendingCode.Str();
        const uint8_t attr = Session.LocalAttr;

        Output.PendingCode.Length = 0;
        Session.LocalAttr = 7;
        DoorWrite(text);
        ASSERT_EQ(ReadCaller(), expected) << text;
        ASSERT_EQ(Output.PendingCode.Str(), pending) << text;
        ASSERT_EQ(Session.LocalAttr, attr) << text;
    }
}

// -- Centring with real codes --

struct CentreCodeCase {
    const char* name;
    std::string text;
    int column;  // where the first visible character lands
};
class CentreWithCodes : public CodesTest, public ::testing::WithParamInterface<CentreCodeCase> {};

TEST_P(CentreWithCodes, CountsOnlyWhatIsShown) {
    const CentreCodeCase& c = GetParam();
    RichCaller();
    Start(Terminal::Ansi);
    DoorGotoXY(1, 3);
    DoorWrite(c.text);
    EXPECT_EQ(ScreenRow(3).find_first_not_of(' '), size_t(c.column - 1)) << ScreenRow(3);
    auto [column, row] = RenderedStar(ReadCaller());
    EXPECT_EQ(row, 3);
    EXPECT_EQ(ScreenRow(3).find('*'), size_t(column - 1));
}

INSTANTIATE_TEST_SUITE_P(Table, CentreWithCodes,
                         ::testing::Values(
                             // "Ada Lovelace" is 12 characters: 41 - 6.
                             CentreCodeCase{"CallerName",
                                            "`C:\x06"
                                            "A*",
                                            35},
                             CentreCodeCase{"NameAndColour",
                                            "`c:`f14:\x06"
                                            "A`f7:*",
                                            35},
                             // "3" and "*": 41 - 1.
                             CentreCodeCase{"Node",
                                            "`C:\x0B"
                                            "W*",
                                            40},
                             // The hex digits of ^K [ stay in the measure, as the pass leaves
                             // them there; the measure sets no colour and the pass still does.
                             CentreCodeCase{"HexColour", "`C:\x0B[1F*", 40},
                             // "Ada*", up to the line end.
                             CentreCodeCase{"FirstNameAndLineEnd", "`C:\x06W*\r\nmore text", 39},
                             // "Centre Ada Lovelace*": the names and the node on the
                             // lines below are not measured with it.
                             CentreCodeCase{"CodesOnLaterLines",
                                            "`C:Centre \x06"
                                            "A*\r\n\x06"
                                            "A and \x0B"
                                            "W\r\n\x06"
                                            "L",
                                            31},
                             // "Node *": a ^K code after an LF alone is not measured.
                             CentreCodeCase{"SystemCodeAfterLf",
                                            "`C:Node *\n\x0B"
                                            "A",
                                            38}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(CodesTest, CentringMeasureActsOnNothing) {
    RichCaller();
    Start(Terminal::Ansi);
    Fill(3, std::string(80, '#'));
    ConGotoXY(1, 3);
    // "1EHi" is measured: nothing is cleared before the move, and the colour
    // collector is not left open to take the pass's own first characters.
    DoorWrite("`C:\x0B[1E\x0B\\Hi");
    EXPECT_EQ(Session.LocalAttr, 0x1E);
    EXPECT_EQ(ScreenRow(3), std::string(38, '#') + "Hi" + std::string(40, ' '));
    EXPECT_EQ(ScreenAttr(39, 3), 0x1E);
    EXPECT_TRUE(Output.ColourDigits.Empty());
}

// -- Literal and typed writes --

TEST_F(CodesTest, LiteralWriteShowsCodesAsTheirCharacters) {
    Start(Terminal::Ansi);
    DoorWriteLiteral(
        "`C:`f14:``\x06"
        "A");
    EXPECT_EQ(ReadCaller(),
              "`C:`f14:``\x06"
              "A");
    EXPECT_EQ(ScreenRow(1).substr(0, 12),
              "`C:`f14:``\x06"
              "A");
    EXPECT_EQ(Session.LocalAttr, 7);
    EXPECT_FALSE(Output.AfterCtrlF);
    // A code the door's own text left open stays open across it.
    DoorWrite("`f1");
    DoorWriteLiteral("`:");
    DoorWrite("4:.");
    EXPECT_EQ(Session.LocalAttr, 0x0E);
    EXPECT_EQ(ReadCaller(), "`:\x1B[1;33m.");
}

TEST_F(CodesTest, LiteralWriteKeepsTheRestOfTheOutputPath) {
    Start(Terminal::Ansi);
    // The local interpreter still sees ANSI, and the AVATAR filter its codes.
    const std::string first = "\x1B[1;33mx\x19y\x03";
    DoorWriteLiteral(first);
    EXPECT_EQ(Session.LocalAttr, 0x0E);
    EXPECT_EQ(ScreenRow(1).substr(0, 5), "xyyy ");
    // A literal write of more than a buffer stays literal in every chunk.
    std::string longText = std::string(127, '.') + "`f14:" + std::string(130, '`');
    DoorWriteLiteral(longText);
    EXPECT_EQ(ReadCaller(), first + longText);
    EXPECT_EQ(Session.LocalAttr, 0x0E);
    EXPECT_TRUE(Output.PendingCode.Empty());
    // And the next ordinary write expands again.
    DoorWrite("`f7:");
    EXPECT_EQ(Session.LocalAttr, 0x07);
}

TEST_F(CodesTest, StopKeysStillCutALiteralWrite) {
    Start(Terminal::Ansi);
    Session.StopKeys = "S";
    ConPushTestKeys("S");
    DoorWriteLiteral("abc");
    EXPECT_EQ(ReadCaller(), "a");
}

TEST_F(CodesTest, TypedWriteKeepsTheLengthAndDrivesNothing) {
    for (Terminal terminal : {Terminal::Plain, Terminal::Ansi, Terminal::Avatar}) {
        Restart(terminal);
        std::string typed =
            "x\x0BX\x01\x06"
            "A\x1B[2J\x16\x19\x0C\x07\x08\r\n\x7F\x17\x1A`f14:\xFE";
        std::string shown = "x?X??A?[2J" + std::string(10, '?') + "`f14:\xFE";
        ASSERT_EQ(shown.size(), typed.size());
        EXPECT_EQ(InertText(typed), shown);
        Fill(1, std::string(80, '#'));
        DoorWriteTyped(typed);
        EXPECT_EQ(ReadCaller(), shown);
        EXPECT_EQ(ScreenRow(1), shown + std::string(80 - shown.size(), '#'));
        EXPECT_EQ(CursorColumn(), int(shown.size()) + 1);
        EXPECT_EQ(Session.LocalAttr, 7);
        EXPECT_FALSE(Line.LineCarrierLost);
    }
}

}  // namespace
}  // namespace door::test
