// The console's own line input: keys from the sysop's keyboard only, echoed
// at the cursor, with BS, the length limit and the end without a keyboard.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "door/core/session_record.h"
#include "door/line/local_console.h"
#include "support/door_test.h"

namespace door::test {
namespace {

struct LineCase {
    const char* name;
    std::string keys;
    size_t limit;
    std::string line;  // what is returned
    std::string echo;  // row 1 afterwards, up to its last non-blank
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsoleLineInput : public DoorTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ConsoleLineInput, ReadsAndEchoes) {
    const LineCase& c = GetParam();
    ConWindow(1, 1, 80, 25);
    ConClrScr();
    ConPushTestKeys(c.keys + "after");
    EXPECT_EQ(ConReadLine(c.limit), c.line);
    std::string row = ScreenRow(1);
    EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.echo);
    // Enter ends the line with a line end; later keys stay queued.
    if (c.keys.find('\r') != std::string::npos) {
        EXPECT_EQ(CursorColumn(), 1);
        EXPECT_EQ(CursorRow(), 2);
        EXPECT_EQ(ConReadLine(), "after");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleLineInput,
    ::testing::Values(LineCase{"Plain", "chat.log\r", 255, "chat.log", "chat.log"},
                      LineCase{"Backspace", "ab\bc\b\b\bd\r", 255, "d", "d"},
                      // Extended keys (NUL and the code) and control keys are not text.
                      LineCase{"ExtendedAndControlKeys",
                               std::string("a\0\x48\x1B\x01"
                                           "b\r",
                                           7),
                               255, "ab", "ab"},
                      LineCase{"Limit", "abcdefgh\r", 5, "abcde", "abcde"},
                      LineCase{"EightBit", "\x8E\xE1\r", 255, "\x8E\xE1", "\x8E\xE1"}),
    [](const ::testing::TestParamInfo<LineCase>& c) { return std::string(c.param.name); });

TEST(ConsoleLineInputHeadless, EndsAtOnceWithoutAKeyboard) {
    ResetSession();
    // No keys queued and no view: nothing will ever be typed.
    while (ConKeyPressed()) ConReadKey();
    EXPECT_EQ(ConReadLine(), "");
    ResetSession();
}

}  // namespace
}  // namespace door::test
