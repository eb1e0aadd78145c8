// The text helpers as tables of cases: numbers, padding, trimming, paths,
// upper case, hexadecimal, date and time texts.
#include "door/core/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "support/door_test.h"

namespace door {
namespace {

// Negative numbers come out as "0" with no minus sign, so a negative value doesn't survive a round
// trip: -5 becomes "0", though TextToInt reads "-17" as -17.
TEST(TextHelpers, IntToText) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"},   {-5, "0"},      {INT32_MIN, "0"},           {7, "7"},
        {10, "10"}, {1092, "1092"}, {2147483647, "2147483647"},
    };
    for (auto [n, text] : cases) EXPECT_EQ(IntToText(n), text) << n;
}

// Parsing is all or nothing. Blanks around the number are dropped, then one stray character or a
// value outside int32_t gives 0: "4x2" is 0, not 4, and 2147483648, one past the maximum, is 0,
// not clamped. A caller can't tell such a 0 from a real one.
TEST(TextHelpers, TextToInt) {
    const std::pair<const char*, int32_t> cases[] = {
        {" 42 ", 42},
        {"42", 42},
        {"-17", -17},
        {"+8", 8},
        {"\t\xFF"
         "5\x00",
         5},
        {"4x2", 0},
        {"", 0},
        {"   ", 0},
        {"-", 0},
        {"+", 0},
        {"1 2", 0},
        {"0x10", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", 0},
        {"99999999999999999999", 0},
        {"007", 7},
        {"--1", 0},
    };
    for (auto [text, n] : cases) EXPECT_EQ(TextToInt(text), n) << text;
    // The explicit length keeps the trailing NUL in the string; through a const char* the text
    // would end before it.
    EXPECT_EQ(TextToInt(std::string(" 5\0", 3)), 5);
}

TEST(TextHelpers, CharString) {
    EXPECT_EQ(CharString('\xC4', 3), "\xC4\xC4\xC4");
    EXPECT_EQ(CharString('x', 0), "");
    EXPECT_EQ(CharString('x', -4), "");
    EXPECT_EQ(CharString('x', 255).size(), 255u);
    EXPECT_EQ(CharString('x', 300).size(), 255u);  // a short text holds 255
}

struct PadCase {
    // PadLeftWith and PadRightWith share this signature, so one table can drive both.
    std::string (*Pad)(std::string_view, int, char);
    const char* Text;
    int Width;
    char With;
    const char* Expected;
};

TEST(TextHelpers, Padding) {
    const PadCase cases[] = {
        {PadLeftWith, "7", 2, '0', "07"},     {PadLeftWith, "abc", 2, '0', "abc"},
        {PadLeftWith, "ab", 2, '0', "ab"},    {PadLeftWith, "", 3, '-', "---"},
        {PadRightWith, "abc", 2, ' ', "abc"}, {PadRightWith, "ab", 5, '.', "ab..."},
        {PadRightWith, "x", 0, '.', "x"},     {PadRightWith, "x", -3, '.', "x"},
    };
    for (const PadCase& c : cases)
        EXPECT_EQ(c.Pad(c.Text, c.Width, c.With), c.Expected) << c.Text << " " << c.Width;
    EXPECT_EQ(PadLeft("12", 5), "   12");
    EXPECT_EQ(PadRight("abc", 2), "abc");
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    // Padding stops at 255 characters even when the width asks for 400, but a text already longer
    // than that is kept whole.
    EXPECT_EQ(PadRight("", 400).size(), 255u);
    EXPECT_EQ(PadLeft(std::string(300, 'a'), 10).size(), 300u);  // never shortened
}

TEST(TextHelpers, BlanksAndTrimming) {
    // Every byte value is tried, so line ends (10 and 13) are pinned as not blank, while NUL and
    // 255 are.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(IsBlank(char(c)), c == 0 || c == 9 || c == 32 || c == 255) << c;
    // The NUL is the fourth of five characters; without the length the string would stop after
    // three.
    const std::string blanks("\t \xFF\0 ", 5);
    EXPECT_EQ(Trim(blanks), "");
    EXPECT_EQ(Trim(blanks + "a b" + blanks), "a b");
    EXPECT_EQ(TrimLeft(blanks + "a b" + blanks), "a b" + blanks);
    EXPECT_EQ(TrimRight(blanks + "a b" + blanks), blanks + "a b");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(LastChar("abc"), 'c');
    EXPECT_EQ(LastChar(""), '\0');
}

// After trimming, a backslash is added unless the text is empty or already ends in a colon,
// backslash or slash. "C:" stays bare because "C:\" would mean the root, not the drive's current
// directory.
TEST(TextHelpers, DirPath) {
    const std::pair<const char*, const char*> cases[] = {
        {" C:\\RA ", "C:\\RA\\"},
        {"C:", "C:"},
        {"\\", "\\"},
        {"", ""},
        {"   ", ""},
        {"C:\\RA\\", "C:\\RA\\"},
        {"/srv/ra/", "/srv/ra/"},
        {"/srv/ra", "/srv/ra\\"},
        {"RA", "RA\\"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(DirPath(in), out) << in;
}

TEST(TextHelpers, UpperCase) {
    const std::pair<int, int> pairs[] = {
        {129, 154}, {130, 144}, {132, 142}, {134, 143},
        {135, 128}, {145, 146}, {148, 153}, {164, 165},
    };
    for (int c = 0; c < 256; ++c) {
        int expected = c >= 'a' && c <= 'z' ? c - 32 : c;
        for (auto [from, to] : pairs)
            if (c == from) expected = to;
        // The cast keeps results above 127 from comparing as negative where char is signed.
        EXPECT_EQ(uint8_t(UpCaseChar(char(c))), expected) << c;
    }
    // 0x84 (132) has a pair and becomes 0x8E (142); 0x85 (133) has none and stays.
    EXPECT_EQ(UpCaseText("abc\x84\x85 Z1"), "ABC\x8E\x85 Z1");
}

TEST(TextHelpers, Hexadecimal) {
    EXPECT_EQ(HexByte(10), "0A");
    EXPECT_EQ(HexByte(0), "00");
    EXPECT_EQ(HexByte(0xFF), "FF");
    EXPECT_EQ(HexByte(0xB7), "B7");
    // Characters that aren't hex digits are skipped and the last two digits count: "f-0" reads as
    // F0, 240, and "123" as 23, 35.
    const std::pair<const char*, int> cases[] = {
        {"1f", 31}, {"x1F", 31}, {"123", 35}, {"", 0},
        {"zz", 0},  {"FF", 255}, {"0a", 10},  {"f-0", 240},
    };
    for (auto [text, value] : cases) EXPECT_EQ(HexValue(text), value) << text;
}

// DateText and TimeText take no time argument; they read Now, which the test sets first.
class TextHelpersSessionTest : public test::DoorTest {};

TEST_F(TextHelpersSessionTest, DateAndTimeTexts) {
    Now.Year = 2007;
    Now.Month = 3;
    Now.Day = 9;
    Now.Hour = 8;
    Now.Minute = 5;
    Now.Second = 7;
    Now.Hundredths = 4;
    EXPECT_EQ(DateText(), "03-09-07");
    EXPECT_EQ(TimeText(false, false), "08:05");
    EXPECT_EQ(TimeText(true, false), "08:05:07");
    EXPECT_EQ(TimeText(true, true), "08:05:07.04");
    // The two flags are independent: hundredths can follow the minutes directly.
    EXPECT_EQ(TimeText(false, true), "08:05.04");
    Now.Year = 2000;
    Now.Month = 12;
    Now.Day = 31;
    EXPECT_EQ(DateText(), "12-31-00");
}

}  // namespace
}  // namespace door
