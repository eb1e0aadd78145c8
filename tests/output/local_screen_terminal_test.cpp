// The local screen follows every escape sequence as the caller's terminal
// does: each case goes through the whole output pass for an ANSI caller,
// and the sysop's screen must show what a terminal emulator (pyte) draws of
// the bytes the caller received. Where pyte itself departs from the
// terminals it models, the expected rows are written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/output/door_output.h"
#include "output/output_fixture.h"
#include "support/ansi_render.h"
#include "support/case_name.h"

namespace door::test {
namespace {

struct ScreenCase {
    const char* Name;
    std::string Bytes;
};

class LocalScreenTest : public OutputTest {
  protected:
    // The local screen's rows after the bytes, and the bytes the caller got.
    std::vector<std::string> Show(const std::string& bytes, std::string& received) {
        Start(Terminal::Ansi);
        ReadCaller();
        DoorWrite(bytes);
        received = ReadCaller();
        std::vector<std::string> rows;
        for (int row = 1; row <= 25; ++row) rows.push_back(ScreenRow(row));
        return rows;
    }
};

class LikeTheCallersTerminal : public LocalScreenTest,
                               public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(LikeTheCallersTerminal, LocalScreenIsPytesScreen) {
    std::string received;
    std::vector<std::string> local = Show(GetParam().Bytes, received);
    EXPECT_EQ(received, GetParam().Bytes);  // the caller gets the bytes as they are
    std::vector<std::string> terminal = RenderAnsi(received);
    if (terminal.empty()) GTEST_SKIP() << "python3-pyte is not installed";
    EXPECT_EQ(local, terminal);
}

std::string Params(int count, const std::string& each) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i ? ";" : "") + each;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, LikeTheCallersTerminal,
    ::testing::Values(
        // Private modes: the cursor shown, the wrap mode of a display file.
        ScreenCase{"CursorShown", "X\x1B[?25hAB"}, ScreenCase{"WrapMode", "A\x1B[?7hB\x1B[?7lC"},
        ScreenCase{"SecondaryAttributes", "A\x1B[>1cB"},
        ScreenCase{"ManyPrivateModes", "A\x1B[?" + Params(20, "1049") + "hB"},
        // Huge parameters are read whole.
        ScreenCase{"FarRight", "\x1B[300CX"}, ScreenCase{"HugeColour", "A\x1B[99999mB"},
        ScreenCase{"PastSixteenBits", "A\x1B[3;1H\x1B[65536;1mB\x1B[70000CC"},
        ScreenCase{"LeadingZeros", "\x1B[0003;0004H\x1B[000012CX"},
        // More than sixteen parameters.
        ScreenCase{"SeventeenColours", "A\x1B[" + Params(17, "0") + ";1mB"},
        ScreenCase{"PastTheHundredth", "A\x1B[" + Params(120, "0") + ";1mB"},
        // Intermediates: the cursor style, a character set.
        ScreenCase{"CursorStyle", "A\x1B[1 qB"}, ScreenCase{"CharacterSet", "A\x1B(BC\x1B)0D"},
        // The cursor kept and taken back by ESC 7 and ESC 8.
        ScreenCase{"CursorKept",
                   "AB\x1B"
                   "7\x1B[5;9HCD\x1B"
                   "8EF"},
        // CAN abandons a sequence; nothing of it is shown. (SUB, ^Z, never
        // gets this far: the control codes take it.)
        ScreenCase{"CanInParameters",
                   "A\x1B[12\x18"
                   "BC"},
        ScreenCase{"CanAfterSeparator",
                   "A\x1B[1;\x18"
                   "BC"},
        ScreenCase{"CanAfterEsc",
                   "A\x1B\x18"
                   "BC"},
        // A control inside a sequence is carried out, and the sequence goes on.
        ScreenCase{"BackspaceInside", "ABC\x1B[1\bDX"},
        ScreenCase{"LineEndInside", "AB\x1B[\r\n3CX"}),
    ByCaseName());

// Where pyte 0.8 departs from the terminals: it ends a CSI at an ESC
// without starting the new sequence, shows what follows "<" or "=", and
// takes an intermediate other than a blank, or ":", for the final byte.
struct HandCase {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Rows;  // the first rows; the rest are blank
};

class LikeATerminal : public LocalScreenTest, public ::testing::WithParamInterface<HandCase> {};

TEST_P(LikeATerminal, LocalScreenIsTheTerminalsScreen) {
    std::string received;
    std::vector<std::string> local = Show(GetParam().Bytes, received);
    EXPECT_EQ(received, GetParam().Bytes);
    std::vector<std::string> want(25, std::string(80, ' '));
    for (size_t i = 0; i < GetParam().Rows.size(); ++i) want[i] = Pad80(GetParam().Rows[i]);
    EXPECT_EQ(local, want);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, LikeATerminal,
    ::testing::Values(HandCase{"EscInsideCsi", "A\x1B[5;\x1B[2;3HB", {"A", "  B"}},
                      HandCase{"EscThenOtherInsideCsi",
                               "A\x1B[5;\x1B"
                               "7B",
                               {"AB"}},
                      HandCase{"EqualsMarker", "A\x1B[=5hB", {"AB"}},
                      HandCase{"LessThanMarker", "A\x1B[<5hB", {"AB"}},
                      HandCase{"DollarIntermediate", "A\x1B[1$pB", {"AB"}},
                      HandCase{"QuoteIntermediate", "A\x1B[1;2\"pB", {"AB"}},
                      HandCase{"ColonSubParameters", "A\x1B[4:3mB", {"AB"}},
                      HandCase{"MarkerAfterParameters", "A\x1B[1?5hB", {"AB"}}),
    ByCaseName());

}  // namespace
}  // namespace door::test
