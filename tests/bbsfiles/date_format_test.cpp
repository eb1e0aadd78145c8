// FormatDate: the four formats, the caller's own format, invalid dates and
// odd inputs.
#include "door/bbsfiles/date_format.h"

#include <string>

#include "door/core/session_record.h"
#include "support/case_name.h"
#include "support/door_test.h"

namespace door::test {
namespace {

struct DateCase {
    const char* Input;
    int Format;
    uint8_t CallerFormat;  // ExitInfo.DateFormat
    const char* Output;
};

class FormatDateTest : public DoorTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(FormatDateTest, Formats) {
    Session.ExitInfo.DateFormat = GetParam().CallerFormat;
    EXPECT_EQ(FormatDate(GetParam().Input, GetParam().Format), GetParam().Output);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatDateTest,
    ::testing::Values(
        DateCase{"12-25-96", 1, 0, "25-12-96 "}, DateCase{"12-25-96", 2, 0, "12-25-96 "},
        DateCase{"12-25-96", 3, 0, "96-12-25 "}, DateCase{"12-25-96", 4, 0, "25-Dec-96"},
        DateCase{"01-05-03", 4, 0, "05-Jan-03"}, DateCase{"06-15-50", 4, 0, "15-Jun-50"},
        // The caller's own format, and wrong format numbers.
        DateCase{"12-25-96", 0, 3, "96-12-25 "}, DateCase{"12-25-96", 0, 0, "25-Dec-96"},
        DateCase{"12-25-96", 0, 9, "25-Dec-96"}, DateCase{"12-25-96", 7, 1, "25-Dec-96"},
        DateCase{"12-25-96", 256 + 2, 0, "12-25-96 "},
        // Invalid dates.
        DateCase{"13-01-96", 1, 0, "Invalid  "}, DateCase{"00-00-00", 4, 0, "Invalid  "},
        DateCase{"01-32-00", 2, 0, "Invalid  "}, DateCase{"01-00-00", 2, 0, "Invalid  "},
        DateCase{"xx-25-96", 2, 0, "Invalid  "}, DateCase{"", 4, 0, "Invalid  "},
        DateCase{"01-31-00", 1, 0, "31-01-00 "},
        // Pieces are copied as they stand; separators kept only by format 4.
        DateCase{"12/25/96", 4, 0, "25/Dec/96"}, DateCase{"12/25/96", 2, 0, "12-25-96 "},
        DateCase{" 1- 5-96", 1, 0, " 5- 1-96 "}, DateCase{"12-25", 2, 0, "12-25- "},
        // Only the first eight characters count.
        DateCase{"12-25-1996", 4, 0, "25-Dec-19"}, DateCase{"12-25-1996", 3, 0, "19-12-25 "}),
    [](const ::testing::TestParamInfo<DateCase>& c) {
        // The separators tell cases apart: each is spelt out.
        std::string date;
        for (const char* at = c.param.Input; *at; ++at)
            date += *at == '-'   ? "_"
                    : *at == '/' ? "_slash_"
                    : *at == ' ' ? "_blank_"
                                 : std::string(1, *at);
        return CaseName(date) + "_format" + std::to_string(c.param.Format) + "_caller" +
               std::to_string(c.param.CallerFormat);
    });

}  // namespace
}  // namespace door::test
