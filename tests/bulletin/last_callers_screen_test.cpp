// The bulletin's screen for an ANSI, an AVATAR and a plain-text caller, in
// process on the sample BBS: what the caller receives, what the local screen
// memory holds, and both against the picture the screen must make.
#include "bulletin/last_callers_screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "bulletin/last_callers.h"
#include "door/core/session_record.h"
#include "door/line/cp437.h"
#include "door/line/local_console.h"
#include "door/session/start_up.h"
#include "e2e/program_run.h"
#include "kiva/file.h"
#include "support/ansi_render.h"
#include "support/case_name.h"
#include "support/door_test.h"

namespace lastcallers {
namespace {

using namespace door;
using door::test::RunCommand;

class ScreenTest : public door::test::DoorTest {
  protected:
    // Runs the bulletin up to its prompt for a caller whose Enter is already
    // on the line, and returns what the caller received.
    // A history other than the sample's replaces it when given.
    std::string RunFor(const std::string& graphics, const std::string& historyBytes = "") {
        std::string bbs = Dir.Path() + "/bbs";
        EXPECT_EQ(RunCommand({door::test::SampleBbsPath(), bbs, "38400", graphics}), 0);
        if (!historyBytes.empty()) Dir.Write("bbs/LASTCALL.BBS", historyBytes);
        EXPECT_EQ(chdir(bbs.c_str()), 0);
        if (!History.empty()) Dir.Write("bbs/LASTCALL.BBS", History);
        setenv("RA", bbs.c_str(), 1);
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        CallerFd = fds[1];
        setenv("KivaLine", ("fd:" + std::to_string(fds[0])).c_str(), 1);
        SendFromCaller("\r");
        // The caller reads while the door writes, as a terminal does.
        std::string received;
        std::thread reader([&] {
            char buf[4096];
            ssize_t n;
            while ((n = read(CallerFd, buf, sizeof buf)) > 0) received.append(buf, size_t(n));
        });
        int code = door::test::RunDoor([] {
            Bulletin = BulletinState{};
            Bulletin.NormalColour = 11;
            Bulletin.FirstTimeColour = 14;
            StartDoor();
            kiva::File history;
            ASSERT_EQ(history.Open("LASTCALL.BBS", kiva::Access::Read, kiva::Sharing::DenyNone), 0);
            FillCallerTable(history);
            DrawLastCallersScreen();
            Screen = Rows();
        });
        EXPECT_EQ(code, 0);
        unsetenv("RA");
        reader.join();  // the door has closed its end of the line
        return received;
    }

    // The local screen as UTF-8 rows.
    static std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int r = 1; r <= ScreenRows; ++r) {
            std::string row;
            for (int c = 1; c <= ScreenColumns; ++c) {
                uint8_t ch = *ScreenCell(c, r);
                AppendCp437AsUtf8(row, ch == 0 ? ' ' : ch);
            }
            rows.push_back(row);
        }
        return rows;
    }

    static inline std::vector<std::string> Screen;
    // LASTCALL.BBS in place of the sample's, when not empty.
    std::string History;
};

// The rows the table fills: the last eight of the sample's callers.
const char* TableRows[] = {
    "NO USER AT THIS TIME        │ UNKNOWN LOCATION          │ 00-00 │ 00-00 │ 0",
    "Kip Loranger                │ Coldwater Bay             │ 12:00 │ 12:07 │ 28800",
    "Sysop                       │ Local console             │ 13:10 │ 13:55 │ 0",
    "Odile Brennock              │ St. Ambrose               │ 15:22 │ 15:48 │ 2400",
    "Reuben Castellane           │ Ironvale                  │ 17:05 │ 17:30 │ 33600",
    "Wynn Halloway               | Drumlin Falls             | 19:41 | 20:03 | 14400",
    "Petra Sundqvist             : North Tarrow              : 21:17 : 21:59 : 9600",
    "Lazlo Marchetti             . Eastport                  . 23:02 . 23:46 . 19200",
};

void ExpectThePicture(const std::vector<std::string>& rows) {
    std::vector<std::string> picture = door::test::BulletinPicture();
    ASSERT_EQ(picture.size(), 21u);
    ASSERT_GE(rows.size(), 22u);
    for (int r = 1; r <= 21; ++r) {
        std::string expected =
            r >= 13 && r <= 20 ? door::test::Pad80(TableRows[r - 13]) : picture[r - 1];
        EXPECT_EQ(rows[r - 1], expected) << "row " << r;
    }
    EXPECT_EQ(rows[21], door::test::Pad80(std::string(33, ' ') + "PRESS ENTER"));
}

TEST_F(ScreenTest, AnsiCallerAndLocalScreenShowThePicture) {
    std::string bytes = RunFor("ansi");
    ExpectThePicture(Screen);
    std::vector<std::string> rendered = door::test::RenderAnsi(bytes);
    ASSERT_EQ(rendered.size(), 25u) << "python3-pyte is needed";
    ExpectThePicture(rendered);
    // The caller's screen and the local screen agree cell for cell above the
    // status line.
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(rendered[r - 1], Screen[r - 1]) << "row " << r;

    // Colours the local screen holds: first-time callers' names in their own
    // colour, the rest of the table in the normal one.
    EXPECT_EQ(ScreenAttr(1, 14) & 0x0F, 14);  // Kip Loranger, first call
    EXPECT_EQ(ScreenAttr(31, 14) & 0x0F, 11);
    EXPECT_EQ(ScreenAttr(1, 16) & 0x0F, 11);  // Odile Brennock, second call
    EXPECT_EQ(ScreenAttr(34, 22) & 0x0F, 7);  // the prompt's first phase
}

// One 118-byte LASTCALL.BBS record: the name at 1, times called at 101.
std::string HistoryRecord(const std::string& name, int32_t timesCalled) {
    std::string record(118, '\0');
    record[1] = char(name.size());
    record.replace(2, name.size(), name);
    for (int i = 0; i < 4; ++i) record[101 + i] = char(uint32_t(timesCalled) >> (8 * i));
    return record;
}

TEST_F(ScreenTest, OnlyAFirstCallIsInTheFirstTimeColour) {
    // Three callers, then rows without a caller, which count no calls.
    RunFor("ansi", HistoryRecord("Zero Calls", 0) + HistoryRecord("First Call", 1) +
                       HistoryRecord("Third Call", 3));
    struct Row {
        int ScreenRow;
        const char* Name;
        int Colour;
    };
    const Row rows[] = {{13, "Zero Calls", 11},
                        {14, "First Call", 14},
                        {15, "Third Call", 11},
                        {16, "NO USER AT THIS TIME", 11},
                        {20, "NO USER AT THIS TIME", 11}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ScreenRow);
        ASSERT_EQ(Screen[r.ScreenRow - 1].substr(0, strlen(r.Name)), r.Name);
        for (int column = 1; column <= int(strlen(r.Name)); ++column)
            EXPECT_EQ(ScreenAttr(column, r.ScreenRow) & 0x0F, r.Colour) << column;
    }
}

TEST_F(ScreenTest, AvatarCallerGetsAvatarCodes) {
    std::string avatar = RunFor("avatar");
    ExpectThePicture(Screen);
    EXPECT_NE(avatar.find("\x16\x08\x0E\x01"), std::string::npos);  // goto column 1, row 14
    EXPECT_NE(avatar.find("\x16\x01"), std::string::npos);          // colour
}

TEST_F(ScreenTest, PlainCallerGetsNoCodesButTheArtsOwn) {
    std::string plain = RunFor("plain");
    // The art is the same for every caller; a plain terminal cannot move the
    // cursor up, so the table cannot be placed in its frame.
    std::vector<std::string> picture = door::test::BulletinPicture();
    for (int r = 1; r <= 12; ++r) EXPECT_EQ(Screen[r - 1], picture[r - 1]) << "row " << r;
    // The only code of the door's own is the clear screen a caller who wants
    // it gets; after the art, which carries its own ANSI codes, the table is
    // placed with line ends, blanks and backspaces: no escape is sent.
    EXPECT_NE(plain.find(":\b \b\x16\x01\x03\x0C"), std::string::npos);
    size_t afterArt = plain.find("NO USER AT THIS TIME");
    ASSERT_NE(afterArt, std::string::npos);
    EXPECT_EQ(plain.find('\x1B', afterArt), std::string::npos);
    EXPECT_EQ(plain.find('\x16', afterArt), std::string::npos);
}

// One 118-byte history record, built from the record's offsets.
std::string HistoryRecord(const std::string& name, const std::string& location,
                          const std::string& on = "10:00", const std::string& off = "10:30") {
    std::string r(118, '\0');
    auto text = [&r](size_t offset, const std::string& t) {
        r[offset] = char(t.size());
        r.replace(offset + 1, t.size(), t);
    };
    text(1, name);
    text(73, location);
    r[99] = char(2400 & 0xFF);
    r[100] = char(2400 >> 8);
    r[101] = 5;  // times called
    text(105, on);
    text(111, off);
    return r;
}

// What callers typed in their names and locations is shown as typed and
// acts on neither screen: no hang-up, no wait, no field of this caller, no
// clear, no AVATAR repeat, no colour or cursor code.
class TypedFields : public ScreenTest, public ::testing::WithParamInterface<const char*> {
  protected:
    const std::string Name =
        "Eve\x0BX\x01\x06"
        "A\x1B[2J\x16\x19`f14:";
    const std::string Location = "\x19Z\x05`g1,1:Home";
    const std::string NameShown = "Eve?X??A?[2J??`f14:";
    const std::string LocationShown = "?Z?`g1,1:Home";
};

TEST_P(TypedFields, DriveNothing) {
    const std::string graphics = GetParam();
    History = HistoryRecord(Name, Location);
    Screen.clear();
    std::string bytes = RunFor(graphics);
    // The prompt was reached with the caller's Enter still unread.
    ASSERT_EQ(Screen.size(), 25u);
    EXPECT_NE(bytes.find("PRESS ENTER"), std::string::npos);
    EXPECT_NE(bytes.find(NameShown), std::string::npos);
    EXPECT_NE(bytes.find(LocationShown), std::string::npos);
    EXPECT_EQ(bytes.find(Name.substr(0, 4)), std::string::npos);
    EXPECT_EQ(bytes.find("\x16\x19"), std::string::npos);
    EXPECT_EQ(bytes.find("\x1B[2J"), bytes.rfind("\x1B[2J"));  // the door's own clear only
    if (graphics == "plain") return;  // a plain terminal cannot place the table
    EXPECT_EQ(Screen[21], door::test::Pad80(std::string(33, ' ') + "PRESS ENTER"));
    EXPECT_EQ(Screen[12],
              door::test::Pad80(NameShown + std::string(28 - NameShown.size(), ' ') + "│ " +
                                LocationShown + std::string(26 - LocationShown.size(), ' ') +
                                "│ 10:00 │ 10:30 │ 2400"));
    EXPECT_EQ(Screen[13], door::test::Pad80(TableRows[0]));
    EXPECT_EQ(ScreenAttr(31, 13) & 0x0F, 11);
    EXPECT_EQ(ScreenAttr(43, 13) & 0x0F, 11);
    if (graphics != "ansi") return;
    // The caller's screen shows the same.
    std::vector<std::string> rendered = door::test::RenderAnsi(bytes);
    ASSERT_EQ(rendered.size(), 25u) << "python3-pyte is needed";
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(rendered[r - 1], Screen[r - 1]) << "row " << r;
}

// Log-on and log-off fields are taken only as "HH:MM": five ^A (each would
// wait for an Enter) and a code that hides the text are no times, and the
// row shows none; neither reaches the caller.
TEST_P(TypedFields, TimesThatAreNotClockTimesShowAsNone) {
    const std::string graphics = GetParam();
    History = HistoryRecord("Eve", "Home", "\x01\x01\x01\x01\x01", "\x1B[8m") +
              HistoryRecord("Bob", "Away", "1:05", "12-30");
    Screen.clear();
    std::string bytes = RunFor(graphics);
    ASSERT_EQ(Screen.size(), 25u);
    EXPECT_NE(bytes.find("PRESS ENTER"), std::string::npos);
    EXPECT_EQ(bytes.find("\x1B[8m"), std::string::npos);
    EXPECT_EQ(bytes.find("\x01\x01"), std::string::npos);
    EXPECT_EQ(bytes.find("1:05"), std::string::npos);
    EXPECT_EQ(bytes.find("12-30"), std::string::npos);
    if (graphics == "plain") return;
    EXPECT_EQ(Screen[21], door::test::Pad80(std::string(33, ' ') + "PRESS ENTER"));
    EXPECT_EQ(Screen[12], door::test::Pad80("Eve" + std::string(25, ' ') + "│ Home" +
                                            std::string(22, ' ') + "│ 00-00 │ 00-00 │ 2400"));
    EXPECT_EQ(Screen[13], door::test::Pad80("Bob" + std::string(25, ' ') + "│ Away" +
                                            std::string(22, ' ') + "│ 00-00 │ 00-00 │ 2400"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TypedFields, ::testing::Values("ansi", "avatar", "plain"),
                         [](const ::testing::TestParamInfo<const char*>& kind) {
                             return door::test::CaseName(kind.param);
                         });

}  // namespace
}  // namespace lastcallers
