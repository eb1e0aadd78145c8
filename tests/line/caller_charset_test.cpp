// The caller's character set: code page 437 text to UTF-8 at the line side
// with control sequences left alone, typed UTF-8 back to code page 437 with
// every broken form made "?" without losing the byte after it, and the
// start-up probe that tells a UTF-8 terminal from a code page 437 one.
#include "door/line/caller_charset.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "console/key_test_support.h"
#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/line/charset_choice.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/line_state.h"
#include "door/output/door_output.h"
#include "support/ansi_render.h"

namespace door::test {
namespace {

std::string Encode(const std::vector<std::string>& sends) {
    std::string out;
    for (const std::string& s : sends)
        EncodeUtf8ForLine(reinterpret_cast<const uint8_t*>(s.data()), s.size(), out);
    return out;
}

std::string Decode(const std::vector<std::string>& reads) {
    Utf8InputState state;
    std::string out;
    for (const std::string& s : reads)
        DecodeUtf8Input(state, reinterpret_cast<const uint8_t*>(s.data()), s.size(), out);
    return out;
}

struct ConvertCase {
    const char* Name;
    std::vector<std::string> In;  // the pieces as sent or read
    std::string Out;
};

TEST(CallerCharsetTest, TextBecomesUtf8AndSequencesStay) {
    const ConvertCase cases[] = {
        {"ASCII and control bytes", {"Hi there\r\n\b\a\t\x0C"}, "Hi there\r\n\b\a\t\x0C"},
        {"box drawing", {"\xC9\xCD\xBB\xB3\xDB"}, "\u2554\u2550\u2557\u2502\u2588"},
        {"letters", {"\x82\x81\xE1"}, "\u00E9\u00FC\u00DF"},
        {"colour then text", {"\x1B[1;33m\xB0 x"}, "\x1B[1;33m\u2591 x"},
        {"sequence split over sends", {"\x1B", "[0;3", "6m\xDB"}, "\x1B[0;36m\u2588"},
        {"two-byte escape",
         {"\x1B", "7\xB3"},
         "\x1B"
         "7\u2502"},
        {"byte above ASCII ends a sequence as text", {"\x1B[1\x82"}, "\x1B[1\u00E9"},
        {"cancelled sequence", {"\x1B[3\x18\xC4"}, "\x1B[3\x18\u2500"},
        {"blank of 0xFF", {"\xFF"}, " "},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Encode(c.In), c.Out);
    }
}

TEST(CallerCharsetTest, TypedUtf8BecomesCodePage437) {
    const ConvertCase cases[] = {
        {"e acute", {"\xC3\xA9"}, "\x82"},
        {"split between reads", {"\xC3", "\xA9"}, "\x82"},
        {"three bytes split twice", {"\xE2", "\x94", "\x80"}, "\xC4"},
        {"no glyph for the euro", {"\xE2\x82\xAC"}, "?"},
        {"four bytes", {"\xF0\x9F\x98\x80 "}, "? "},
        {"ASCII", {"Hello\r"}, "Hello\r"},
        {"overlong slash", {"\xC0\xAF"}, "??"},
        {"overlong three bytes", {"\xE0\x80\xAF"}, "???"},
        {"surrogate", {"\xED\xA0\x80"}, "???"},
        {"past U+10FFFF", {"\xF4\x90\x80\x80"}, "????"},
        {"F5 to FF", {"\xF5\xF8\xFE\xFF"}, "????"},
        {"stray continuation",
         {"\x80"
          "A"},
         "?A"},
        {"cut sequence keeps its CR", {"\xC3\r"}, "?\r"},
        {"cut three-byte sequence keeps its CR", {"\xE2\x94", "\r"}, "?\r"},
        {"lead byte then a new lead", {"\xC3\xC3\xA9"}, "?\x82"},
        {"glyphs of control codes are no controls", {"\u266A\u2302\u263A\r"}, "???\r"},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Decode(c.In), c.Out);
    }
}

// Every glyph the door sends comes back as its byte when typed.
TEST(CallerCharsetTest, EveryTextByteTravelsBothWays) {
    for (int b = 0x20; b < 0xFF; ++b) {
        if (b == 0x7F) continue;
        std::string byte(1, char(b));
        EXPECT_EQ(Decode({Encode({byte})}), byte) << "byte " << b;
    }
}

struct ReportCase {
    const char* Name;
    std::string In;
    bool Answered;
    uint16_t Row, Column;
};

TEST(CallerCharsetTest, CursorReportsAreReadAndGarbageIsNot) {
    const ReportCase cases[] = {
        {"answer", "\x1B[5;2R", true, 5, 2},
        {"after other bytes", "xx\x1B[12;40R", true, 12, 40},
        {"restarted by a new ESC", "\x1B[5\x1B[7;3R", true, 7, 3},
        {"no bracket", "\x1BO5;2R", false, 0, 0},
        {"never ends", "\x1B[5;" + std::string(5000, '9'), false, 5, 9999},
        {"a column past 16 bits", "\x1B[1;65538R", true, 1, 9999},
        {"a row past 16 bits", "\x1B[66666;1R", true, 9999, 1},
        {"letters inside", "\x1B[5;x2R", false, 5, 0},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CursorReport report;
        bool answered = false;
        for (char b : c.In) answered = report.Feed(uint8_t(b));
        EXPECT_EQ(answered, c.Answered);
        if (c.Answered || report.Stage == 3) {
            EXPECT_EQ(report.Row, c.Row);
            EXPECT_EQ(report.Column, c.Column);
        }
    }
}

class CharsetLineTest : public CallerKeysTest {
  protected:
    void TearDown() override {
        unsetenv("KivaCharset");
        unsetenv("KivaWrap");
        CallerKeysTest::TearDown();
    }
    void Choose(const char* setting) {
        if (setting)
            setenv("KivaCharset", setting, 1);
        else
            unsetenv("KivaCharset");
        ChooseCallerCharset();
    }
};

TEST_F(CharsetLineTest, SettingsAndTerminals) {
    struct Case {
        const char* Setting;
        bool Ansi, Avatar;
        uint8_t Charset;
    } cases[] = {
        {nullptr, true, false, CharsetCp437},  {"cp437", true, false, CharsetCp437},
        {"utf8", true, false, CharsetUtf8},    {"UTF-8", false, false, CharsetUtf8},
        {"utf8", true, true, CharsetCp437},  // AVATAR parameters are binary
        {"latin1", true, false, CharsetCp437},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Setting ? c.Setting : "unset");
        Session.AnsiMode = c.Ansi;
        Session.AvatarMode = c.Avatar;
        Choose(c.Setting);
        EXPECT_EQ(Session.LineCharset, c.Charset);
        EXPECT_EQ(Session.CharsetChosen, c.Setting != nullptr);
        EXPECT_EQ(ReadCaller(), "");  // nothing is asked of the terminal
    }
}

TEST_F(CharsetLineTest, TypedUtf8ReachesTheProgramAsOneByte) {
    Session.AnsiMode = true;
    Choose("utf8");
    SendFromCaller("\xC3\xA9\xE2\x94\r");
    EXPECT_EQ(GetKey(), '\x82');
    EXPECT_EQ(GetKey(), '?');
    EXPECT_EQ(GetKey(), '\r');
}

TEST_F(CharsetLineTest, OnlyTheCallerGetsUtf8) {
    Session.AnsiMode = true;
    Choose("utf8");
    Session.ExitInfo.StatusLine = 10;
    InstallDoorDevice();
    DoorWrite("\x1B[1;33m\xC9\xCD\xBB");
    RemoveDoorDevice();
    EXPECT_EQ(ReadCaller(), "\x1B[1;33m\u2554\u2550\u2557");
    EXPECT_EQ(ScreenRow(1).substr(0, 3), "\xC9\xCD\xBB");  // the PC screen keeps its bytes
}

// The probe asks where the cursor went after a three-byte character; what
// the terminal answers, and anything else before the answer, never reaches
// the keys, while what follows the answer does. With KivaWrap saying how the
// terminal wraps, that is all it asks.
TEST_F(CharsetLineTest, AutoAsksTheTerminal) {
    setenv("KivaWrap", "pc", 1);
    struct Case {
        const char* Name;
        std::string Answer;
        uint8_t Charset;
        std::string KeysAfter;
    } cases[] = {
        {"UTF-8 terminal",
         "\x1B[1;2R"
         "x",
         CharsetUtf8, "x"},
        {"code page 437 terminal",
         "\x1B[1;4R"
         "x",
         CharsetCp437, "x"},
        {"keys typed before the answer", "ab\x1B[1;2R", CharsetUtf8, ""},
        {"no answer", "", CharsetCp437, ""},
        {"answer that never ends", "\x1B[1;" + std::string(3000, '2'), CharsetCp437, ""},
        {"garbage", std::string(3000, '\x1B'), CharsetCp437, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Session.LineCharset = CharsetCp437;
        Session.AnsiMode = true;
        if (!c.Answer.empty()) SendFromCaller(c.Answer);
        uint32_t before = BiosTicks();
        Choose("auto");
        EXPECT_LE(BiosTicks() - before, 19u);  // about a second at most
        EXPECT_EQ(Session.LineCharset, c.Charset);
        EXPECT_EQ(ReadCaller(), "\r\xE2\x94\x80\x1B[6n\r\x1B[K");
        std::string keys;
        while (KeyAvailable()) keys += GetKey();
        EXPECT_EQ(keys, c.KeysAfter);
    }
}

// Without KivaWrap the same probe then writes a blank into column 80 and
// asks again: a terminal that wraps at once answers column 1 (its cursor on
// the next row, so the erase goes up a row first), one that wraps late its
// own row. Only two answers tell; with one, or none, nothing changes.
TEST_F(CharsetLineTest, AutoAsksHowTheTerminalWraps) {
    const std::string probe = "\r\xE2\x94\x80\x1B[6n\r\x1B[79C \x1B[6n";
    struct Case {
        const char* Name;
        std::string Answer;
        uint8_t Charset;
        bool Late;
        std::string Erase;
        std::string KeysAfter;
    } cases[] = {
        {"UTF-8, late", "\x1B[3;2R\x1B[3;80Rx", CharsetUtf8, true, "\r\x1B[K", "x"},
        {"UTF-8, late and wider", "\x1B[3;2R\x1B[3;81R", CharsetUtf8, true, "\r\x1B[K", ""},
        {"UTF-8, at once", "\x1B[3;2R\x1B[4;1Rx", CharsetUtf8, false, "\x1B[A\r\x1B[K", "x"},
        {"code page 437, at once, bottom row", "\x1B[25;4R\x1B[25;1R", CharsetCp437, false,
         "\x1B[A\r\x1B[K", ""},
        {"code page 437, late", "ab\x1B[3;4Rc\x1B[3;80R", CharsetCp437, true, "\r\x1B[K", ""},
        {"one answer only", "\x1B[3;2R", CharsetUtf8, false, "\r\x1B[K", ""},
        {"no answer", "", CharsetCp437, false, "\r\x1B[K", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Session.LineCharset = CharsetCp437;
        Session.AnsiMode = true;
        if (!c.Answer.empty()) SendFromCaller(c.Answer);
        uint32_t before = BiosTicks();
        Choose("auto");
        EXPECT_LE(BiosTicks() - before, 19u);  // about a second at most
        EXPECT_EQ(Session.LineCharset, c.Charset);
        EXPECT_EQ(Line.LineWrapsLate, c.Late);
        EXPECT_EQ(ReadCaller(), probe + c.Erase);
        std::string keys;
        while (KeyAvailable()) keys += GetKey();
        EXPECT_EQ(keys, c.KeysAfter);
    }
}

// KivaWrap says it for a terminal that cannot be asked; an AVATAR caller's
// terminal is a PC screen whatever it says; and nothing is asked.
TEST_F(CharsetLineTest, KivaWrapSaysHowTheTerminalWraps) {
    struct Case {
        const char* Charset;
        const char* Wrap;
        bool Avatar;
        bool Late;
    } cases[] = {
        {"utf8", "late", false, true},       {nullptr, "LATE", false, true},
        {"utf8", "pc", false, false},        {nullptr, nullptr, false, false},
        {nullptr, "sideways", false, false}, {nullptr, "late", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Charset ? c.Charset : "-") + " " + (c.Wrap ? c.Wrap : "-"));
        Session.AnsiMode = true;
        Session.AvatarMode = c.Avatar;
        if (c.Wrap)
            setenv("KivaWrap", c.Wrap, 1);
        else
            unsetenv("KivaWrap");
        Choose(c.Charset);
        EXPECT_EQ(Line.LineWrapsLate, c.Late);
        EXPECT_EQ(ReadCaller(), "");
    }
}

// Through the port: a character in column 80 is followed by CR LF for a
// terminal that wraps late, after the UTF-8 conversion's own work; the
// column follows the controls and cursor moves the door sends.
TEST_F(CharsetLineTest, ALateWrappingTerminalIsSentThePcScreensMoves) {
    const std::string x79(79, 'x');
    struct Case {
        const char* Name;
        std::vector<std::string> Sends;
        std::string Line;
    } cases[] = {
        {"a full row, then a move", {x79 + "\xB3\x1B[24CU"}, x79 + "\u2502\r\n\x1B[24CU"},
        {"split over sends", {x79, "y", "z"}, x79 + "y\r\nz"},
        {"80 and a line end", {x79 + "y\r\n"}, x79 + "y\r\n\r\n"},
        {"CR starts the row again", {"abc\r" + x79 + "y"}, "abc\r" + x79 + "y\r\n"},
        {"a position", {"\x1B[5;80Hz"}, "\x1B[5;80Hz\r\n"},
        {"a position without a column", {"\x1B[5Hz"}, "\x1B[5Hz"},
        {"forward, beyond the row", {"\x1B[200C!"}, "\x1B[200C!\r\n"},
        {"back", {x79 + "\x1B[3Dab"}, x79 + "\x1B[3Dab"},
        {"backspace", {x79 + "\b!!"}, x79 + "\b!!\r\n"},
        {"tab stops",
         {"\t\t\t\t\t\t\t\t\t" + std::string(8, 'y')},
         "\t\t\t\t\t\t\t\t\t" + std::string(8, 'y') + "\r\n"},
        {"saved and restored",
         {"\x1B[1;80H\x1B[s\x1B[H\x1B[uq"},
         "\x1B[1;80H\x1B[s\x1B[H\x1B[uq\r\n"},
        {"colours and controls take no column",
         {std::string(79, 'x') + "\x1B[1;33m\a\x7Fy"},
         x79 + "\x1B[1;33m\a\x7Fy\r\n"},
        {"a sequence split over sends", {"\x1B[1;7", "9Hab"}, "\x1B[1;79Hab\r\n"},
        // At column 1 a move to the left goes nowhere: 80 characters fill the row.
        {"CR at column 1", {"\r\r" + x79 + "y"}, "\r\r" + x79 + "y\r\n"},
        {"backspace at column 1", {"\r\b" + x79 + "y"}, "\r\b" + x79 + "y\r\n"},
        {"back at column 1", {"\r\x1B[5D" + x79 + "y"}, "\r\x1B[5D" + x79 + "y\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Session.AnsiMode = true;
        setenv("KivaWrap", "late", 1);
        Choose("utf8");
        ASSERT_TRUE(Line.LineWrapsLate);
        for (const std::string& send : c.Sends) FossilSendText(send);
        FossilSendHeld();
        EXPECT_EQ(ReadCaller(), c.Line);
    }
    // A code page 437 terminal that wraps late gets its bytes as they are.
    Choose("cp437");
    FossilSendText(x79 + "\xB3\x1B[C");
    FossilSendHeld();
    EXPECT_EQ(ReadCaller(), x79 + "\xB3\r\n\x1B[C");
    // Without KivaWrap the bytes stay as they are.
    unsetenv("KivaWrap");
    Choose("cp437");
    FossilSendText(x79 + "\xB3\x1B[C");
    FossilSendHeld();
    EXPECT_EQ(ReadCaller(), x79 + "\xB3\x1B[C");
}

// The late wrap reads every sequence as the terminal does, so a terminal
// that wraps late shows what a PC screen shows of the same bytes: a
// character set and a sequence with an intermediate move no column, a
// control inside a sequence is carried out.
TEST_F(CharsetLineTest, ALateWrappingTerminalShowsWhatAPcScreenShows) {
    const std::string x80(80, 'x');
    const std::string cases[] = {
        "\x1B(B" + x80 + "y",
        "abcde\x1B[1\r2C" + x80 + "y",
        "ab\x1B[2 q" + x80 + "y",
        "\x1B[99999Cxy",
    };
    Session.AnsiMode = true;
    setenv("KivaWrap", "late", 1);
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        Choose("cp437");
        ASSERT_TRUE(Line.LineWrapsLate);
        FossilSendText(bytes);
        FossilSendHeld();
        std::vector<std::string> late = RenderAnsi(ReadCaller(), "cp437", true);
        if (late.empty()) GTEST_SKIP() << "python3-pyte is not installed";
        EXPECT_EQ(late, RenderAnsi(bytes));
    }
}

// A terminal on a slow line answers after the door stopped waiting: the
// answer is still no key, and what the caller types around it is.
TEST_F(CharsetLineTest, ALateAnswerTypesNoKeys) {
    setenv("KivaWrap", "pc", 1);
    Session.AnsiMode = true;
    Choose("auto");
    EXPECT_EQ(Session.LineCharset, CharsetCp437);
    SendFromCaller("a\x1B[1;2Rb\x1B[1;2R");
    std::string keys;
    while (KeyAvailable()) keys += GetKey();
    // Only the first answer was the terminal's; a second is the caller's own
    // key (xterm's Shift+F3 sends the same bytes).
    EXPECT_EQ(keys, "ab" + std::string(1, '\0') + char(scan::ShiftF1 + 2));
}

// What the caller's terminal sends reaches the program as these keys.
std::string KeysTyped() {
    std::string keys;
    while (KeyAvailable()) keys += GetKey();
    return keys;
}

// On a slow line the late answer comes in pieces, a read each. Cut at every
// byte boundary, or a byte a read, it is still no key, the keys typed around
// it are, and no answer is due after it: the caller's own ESC [ n ; m R
// (xterm's Shift+F3) that follows is a key again.
TEST_F(CharsetLineTest, ALateAnswerInPiecesTypesNoKeys) {
    setenv("KivaWrap", "pc", 1);
    Session.AnsiMode = true;
    const std::string answer = "\x1B[24;80R";
    std::vector<std::vector<std::string>> readings;
    for (size_t cut = 1; cut < answer.size(); ++cut)
        readings.push_back({"a" + answer.substr(0, cut), answer.substr(cut) + "b"});
    std::vector<std::string> bytes{"a"};
    for (char c : answer) bytes.push_back(std::string(1, c));
    bytes.push_back("b");
    readings.push_back(bytes);
    for (const std::vector<std::string>& pieces : readings) {
        SCOPED_TRACE(pieces[0]);
        Choose("auto");
        ASSERT_EQ(Line.ProbeAnswerDue, 1);
        ReadCaller();
        std::string keys;
        for (const std::string& piece : pieces) {
            SendFromCaller(piece);
            keys += KeysTyped();
        }
        EXPECT_EQ(keys, "ab");
        EXPECT_EQ(Line.ProbeAnswerDue, 0);
        SendFromCaller("\x1B[1;2R");
        EXPECT_EQ(KeysTyped(), std::string(1, '\0') + char(scan::ShiftF1 + 2));
    }
}

// The wait for a late answer is bounded: the start of one whose rest never
// comes is the caller's keys after a moment; an answer begun when the probe
// stopped waiting still ends as no key; and some seconds after the probe an
// ESC [ n ; m R is the caller's own, though the terminal never answered.
TEST_F(CharsetLineTest, ALateAnswerIsWaitedForOnlySoLong) {
    setenv("KivaWrap", "pc", 1);
    Session.AnsiMode = true;
    {
        SCOPED_TRACE("a start without its rest");
        Choose("auto");
        SendFromCaller("\x1B[24;");
        EXPECT_EQ(KeysTyped(), "");
        Clock.AdvanceTicks(18);
        EXPECT_EQ(KeysTyped(), "\x1B[24;");
        // That was no answer, but the key decoder waited for the rest of
        // its sequence longer than an answer is expected: none is due now.
        EXPECT_EQ(Line.ProbeAnswerDue, 0);
    }
    {
        SCOPED_TRACE("an answer begun within the probe's wait");
        SendFromCaller("\x1B[24;");
        Choose("auto");
        EXPECT_EQ(Line.ProbeAnswerDue, 1);
        SendFromCaller("80Rb");
        EXPECT_EQ(KeysTyped(), "b");
        EXPECT_EQ(Line.ProbeAnswerDue, 0);
    }
    {
        // Held as they came, not rebuilt from the numbers read ("ESC [" for
        // "ESC [ 0").
        SCOPED_TRACE("keys the probe's wait ended in that only looked like an answer");
        SendFromCaller("\x1B[0");
        Choose("auto");
        Clock.AdvanceTicks(18);
        EXPECT_EQ(KeysTyped(), "\x1B[0");
    }
    {
        // Longer than an answer can be: no answer, taken with the wait and
        // not held, so no part of it comes back cut.
        SCOPED_TRACE("a start longer than an answer");
        SendFromCaller("\x1B[" + std::string(14, '4'));
        Choose("auto");
        Clock.AdvanceTicks(18);
        SendFromCaller("b");
        EXPECT_EQ(KeysTyped(), "b");
    }
    {
        SCOPED_TRACE("no answer at all");
        Choose("auto");
        EXPECT_EQ(Line.ProbeAnswerDue, 1);
        Clock.AdvanceTicks(11 * 18);
        SendFromCaller("a\x1B[1;2R");
        EXPECT_EQ(KeysTyped(), "a" + std::string(1, '\0') + char(scan::ShiftF1 + 2));
        EXPECT_EQ(Line.ProbeAnswerDue, 0);
    }
}

// Both answers of the two-question probe can come late: both are taken out.
TEST_F(CharsetLineTest, TwoLateAnswersTypeNoKeys) {
    Session.AnsiMode = true;
    Choose("auto");
    EXPECT_EQ(Line.ProbeAnswerDue, 2);
    SendFromCaller("a\x1B[1;2Rb\x1B[1;80Rc\x1B[1;2R");
    std::string keys;
    while (KeyAvailable()) keys += GetKey();
    // A third is the caller's own key (xterm's Shift+F3).
    EXPECT_EQ(keys, "abc" + std::string(1, '\0') + char(scan::ShiftF1 + 2));
}

TEST_F(CharsetLineTest, AutoLeavesAPlainTextCallerAlone) {
    Session.AnsiMode = false;
    Choose("auto");
    EXPECT_EQ(Session.LineCharset, CharsetCp437);
    EXPECT_EQ(ReadCaller(), "");
}

}  // namespace
}  // namespace door::test
