// Code page 437 glyphs: the control-code symbols, the letters and box
// drawing above 127, the blanks, and the way back from Unicode.
#include "door/line/cp437.h"

#include <gtest/gtest.h>

namespace door {
namespace {

TEST(Cp437, ControlCodesShowAsThePcSymbols) {
    // Indexed by byte value, so entry 0x01 is the white smiley U+263A; entry 0 is a plain space,
    // since NUL shows as a blank.
    const char32_t expected[32] = {
        U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
        U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
        U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
        U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    };
    for (int b = 0; b < 32; ++b) EXPECT_EQ(Cp437ToUnicode(uint8_t(b)), expected[b]) << b;
}

struct GlyphCase {
    uint8_t Byte;
    const char* Utf8;
};

TEST(Cp437, SampleAsUtf8) {
    const GlyphCase cases[] = {
        {0x00, " "},      {0x20, " "},      {0x41, "A"},      {0x7E, "~"},      {0x7F, "\u2302"},
        {0x80, "\u00C7"}, {0x81, "\u00FC"}, {0x9B, "\u00A2"}, {0x9E, "\u20A7"}, {0xA8, "\u00BF"},
        {0xB0, "\u2591"}, {0xB3, "\u2502"}, {0xC4, "\u2500"}, {0xC9, "\u2554"}, {0xCD, "\u2550"},
        {0xDB, "\u2588"}, {0xDF, "\u2580"}, {0xE0, "\u03B1"}, {0xE1, "\u00DF"}, {0xE6, "\u00B5"},
        {0xF9, "\u2219"}, {0xFA, "\u00B7"}, {0xFB, "\u221A"}, {0xFE, "\u25A0"}, {0xFF, " "},
        {0x01, "\u263A"}, {0x1F, "\u25BC"},
    };
    // The string is built with a length so that byte 0x00 goes in as one character instead of
    // ending it; int() makes a failure print the number.
    for (const GlyphCase& c : cases)
        EXPECT_EQ(Cp437ToUtf8(std::string(1, char(c.Byte))), c.Utf8) << int(c.Byte);
    EXPECT_EQ(Cp437ToUtf8("\xFE Wait"), "\u25A0 Wait");
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
    // 0 and 255 stay out because both show as a plain space, which maps back to 0x20.
    for (int b = 1; b < 255; ++b) {
        std::optional<uint8_t> back = UnicodeToCp437(Cp437ToUnicode(uint8_t(b)));
        // Stops here on an empty result, before the next line dereferences it.
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, b);
    }
    // One way only: a no-break space gives 0xFF, though 0xFF itself shows as U+0020.
    EXPECT_EQ(UnicodeToCp437(U'\u00A0'), 0xFF);
    EXPECT_FALSE(UnicodeToCp437(U'\u20AC').has_value());
    EXPECT_FALSE(UnicodeToCp437(0x1F600).has_value());
}

// One character of each encoded length, 1 to 4 bytes, appended to the same string; U+00E9 splits
// into 00011 and 101001, giving C3 A9.
TEST(Cp437, Utf8EncodingLengths) {
    std::string out;
    AppendUtf8(out, U'a');
    AppendUtf8(out, U'\u00E9');
    AppendUtf8(out, U'\u2588');
    AppendUtf8(out, 0x1F600);
    EXPECT_EQ(out, "a\xC3\xA9\xE2\x96\x88\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace door
