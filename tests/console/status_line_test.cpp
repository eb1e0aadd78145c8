// The status line: every page's two rows for a full caller record and an
// empty one, the redraw rules, the colours, the window kept above the status
// line, over-long caller texts, and the caller's age.
#include "door/console/status_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "door/console/status_pages.h"
#include "door/core/pc_console.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/line/caller_charset.h"
#include "door/line/key_reads.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "support/case_name.h"
#include "support/door_test.h"

namespace door {
namespace {

// An 80-column row with texts placed at their columns (from 1).
std::string Row(std::initializer_list<std::pair<int, std::string>> parts) {
    // The row starts as 80 blanks, so a column no part covers is expected to be a space. Columns
    // count from 1 and string offsets from 0: "[EMSI]" at 52 fills offsets 51 to 56. Where parts
    // overlap, the later one wins.
    std::string row(80, ' ');
    for (const auto& [column, text] : parts) {
        // Replacing past the end would lengthen the string, and the expected row could then never
        // match an 80-column screen row; this reports the bad part by its text instead.
        EXPECT_LE(column - 1 + text.size(), 80u) << text;
        row.replace(size_t(column - 1), text.size(), text);
    }
    return row;
}

// Colour bytes hold the background in the high half and the foreground in the low half: 15 on 1
// gives 0x1F. They must agree with the colours that SetUp configures.
constexpr uint8_t StatusAttr = 0x1F;  // bright white on blue
// 0x80 for blinking, 0x40 for background 4 and 0x0E for foreground 14 add up to 0xCE.
constexpr uint8_t AlertAttr = 0xCE;   // blinking yellow on red

// Fixture with known status colours, a grey text attribute and paging off. The caller record stays
// empty unless a test calls RichCaller, so the same pages can be checked with and without data.
class StatusLineTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        Session.ConfigRa.StatusFore = 15;
        Session.ConfigRa.StatusBack = 1;
        Session.ConfigRa.StatusAlertFore = 14;
        Session.ConfigRa.StatusAlertBack = 4;
        // The grey that normal text uses. The tests look for it after a page is drawn, since
        // drawing in the status colours must not change what the door writes next.
        Session.LocalAttr = 0x07;
        Dir.Write("PageStat.RA", "2\r\n");  // paging off
    }

    void TearDown() override {
        RemoveDoorDevice();
        DoorTest::TearDown();
    }

    // Writes characters and colours straight into the screen cells, past the window and the
    // cursor. Tests use it to lay down a marker such as 'Z' first: a cell that a page fails to
    // write, or wrongly writes, then shows up in the row comparison.
    void FillRows(int from, int to, char c, uint8_t attr) {
        for (int row = from; row <= to; ++row)
            for (int col = 1; col <= 80; ++col) {
                ScreenCell(col, row)[0] = uint8_t(c);
                ScreenCell(col, row)[1] = attr;
            }
    }

    // Gives every page something to show. The values are tied to the texts in RichPages, so a
    // change here needs the matching change there. The age of 21 on page 2 also depends on the
    // date the test clock gives.
    void RichCaller() {
        auto& x = Session.ExitInfo;
        x.UserName = "Jane Doe";
        x.Location = "Springfield, USA";
        x.Baud = 2400;
        x.EmsiSession = 1;
        x.Security = 100;
        x.TimeLimit = 45;
        x.Elapsed = 12;
        x.SysopNext = 1;
        x.WantChat = 1;
        Session.AnsiMode = true;
        Session.AvatarMode = true;
        Session.Node = 2;
        Session.ComPort = 2;
        x.VoicePhone = "555-1234";
        x.DataPhone = "555-9876";
        x.LastTime = "14:05";
        x.LastDate = "12-20-26";
        x.FirstDate = "03-15-94";
        x.TimesCalled = 321;
        // Dates are stored month first. Page 2 shows this one day first with a named month, as
        // 04-Jul-05.
        x.BirthDate = "07-04-05";
        x.UploadsK = 1234;
        x.Uploads = 56;
        x.DownloadsK = 7890;
        x.Downloads = 123;
        // Page 3 draws the lowest bit leftmost: 0x01 shows as X-------, 0x05 as X-X-----, 0x80 as
        // -------X and 0xFF as eight X's.
        const uint8_t flags[4] = {0x01, 0x05, 0x80, 0xFF};
        std::memcpy(x.Flags, flags, 4);
        x.LastCaller = "John Smith";
        x.TotalCalls = 98765;
        x.EventStatus = 1;
        x.EventStartTime = "03:00";
        x.EventErrorLevel = 5;
        // The blanks at both ends are there to be trimmed: page 4 shows "Com: likes chess".
        x.Comment = "  likes chess  ";
        x.MsgsPosted = 42;
        x.LastRead = 1500;
        Session.LanguageName = "English";
        x.Group = 3;
        x.Credit = 250;
        x.Handle = "JD";
        // Page 7 splits this text: "Term 2.0 " goes on row 24 and "SN1234" becomes the serial
        // number on row 25.
        x.EmsiSoftware = "Term 2.0 SN1234";
        x.EmsiRequests = "CHAT,NEWS";
        // Replaces the file SetUp wrote, which turns page 1's "[PAGE OFF]" into "[PAGE ON]".
        Dir.Write("PageStat.RA", "3\r\n");  // paging on
    }
};

// A page number from 1 to 10 with the two full rows it must leave on the screen. The tests add 10
// to the number when they ask for the page, which forces the drawing.
struct PageCase {
    int Page;
    std::string Row24;
    std::string Row25;
};

// Both help rows are the same for a full and an empty caller, so the two tables share them.
const std::string HelpRow24 = "ALT: [C]hat [G]arbage [H]angup [L]ockOut [N]extOn [Q]uit to BBS";
// The bytes 0x18 and 0x19 are the up and down arrows of the PC character set. The '-' after each
// also ends the hex escape; a hex digit in its place would be taken into the number.
const std::string HelpRow25 =
    "     [S]ecurity [O]verride Paging  \x18-Inc Time \x19-Dec Time  [F1]-[F7]=Extra Stats";

// What RichCaller's record must look like on each page. Texts of varying width move their
// neighbours or their own start: the request list on page 7 ends at column 79, so its 9 characters
// start at column 71.
std::vector<PageCase> RichPages() {
    return {
        {1,
         Row({{1, "Jane Doe from Springfield, USA at 2400 bps"},
              {52, "[EMSI]"},
              {59, "[PAGE ON]"},
              {70, "[Line: 2]"}}),
         Row({{1, "Security: 100   Time: 45 mins "},
              {39, "[SN]"},
              {44, "[ANSI]"},
              {51, "[AVT]"},
              {57, "[WANTS CHAT]"},
              {70, "[F9]=Help"}})},
        {2,
         Row({{1, "Voice#: 555-1234"},
              {23, "Last Call    : 14:05 on 20-Dec-26  First Call : 15-Mar-94"}}),
         Row({{1, "Data #: 555-9876"},
              {23, "Times Called : 321"},
              {48, "Age : 21"},
              {59, "Birthdate : 04-Jul-05"}})},
        {3, Row({{1, "UpLoads: 1234k, 56 files"}, {33, "Downloads: 7890k, 123 files"}}),
         Row({{1, "Flags: (A):X-------  (B):X-X-----  (C):-------X  (D):XXXXXXXX"}})},
        {4,
         Row({{1, "Last Caller: John Smith    Total System Calls : 98765"}, {68, "[Time:17:30]"}}),
         Row({{1, "Next Event: 03:00, errlvl: 5, Com: likes chess"}})},
        {5,
         Row({{1, "Msgs posted    : 42"},
              {30, "Highread : 1500"},
              {59, "English"},
              {68, "Group : 3"}}),
         Row({{1, "Netmail credit : 250"}, {30, "Handle   : JD"}})},
        {6, Row({{15, "Node 2 - caller at 2400 bps on COM2 - AVATAR terminal"}}),
         Row({{20, "Security 100 - 45 mins left, 12 used today"}})},
        {7, Row({{1, "Remote is using Term 2.0 "}}),
         Row({{1, "Serial number SN1234"}, {71, "CHAT,NEWS"}})},
        {8, Row({}), Row({})},
        {9, Row({{1, HelpRow24}}), Row({{1, HelpRow25}})},
        {10, Row({}), Row({})},
    };
}

// With nothing in the record the labels stay and numbers show as 0. A missing date reads "Invalid"
// padded to 9 characters, the width of "20-Dec-26", so that the text after it keeps its column.
// Page 7 has no session to describe and says so.
std::vector<PageCase> EmptyPages() {
    return {
        {1, Row({{1, " from  at 0 bps"}, {59, "[PAGE OFF]"}, {70, "[Line: 0]"}}),
         Row({{1, "Security: 0     Time: 0 mins "}, {70, "[F9]=Help"}})},
        {2, Row({{1, "Voice#: "}, {23, "Last Call    :  on Invalid    First Call : Invalid  "}}),
         Row({{1, "Data #: "},
              {23, "Times Called : 0"},
              {48, "Age : 0"},
              {59, "Birthdate : Invalid  "}})},
        {3, Row({{1, "UpLoads: 0k, 0 files"}, {33, "Downloads: 0k, 0 files"}}),
         Row({{1, "Flags: (A):--------  (B):--------  (C):--------  (D):--------"}})},
        {4, Row({{1, "Last Caller:     Total System Calls : 0"}, {68, "[Time:17:30]"}}),
         Row({{1, "Next Event: none, errlvl: 0"}})},
        {5, Row({{1, "Msgs posted    : 0"}, {30, "Highread : 0"}, {68, "Group : 0"}}),
         Row({{1, "Netmail credit : 0"}, {30, "Handle   : "}})},
        {6, Row({{18, "Node 0 - caller at 0 bps - plain text terminal"}}),
         Row({{22, "Security 0 - 0 mins left, 0 used today"}})},
        {7, Row({{1, "No IEMSI session established."}}), Row({})},
        {8, Row({}), Row({})},
        {9, Row({{1, HelpRow24}}), Row({{1, HelpRow25}})},
        {10, Row({}), Row({})},
    };
}

TEST_F(StatusLineTest, PagesOfARichCaller) {
    RichCaller();
    for (const auto& c : RichPages()) {
        SCOPED_TRACE("page " + std::to_string(c.Page));
        // Starts every case from page 1, so the result does not hang on the page drawn before it.
        // For page 10 this matters: asked for while already showing, it leaves the rows as they
        // are.
        Session.ExitInfo.StatusLine = 1;
        // Row expectations cover all 80 columns, so one 'Z' left over means the page did not clear
        // its rows.
        FillRows(24, 25, 'Z', 0);
        ShowStatusPage(c.Page + 10);
        EXPECT_EQ(ScreenRow(24), c.Row24);
        EXPECT_EQ(ScreenRow(25), c.Row25);
        // The record keeps the plain page number, without the 10 that forced the drawing.
        EXPECT_EQ(Session.ExitInfo.StatusLine, c.Page);
    }
}

TEST_F(StatusLineTest, PagesOfAnEmptyCaller) {
    for (const auto& c : EmptyPages()) {
        SCOPED_TRACE("page " + std::to_string(c.Page));
        Session.ExitInfo.StatusLine = 1;
        FillRows(24, 25, 'Z', 0);
        ShowStatusPage(c.Page + 10);
        EXPECT_EQ(ScreenRow(24), c.Row24);
        EXPECT_EQ(ScreenRow(25), c.Row25);
    }
}

// A DOOR.SYS or DOOR32.SYS host gives no location, dates or birthdate for
// some callers: their labels are left out ("from  at", "Invalid" would be
// the sysop's to puzzle over); what such a host gives shows as on RA.
TEST_F(StatusLineTest, PagesOfADoor32CallerLeaveOutWhatTheFileDidNotGive) {
    // Marks the host as one with a sparse drop file. This flag, not the empty fields alone, drops
    // the labels: PagesOfAnEmptyCaller leaves it unset and expects " from  at" and "Invalid".
    Session.TodaysHost = true;
    Session.ExitInfo.UserName = "Dora Quist";
    Session.ExitInfo.Baud = 38400;
    const PageCase sparse[] = {
        {1, Row({{1, "Dora Quist at 38400 bps"}, {59, "[PAGE OFF]"}, {70, "[Line: 0]"}}),
         Row({{1, "Security: 0     Time: 0 mins "}, {70, "[F9]=Help"}})},
        {2, Row({{1, "Voice#: "}}), Row({{1, "Data #: "}, {23, "Times Called : 0"}})},
    };
    for (const auto& c : sparse) {
        SCOPED_TRACE("page " + std::to_string(c.Page));
        FillRows(24, 25, 'Z', 0);
        ShowStatusPage(c.Page + 10);
        EXPECT_EQ(ScreenRow(24), c.Row24);
        EXPECT_EQ(ScreenRow(25), c.Row25);
    }
    // The host flag stays set, so this second round shows that fields which are filled in bring
    // back the same rows as without it.
    RichCaller();
    for (const auto& c : RichPages()) {
        // Pages 1 and 2 are the ones whose labels depend on the host, so the later pages are not
        // repeated here.
        if (c.Page > 2) continue;
        SCOPED_TRACE("given, page " + std::to_string(c.Page));
        FillRows(24, 25, 'Z', 0);
        ShowStatusPage(c.Page + 10);
        EXPECT_EQ(ScreenRow(24), c.Row24);
        EXPECT_EQ(ScreenRow(25), c.Row25);
    }
}

TEST_F(StatusLineTest, SessionPageNamesTheLineAndTheClockState) {
    RichCaller();
    // The line's name from the environment takes the place of "COM2". It is removed as soon as the
    // page is drawn, because the environment outlives the test and later tests expect the port
    // number.
    setenv("KivaLine", "telnet:fd:7", 1);
    Session.ClockFrozen = true;
    ShowStatusPage(16);
    unsetenv("KivaLine");
    // Page 6 centres its rows. This text has 60 characters, which leaves 20 blanks, 10 of them in
    // front, so it starts at column 11. With an odd number of blanks the extra one goes in front:
    // 53 characters leave 27, and the text starts at column 15.
    EXPECT_EQ(ScreenRow(24),
              Row({{11, "Node 2 - caller at 2400 bps on telnet:fd:7 - AVATAR terminal"}}));
    EXPECT_EQ(ScreenRow(25),
              Row({{12, "Security 100 - 45 mins left, 12 used today (clock stopped)"}}));
    // A local session has neither speed nor line to name, so both drop out even though the record
    // and the port are still set. With AVATAR off, the terminal falls back to ANSI, which
    // RichCaller also turned on.
    Session.LocalMode = true;
    Session.AvatarMode = false;
    ShowStatusPage(16);
    EXPECT_EQ(ScreenRow(24), Row({{22, "Node 2 - local session - ANSI terminal"}}));
}

// Once KivaCharset chose a set, the session page names the one in use.
TEST_F(StatusLineTest, SessionPageNamesTheChosenCharacterSet) {
    RichCaller();
    // RichCaller turns on both terminal modes and AVATAR is the one named, so it has to go off for
    // the ANSI text to appear.
    Session.AvatarMode = false;
    Session.AnsiMode = true;
    // Without this the page names no set, as the plain "ANSI terminal" in the test above shows.
    Session.CharsetChosen = true;
    for (auto [charset, name] :
         {std::pair{CharsetUtf8, "UTF-8"}, std::pair{CharsetCp437, "CP437"}}) {
        Session.LineCharset = charset;
        ShowStatusPage(16);
        EXPECT_EQ(ScreenRow(24),
                  Row({{13, std::string("Node 2 - caller at 2400 bps on COM2 - ANSI ") + name +
                                " terminal"}}));
    }
}

// Checks the expected texts themselves, so that a slip in typing them is noticed. Row and the page
// comparisons rely on both fitting 80 columns; the longer one leaves column 80 blank.
TEST_F(StatusLineTest, HelpTextsHaveTheirLengths) {
    EXPECT_EQ(HelpRow24.size(), 63u);
    EXPECT_EQ(HelpRow25.size(), 79u);
}

TEST_F(StatusLineTest, PagesUseTheStatusColoursAndPageTenPlainGrey) {
    RichCaller();
    for (int page = 1; page <= 10; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        Session.ExitInfo.StatusLine = 1;
        FillRows(24, 25, 'Z', 0);
        ShowStatusPage(page + 10);
        // Page 10 hands its rows back to the text, so they take the text colour and not the status
        // colour.
        uint8_t want = page == 10 ? 0x07 : StatusAttr;
        for (int row = 24; row <= 25; ++row)
            for (int col = 1; col <= 80; ++col) {
                // "[WANTS CHAT]" has 12 characters from column 57, so it ends at 68. RichCaller
                // asked for a chat, and the marker alone uses the alert colours.
                bool marker = page == 1 && row == 25 && col >= 57 && col <= 68;
                EXPECT_EQ(ScreenAttr(col, row), marker ? AlertAttr : want) << col << "," << row;
            }
        EXPECT_EQ(Session.LocalAttr, 0x07);  // the text attribute is put back
    }
}

TEST_F(StatusLineTest, WantsChatMarkerOnlyOnPageOneWhenAsked) {
    ShowStatusPage(11);
    // Offset 56 is column 57, where the marker would start; without a request its 12 columns stay
    // blank.
    EXPECT_EQ(ScreenRow(25).substr(56, 12), std::string(12, ' '));
    Session.ExitInfo.WantChat = 1;
    ShowStatusPage(12);
    EXPECT_THAT(ScreenRow(25), ::testing::Not(::testing::HasSubstr("WANTS")));
    ShowStatusPage(11);
    EXPECT_EQ(ScreenRow(25).substr(56, 12), "[WANTS CHAT]");
}

// Numbers 1 to 10 ask for a page and do nothing if it already shows; 11 to 20 ask for pages 1 to
// 10 and draw in either case. The 'Z' rows tell the two apart.
TEST_F(StatusLineTest, SamePageAgainDoesNothingAndForcedRedraws) {
    ShowStatusPage(13);
    ASSERT_EQ(Session.ExitInfo.StatusLine, 3);
    FillRows(24, 25, 'Z', 0);
    ShowStatusPage(3);
    EXPECT_EQ(ScreenRow(24), std::string(80, 'Z'));
    ShowStatusPage(13);
    EXPECT_EQ(ScreenRow(24).substr(0, 9), "UpLoads: ");
    FillRows(24, 25, 'Z', 0);
    ShowStatusPage(1);  // another page unforced: shown
    EXPECT_EQ(ScreenRow(25).substr(0, 10), "Security: ");
}

TEST_F(StatusLineTest, ValuesOutsideTheRangesAreIgnored) {
    ShowStatusPage(12);
    FillRows(24, 25, 'Z', 0);
    // Accepted numbers run from 1 to 20. The values here lie on both sides of that range, and
    // neither the recorded page nor the rows may change.
    for (int n : {0, 21, 30, 255, -1, -9}) {
        ShowStatusPage(n);
        EXPECT_EQ(Session.ExitInfo.StatusLine, 2) << n;
        EXPECT_EQ(ScreenRow(24), std::string(80, 'Z')) << n;
    }
}

TEST_F(StatusLineTest, PageTenClearsTheRowsAndGivesTheTextAllRows) {
    ShowStatusPage(14);
    // Rows 24 and 25 belong to the status line while a page shows, so the text window ends at 23.
    ASSERT_EQ(Session.WindowBottom, 23);
    ShowStatusPage(20);
    EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
    EXPECT_EQ(ScreenAttr(1, 24), 0x07);
    EXPECT_EQ(Session.WindowTop, 1);
    EXPECT_EQ(Session.WindowBottom, 25);
    EXPECT_EQ(Session.WindowRight, 80);
    // Page 10 again, even forced, leaves whatever the text put there.
    FillRows(24, 25, 'T', 0x07);
    // Page 10 is the exception to forced drawing: the two rows hold door text by now, and clearing
    // them again would wipe it.
    ShowStatusPage(20);
    EXPECT_EQ(ScreenRow(24), std::string(80, 'T'));
    EXPECT_EQ(Session.WindowBottom, 25);
}

TEST_F(StatusLineTest, F10ThenF1MovesTheCursorAboveTheStatusLine) {
    Session.KitStarted = true;
    Session.LocalMode = true;
    ShowStatusPage(14);
    ConPushTestKeys(test::ExtendedKey(scan::F10));
    // The key poll acts on the function key itself and reports no key, so the door never sees it.
    EXPECT_FALSE(KeyAvailable());
    EXPECT_EQ(Session.ExitInfo.StatusLine, 10);
    EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
    // Row 25 can be reached because page 10 opened the window to the full screen; the assertion
    // below makes sure the cursor really starts on a row that F1 will take away.
    ConGotoXY(7, 25);
    ASSERT_EQ(CursorRow(), 25);
    ConPushTestKeys(test::ExtendedKey(scan::F1));
    EXPECT_FALSE(KeyAvailable());
    EXPECT_EQ(Session.ExitInfo.StatusLine, 1);
    EXPECT_EQ(Session.WindowBottom, 23);
    EXPECT_EQ(CursorColumn(), 7);
    // Row 25 no longer belongs to the text, so the cursor goes to the last row that does and keeps
    // its column.
    EXPECT_EQ(CursorRow(), 23);
    EXPECT_EQ(ScreenRow(25).substr(0, 10), "Security: ");
}

// Row 12 lies in both the 23-row and the 25-row window. Changing the window must not send the
// cursor home, in either direction.
TEST_F(StatusLineTest, CursorAboveTheStatusLineStaysWhereItIs) {
    ShowStatusPage(20);
    ConGotoXY(40, 12);
    ShowStatusPage(15);
    EXPECT_EQ(CursorColumn(), 40);
    EXPECT_EQ(CursorRow(), 12);
    ShowStatusPage(20);
    EXPECT_EQ(CursorColumn(), 40);
    EXPECT_EQ(CursorRow(), 12);
}

TEST_F(StatusLineTest, FirstPageOverTheFullScreenLimitsTheWindow) {
    // The drop file says page 1 while the console still has all 25 rows.
    Session.ExitInfo.StatusLine = 1;
    ConWindow(1, 1, 80, 25);
    ConGotoXY(3, 24);
    // The recorded page is already 1, so the window has to be cut although the page does not
    // change. The cursor on row 24 would sit in the status line and moves up to 23.
    ShowStatusPage(11);
    EXPECT_EQ(Session.WindowBottom, 23);
    EXPECT_EQ(CursorColumn(), 3);
    EXPECT_EQ(CursorRow(), 23);
}

// A window that already ends at row 23 is left as it is, rather than being reset to rows 1 to 23.
// The cursor position counts within the pane: row 4 there is screen row 16.
TEST_F(StatusLineTest, RedrawLeavesAChatPaneWindowAlone) {
    ShowStatusPage(11);
    ConWindow(1, 13, 80, 23);
    ConGotoXY(5, 4);
    ShowStatusPage(11);
    EXPECT_EQ(Session.WindowTop, 13);
    EXPECT_EQ(Session.WindowBottom, 23);
    EXPECT_EQ(CursorColumn(), 5);
    EXPECT_EQ(CursorRow(), 4);
}

// The caller is connected and the output device is in place, so door output could get through; the
// status pages are for the sysop's screen and must not take that way.
TEST_F(StatusLineTest, NothingReachesTheCaller) {
    Session.KitStarted = true;
    ConnectCaller();
    InstallDoorDevice();
    RichCaller();
    for (int page = 1; page <= 10; ++page) ShowStatusPage(page + 10);
    EXPECT_EQ(ReadCaller(), "");
}

// Every text of the record at its capacity (and a damaged length byte): the
// pages stay within rows 24 and 25 and 80 columns.
TEST_F(StatusLineTest, OverLongCallerTextsStayInsideTheStatusLine) {
    RichCaller();
    auto& x = Session.ExitInfo;
    x.UserName = std::string(35, 'U');
    x.Location = std::string(25, 'L');
    x.VoicePhone = std::string(15, 'V');
    x.DataPhone = std::string(15, 'D');
    x.LastTime = std::string(5, 'T');
    x.LastCaller = std::string(35, 'C');
    x.Comment = std::string(80, 'M');
    x.EventStartTime = std::string(5, 'E');
    x.Handle = std::string(35, 'H');
    x.EmsiSoftware = std::string(40, 'S');
    x.EmsiRequests = std::string(40, 'R');
    x.TotalCalls = 2147483647;
    Session.LanguageName = std::string(20, 'N');
    // Set after the text, since assigning the text also sets the length.
    x.Handle.Length = 255;  // damaged: reads as its 35 characters
    // Shows a page first, so that the window already ends at row 23 when its edges are noted below
    // and later redraws have no reason to move it.
    ShowStatusPage(11);
    FillRows(1, 23, '.', 0x07);
    const uint8_t windowBefore[] = {Session.WindowLeft, Session.WindowTop, Session.WindowRight,
                                    Session.WindowBottom};
    for (int page = 1; page <= 9; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        ShowStatusPage(page + 10);
        // The dots fill all the text rows, so a page text that ran out of the status line into
        // them would overwrite some.
        for (int row = 1; row <= 23; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, '.'));
        const uint8_t windowNow[] = {Session.WindowLeft, Session.WindowTop, Session.WindowRight,
                                     Session.WindowBottom};
        EXPECT_EQ(std::memcmp(windowBefore, windowNow, 4), 0);
    }
    Session.ExitInfo.StatusLine = 0;
    ShowStatusPage(11);
    // The caller text is cut at 50 characters, one column short of "[EMSI]" at 52: 35 for the
    // name, 6 for " from " and 9 of the 25 for the location. The speed no longer fits at all.
    std::string name = std::string(35, 'U') + " from " + std::string(9, 'L');
    EXPECT_EQ(ScreenRow(24),
              Row({{1, name}, {52, "[EMSI]"}, {59, "[PAGE ON]"}, {70, "[Line: 2]"}}));
    ShowStatusPage(14);
    // The labels, time and error level take 35 columns, so 45 of the 80 comment characters fit
    // before the row is full.
    EXPECT_EQ(ScreenRow(25),
              Row({{1, "Next Event: EEEEE, errlvl: 5, Com: " + std::string(45, 'M')}}));
    ShowStatusPage(17);
    EXPECT_EQ(ScreenRow(24), Row({{1, "Remote is using " + std::string(40, 'S')}}));
    // The software text has no part to split off, so the serial number stays empty. The 40 request
    // characters end at column 79 and therefore start at 40.
    EXPECT_EQ(ScreenRow(25), Row({{1, "Serial number "}, {40, std::string(40, 'R')}}));
}

// A birth date as the record stores it, the day on which the age is asked, and the age in whole
// years.
struct AgeCase {
    const char* BirthDate;
    int Year, Month, Day;
    int Age;
};

class ComputeAgeTest : public test::DoorTest, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(ComputeAgeTest, WholeYearsFromTwoDigitYears) {
    const AgeCase& c = GetParam();
    Now.Year = c.Year;
    Now.Month = c.Month;
    Now.Day = c.Day;
    EXPECT_EQ(ComputeAge(c.BirthDate), c.Age);
    // The form without an argument reads the date from the caller record and must agree with the
    // one that is given the date.
    Session.ExitInfo.BirthDate = c.BirthDate;
    EXPECT_EQ(ComputeAge(), c.Age);
}

// Ages are counted within a hundred years: born in 97 and asked in 1995, 95 - 97 + 100 gives 98. A
// birthday still to come takes one year off: 12-25-71 on 22 December 2026 gives 55 - 1 = 54. A
// date later in the current year gives 0, not 99. Someone born on 29 February turns a year older
// on 1 March when asked on either side of it in 1995. Months outside 1 to 12, days outside 1 to 31
// and letters give 0.
INSTANTIATE_TEST_SUITE_P(
    Dates, ComputeAgeTest,
    ::testing::Values(AgeCase{"02-29-60", 1995, 3, 1, 35}, AgeCase{"02-29-60", 1995, 2, 28, 34},
                      AgeCase{"02-29-60", 1995, 2, 29, 35}, AgeCase{"12-31-94", 1995, 12, 31, 1},
                      AgeCase{"12-31-94", 1995, 12, 30, 0}, AgeCase{"06-15-95", 1995, 12, 31, 0},
                      AgeCase{"06-15-97", 1995, 12, 31, 98}, AgeCase{"13-01-60", 1995, 6, 1, 0},
                      AgeCase{"00-10-60", 1995, 6, 1, 0}, AgeCase{"05-00-60", 1995, 6, 1, 0},
                      AgeCase{"05-32-60", 1995, 6, 1, 0}, AgeCase{"ab-cd-ef", 1995, 6, 1, 0},
                      AgeCase{"05-10-60", 1995, 6, 1, 35}, AgeCase{"05-10-80", 2026, 12, 22, 46},
                      AgeCase{"01-01-00", 2026, 12, 22, 26},
                      // born in the last century, counted from this one
                      AgeCase{"07-19-71", 2026, 12, 22, 55}, AgeCase{"12-25-71", 2026, 12, 22, 54},
                      AgeCase{"12-25-26", 2026, 12, 22, 0}, AgeCase{"12-01-26", 2026, 12, 22, 0},
                      // a missing year reads as 00
                      AgeCase{"05-10", 1995, 6, 1, 95}, AgeCase{"", 1995, 6, 1, 0}),
    [](const ::testing::TestParamInfo<AgeCase>& c) {
        // The day asked about is part of the name because test names must differ, and 02-29-60
        // alone occurs three times.
        return test::CaseName(c.param.BirthDate) + "_on_" + std::to_string(c.param.Year) + "_" +
               std::to_string(c.param.Month) + "_" + std::to_string(c.param.Day);
    });

// Uses the plain fixture with no page drawn, so cells that nothing has written still hold zero
// bytes.
class StatusTextTest : public test::DoorTest {};

TEST_F(StatusTextTest, WriteStatusTextGoesStraightToScreenMemory) {
    ConGotoXY(5, 3);
    Session.LocalAttr = 0x07;
    // Columns 70 to 80 hold 11 of the 20 characters; the other 9 are dropped. The zero bytes
    // checked below show that neither the column before nor the next row was touched.
    WriteStatusText(70, 24, std::string(20, 'S'), 0x70);
    EXPECT_EQ(ScreenRow(24).substr(69), std::string(11, 'S'));  // columns 70 to 80
    EXPECT_EQ(ScreenRow(24)[68], '\0');
    EXPECT_EQ(ScreenRow(25)[0], '\0');  // no wrap onto the next row
    EXPECT_EQ(ScreenAttr(70, 24), 0x70);
    EXPECT_EQ(ScreenAttr(80, 24), 0x70);
    EXPECT_EQ(Session.LocalAttr, 0x07);  // the current attribute stays
    EXPECT_EQ(CursorColumn(), 5);           // the cursor does not move
    EXPECT_EQ(CursorRow(), 3);
    EXPECT_EQ(CursorColumn(), 5);
    EXPECT_EQ(CursorRow(), 3);

    WriteStatusText(1, 25, std::string(90, 'T'), 0x70);  // cut at 80
    EXPECT_EQ(ScreenRow(25), std::string(80, 'T'));
    WriteStatusText(81, 25, "x", 0x70);  // nothing fits
    EXPECT_EQ(ScreenRow(25), std::string(80, 'T'));
}

// Text too long for the row is cut quietly, but a row that does not exist ends the program with
// code 255 and is recorded as a failure.
TEST_F(StatusTextTest, WriteStatusTextBeyondRow25IsAProgrammingError) {
    int code = test::RunDoorEndingEarly([] { WriteStatusText(1, 26, "x", 0x07); });
    EXPECT_EQ(code, 255);
    EXPECT_TRUE(Failure.Failed);
    EXPECT_EQ(Failure.Number, 255);
    // The failure record is global, so it is cleared by hand to keep this expected error from
    // outlasting the test.
    Failure = FailureState{};
}

// Cursor positions are given from the window's top left corner, while the session record keeps
// screen positions: column 3 in a window from column 11 is 13, and row 7 from row 4 is 10.
TEST_F(StatusTextTest, CursorColumnAndRowAreWithinTheWindow) {
    ConWindow(11, 4, 40, 20);
    ConGotoXY(3, 7);
    EXPECT_EQ(CursorColumn(), 3);
    EXPECT_EQ(CursorRow(), 7);
    EXPECT_EQ(Session.CursorX, 13);
    EXPECT_EQ(Session.CursorY, 10);
}

}  // namespace
}  // namespace door
