// The tokenizer as a table: byte strings and the actions they give, each
// action written out with what the tokenizer holds for it.
#include "door/line/escape_tokenizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/case_name.h"

namespace door {
namespace {

// "print A", "exec 0D", "cancel", "esc ( B", "csi ? 25 h"; parameters
// joined by ";", the intermediates before the final byte.
std::string Describe(const EscapeTokenizer& t, EscapeAction action, uint8_t b) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", b);
    switch (action) {
        case EscapeAction::Print:
            return b >= 0x20 && b < 0x7F ? std::string("print ") + char(b)
                                         : "print " + std::string(hex);
        case EscapeAction::Execute:
            return "exec " + std::string(hex);
        case EscapeAction::Cancel:
            return "cancel";
        case EscapeAction::EscDispatch:
            return "esc " + std::string(t.Intermediates()) +
                   (t.Intermediates().empty() ? "" : " ") + char(t.Final());
        case EscapeAction::CsiDispatch: {
            std::string s = "csi ";
            if (t.Marker()) s += std::string(1, char(t.Marker())) + " ";
            for (int i = 0; i < t.ParamCount(); ++i)
                s += (i ? ";" : "") + std::to_string(t.Param(i));
            if (t.ParamCount()) s += " ";
            if (!t.Intermediates().empty()) s += std::string(t.Intermediates()) + " ";
            return s + char(t.Final());
        }
        case EscapeAction::None:
            break;
    }
    return {};
}

std::string Tokens(const std::string& bytes, EscapeTokenizer& t) {
    std::string out;
    for (char c : bytes) {
        std::string d = Describe(t, t.Feed(uint8_t(c)), uint8_t(c));
        if (!d.empty()) out += (out.empty() ? "" : ", ") + d;
    }
    return out;
}

std::string Repeat(int count, const std::string& each) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i ? ";" : "") + each;
    return s;
}

struct TokenCase {
    const char* Name;
    std::string Bytes;
    std::string Actions;
    bool OpenAfter = false;  // a sequence still open at the end
};

class Tokenizer : public ::testing::TestWithParam<TokenCase> {};

TEST_P(Tokenizer, GivesTheActions) {
    EscapeTokenizer t;
    EXPECT_EQ(Tokens(GetParam().Bytes, t), GetParam().Actions);
    EXPECT_EQ(t.InSequence(), GetParam().OpenAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Tokenizer,
    ::testing::Values(TokenCase{"Text", "Hi\r\n", "print H, print i, exec 0D, exec 0A"},
                      TokenCase{"AboveAscii", "\xC4\x7F", "print C4, print 7F"},
                      TokenCase{"Colour", "\x1B[1;33m", "csi 1;33 m"},
                      TokenCase{"NoParameters", "\x1B[H", "csi H"},
                      TokenCase{"EmptyParameters", "\x1B[;;H", "csi 0;0;0 H"},
                      // Private markers are kept, each of the four.
                      TokenCase{"PrivateMode", "\x1B[?25h", "csi ? 25 h"},
                      TokenCase{"Markers", "\x1B[>1c\x1B[<0;1;1M\x1B[=5h",
                                "csi > 1 c, csi < 0;1;1 M, csi = 5 h"},
                      // Parameters are held at 9999, never end the sequence, never wrap.
                      TokenCase{"HugeParameter", "\x1B[99999999999;65537H", "csi 9999;9999 H"},
                      TokenCase{"LeadingZeros", "\x1B[0000012C", "csi 12 C"},
                      // Past the hundredth a parameter is dropped, and the sequence goes on.
                      TokenCase{"HundredParameters", "\x1B[" + Repeat(99, "0") + ";7m",
                                "csi " + Repeat(99, "0") + ";7 m"},
                      TokenCase{"PastTheHundredth",
                                "\x1B[" + Repeat(100, "1") + ";2;3;" + std::string(500, ';') + "4m",
                                "csi " + Repeat(100, "1") + " m"},
                      // Intermediates, of ESC and of CSI sequences.
                      TokenCase{"CharacterSet", "\x1B(B", "esc ( B"},
                      TokenCase{"TwoIntermediates", "\x1B$)A", "esc $) A"},
                      TokenCase{"CursorStyle", "\x1B[1 q", "csi 1   q"},
                      TokenCase{"TooManyIntermediatesDropped", "\x1B[1 !\"pX", "print X"},
                      TokenCase{"SaveCursor",
                                "\x1B"
                                "7",
                                "esc 7"},
                      // CAN and SUB abandon a sequence wherever they come.
                      TokenCase{"CanInParameters",
                                "\x1B[12\x18"
                                "A",
                                "cancel, print A"},
                      TokenCase{"SubAfterEsc",
                                "\x1B\x1A"
                                "A",
                                "cancel, print A"},
                      TokenCase{"CanInIntermediates", "\x1B[1 \x18q", "cancel, print q"},
                      TokenCase{"CanOutsideIsAControl", "\x18\x1A", "exec 18, exec 1A"},
                      // ESC starts afresh: nothing of the sequence it cut is kept.
                      TokenCase{"EscInsideCsi", "\x1B[5;9\x1B[2H", "csi 2 H"},
                      TokenCase{"EscAfterMarker",
                                "\x1B[?5\x1B"
                                "8",
                                "esc 8"},
                      // Controls inside a sequence are carried out; it goes on.
                      TokenCase{"ControlsInside", "\x1B[1\b\r;2H", "exec 08, exec 0D, csi 1;2 H"},
                      TokenCase{"ControlAfterEsc", "\x1B\n7", "exec 0A, esc 7"},
                      TokenCase{"DelInsideIgnored",
                                "\x1B[1\x7F"
                                "A",
                                "csi 1 A"},
                      // A byte above ASCII ends a sequence and is text.
                      TokenCase{"AboveAsciiEnds",
                                "\x1B[1\x82"
                                "A",
                                "print 82, print A"},
                      // Malformed CSIs are swallowed up to their final byte.
                      TokenCase{"MarkerLate", "\x1B[1?5hA", "print A"},
                      TokenCase{"Colon", "\x1B[4:3mA", "print A"},
                      TokenCase{"ParameterAfterIntermediate", "\x1B[1 2qA", "print A"},
                      // Sequences still open.
                      TokenCase{"OpenEsc", "\x1B", "", true},
                      TokenCase{"OpenCsi", "\x1B[12;", "", true},
                      TokenCase{"OpenIgnore", "\x1B[1?", "", true}),
    test::ByCaseName());

TEST(TokenizerTest, ASequenceSplitAnywhereGivesTheSameActions) {
    const std::string bytes =
        "A\x1B[?25h\x1B[1;33;44mB\x1B(0\x1B[2 q\x1B[12\x18"
        "C";
    EscapeTokenizer whole;
    std::string want = Tokens(bytes, whole);
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        EscapeTokenizer t;
        std::string got = Tokens(bytes.substr(0, cut), t);
        std::string rest = Tokens(bytes.substr(cut), t);
        if (!got.empty() && !rest.empty()) got += ", ";
        EXPECT_EQ(got + rest, want) << cut;
    }
}

TEST(TokenizerTest, ADispatchForgetsTheSequenceBefore) {
    EscapeTokenizer t;
    Tokens("\x1B[?1;2;3 h", t);
    EXPECT_EQ(Tokens("\x1B[m", t), "csi m");
    EXPECT_EQ(t.ParamCount(), 0);
    EXPECT_EQ(t.Marker(), 0);
    EXPECT_TRUE(t.Intermediates().empty());
}

}  // namespace
}  // namespace door
