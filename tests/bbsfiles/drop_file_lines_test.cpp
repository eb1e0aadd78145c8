// The line reader every text drop file goes through, on the line ends hosts
// mix, and the number reader's rule for numbers longer than any field.
#include "door/bbsfiles/drop_file_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "door/platform/dos_files.h"
#include "support/door_test.h"

namespace door::test {
namespace {

std::vector<std::string> LinesOf(const std::string& bytes, size_t count = 52) {
    TempDir dir;
    dir.Write("drop.txt", bytes);
    DosFile file;
    EXPECT_EQ(file.Open(dir.Path() + "/drop.txt", Access::Read, Sharing::DenyWrite), 0);
    std::vector<std::string> lines = ReadDropFileLines(file, count);
    file.Close();
    return lines;
}

// CR LF, a lone LF and a lone CR are one line end each, however they mix;
// CR CR LF is one too. An empty line between two ends of different kinds is
// a line of its own: losing it shifts every later field of the file.
TEST(DropFileLines, MixedLineEndsKeepEveryLine) {
    using Lines = std::vector<std::string>;
    const struct {
        const char* Name;
        std::string Bytes;
        Lines Want;
    } cases[] = {
        {"CR LF then LF", "A\r\n\nB", {"A", "", "B"}},
        {"LF then CR LF", "A\n\r\nB", {"A", "", "B"}},
        {"CR LF then CR", "A\r\n\rB", {"A", "", "B"}},
        {"CR then LF after an empty line", "A\r\r\n\nB", {"A", "", "B"}},
        {"LF then CR", "A\n\rB", {"A", "", "B"}},
        {"two lone CRs", "A\r\rB", {"A", "", "B"}},
        {"two lone CRs at the end", "A\r\r", {"A", ""}},
        {"CR CR LF is one line end", "A\r\r\nB\r\r\nC\r\r\n", {"A", "B", "C"}},
        {"CR CR LF after an empty line", "A\r\r\n\r\r\nB\r\r\n", {"A", "", "B"}},
        {"CR LF, LF and CR in turn", "A\r\nB\nC\rD\r\n\n\rE", {"A", "B", "C", "D", "", "", "E"}},
        {"a last line without an end", "A\r\nB", {"A", "B"}},
        {"Ctrl-Z after CR CR",
         "A\r\r\x1A"
         "B",
         {"A", ""}},
        {"a byte-order mark before the first line",
         "\xEF\xBB\xBF"
         "A\r\nB\r\n",
         {"A", "B"}},
        {"a byte-order mark only at the start",
         "A\r\n\xEF\xBB\xBF"
         "B\r\n",
         {"A",
          "\xEF\xBB\xBF"
          "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LinesOf(c.Bytes), c.Want);
    }
}

// The count stops the reader after that many lines, an empty line ended by
// a lone CR among them.
TEST(DropFileLines, CountStopsAfterAnEmptyLine) {
    EXPECT_EQ(LinesOf("A\r\rB\r\n", 2), (std::vector<std::string>{"A", ""}));
    EXPECT_EQ(LinesOf("A\r\n\nB\n", 2), (std::vector<std::string>{"A", ""}));
}

// Up to 18 digits a number is read as it is; past 18 it stands for the
// largest, UINT64_MAX, so that every field's range refuses it; anything but
// digits between blanks is no number, however long.
TEST(DropFileLines, WholeNumbersAndTheEighteenDigitRule) {
    const struct {
        const char* Text;
        bool Number;
        uint64_t Value;
    } cases[] = {
        {"0", true, 0},
        {" 42\t", true, 42},
        {"000000000000000007", true, 7},
        {"999999999999999999", true, 999999999999999999ULL},
        {"100000000000000000", true, 100000000000000000ULL},
        {"1000000000000000000", true, UINT64_MAX},   // 19 digits
        {"9999999999999999999", true, UINT64_MAX},   // 19 digits, below UINT64_MAX
        {"18446744073709551615", true, UINT64_MAX},  // UINT64_MAX itself
        {"99999999999999999999999", true, UINT64_MAX},
        {"0000000000000000001", true, UINT64_MAX},  // 19 digits, leading zeros too
        {"", false, 0},
        {"  ", false, 0},
        {"-1", false, 0},
        {"+5", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
        {"12345678901234567x9", false, 0},  // 19 characters, one no digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        uint64_t value = 12345;
        EXPECT_EQ(ParseWholeNumber(c.Text, value), c.Number);
        if (c.Number) {
            EXPECT_EQ(value, c.Value);
        }
    }
}

}  // namespace
}  // namespace door::test
