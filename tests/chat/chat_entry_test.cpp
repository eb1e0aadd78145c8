// Chat entry and the EMSI chat: the chat each kind of caller gets, the
// caller's clock stopped, a second chat key ignored, both screens given back
// as they were, the EMSI handshake answered with ACK, with NAK and not at
// all, the EMSI chat's two sides, and a hang-up inside a chat.
#include "door/chat/chat_entry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "chat/chat_test_support.h"
#include "door/chat/chat_state.h"
#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/line_signals.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/output/local_interpreter.h"
#include "door/platform/ticks.h"
#include "door/session/hot_key_table.h"
#include "support/ansi_render.h"

namespace door::test {
namespace {

constexpr char Cht[] = "**EMSI_CHTF5D4\r";
constexpr char Tch[] = "**EMSI_TCH3C60\r";
constexpr char Ack[] = "**EMSI_ACKA490\r";
constexpr char Nak[] = "**EMSI_NAKEEC3\r";

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class ChatEntryTest : public ChatTest {
  protected:
    void TearDown() override {
        unsetenv("KivaChat");
        ChatTest::TearDown();
    }
    void EmsiCaller() {
        Session.ExitInfo.EmsiSession = 1;
        Session.ExitInfo.EmsiCapabilities = "ZAP,cht";
    }
};

// -- Which chat runs --

struct KindCase {
    const char* name;
    Terminal terminal;
    bool emsi;
    const char* kivaChat;  // nullptr: unset
    bool shift;
    bool external;
    const char* first;  // "line", "split", "emsi" or "external"
    const char* then;   // after a failed EMSI handshake, else ""
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class ChatKindChoice : public ChatEntryTest, public ::testing::WithParamInterface<KindCase> {};

// What each chat shows first: the line chat its opening text, the split
// screen the sysop's bar, the EMSI chat its start sequence.
std::vector<std::string> ChatsSeen(const std::string& sent, bool externalRan) {
    std::vector<std::pair<size_t, std::string>> seen;
    auto note = [&](const std::string& mark, const char* kind) {
        for (size_t at = sent.find(mark); at != std::string::npos; at = sent.find(mark, at + 1))
            seen.push_back({at, kind});
    };
    note("Chat started", "line");
    note("THE SYSOP", "split");
    note(Cht, "emsi");
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> kinds;
    if (externalRan) kinds.push_back("external");
    for (auto& s : seen)
        if (kinds.empty() || kinds.back() != s.second) kinds.push_back(s.second);
    return kinds;
}

TEST_P(ChatKindChoice, StartsTheChatTheCallerCanTake) {
    const KindCase& c = GetParam();
    StartChatSession(c.terminal);
    if (c.emsi) EmsiCaller();
    if (c.kivaChat) setenv("KivaChat", c.kivaChat, 1);
    if (c.external) {
        // The program runs with the drop file kept current on both sides.
        Session.ConfigRa.ExternalChat = "touch ran.txt";
        Dir.Write("EXITINFO.BBS", std::string(2363, '\0'));
        Session.ExitInfoRead = true;
        if (c.terminal == Terminal::Ansi) Session.ExitInfo.Attribute = 8;
    }
    // The chat key's own shift state is what chat entry looks at.
    ConPushTestKeys("x", c.shift ? 2 : 0);
    ConReadKey();
    Play({Sysop("\x1B")});
    StartChat();
    std::vector<std::string> expected = {c.first};
    if (*c.then) expected.push_back(c.then);
    EXPECT_EQ(ChatsSeen(ReadCaller(), Dir.Exists("ran.txt")), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChatKindChoice,
    ::testing::Values(
        KindCase{"AnsiSplit", Terminal::Ansi, false, nullptr, false, false, "split", ""},
        KindCase{"AvatarSplit", Terminal::Avatar, false, nullptr, false, false, "split", ""},
        KindCase{"PlainLine", Terminal::Plain, false, nullptr, false, false, "line", ""},
        // An EMSI caller whose program does not answer: the chat its terminal can take.
        KindCase{"EmsiThenLine", Terminal::Plain, true, nullptr, false, false, "emsi", "line"},
        KindCase{"EmsiThenSplit", Terminal::Ansi, true, nullptr, false, false, "emsi", "split"},
        KindCase{"AvtChosenAnsiLine", Terminal::Ansi, false, "AVT", false, false, "line", ""},
        KindCase{"AvtChosenAvatarSplit", Terminal::Avatar, false, "AVT", false, false, "split", ""},
        KindCase{"ChoiceInAnyCase", Terminal::Ansi, false, "ans,avt", false, false, "split", ""},
        KindCase{"EmsiNotChosen", Terminal::Plain, true, "AVT", false, false, "line", ""},
        KindCase{"EmsiChosen", Terminal::Plain, true, "EMSI", false, false, "emsi", "line"},
        KindCase{"ChoiceMeansNothingForPlain", Terminal::Plain, false, "ANS", false, false, "line",
                 ""},
        KindCase{"ShiftLine", Terminal::Ansi, false, nullptr, true, false, "line", ""},
        KindCase{"External", Terminal::Ansi, false, nullptr, false, true, "external", ""},
        KindCase{"ExternalButShift", Terminal::Ansi, false, nullptr, true, true, "line", ""},
        KindCase{"ExternalButEmsi", Terminal::Ansi, true, nullptr, false, true, "emsi", "split"}),
    [](const ::testing::TestParamInfo<KindCase>& kind) { return std::string(kind.param.name); });

TEST_F(ChatEntryTest, CtrlSSwitchesBetweenLineAndSplitScreen) {
    StartChatSession(Terminal::Ansi);
    setenv("KivaChat", "AVT", 1);
    Play({Sysop("\x13"), Sysop("\x13"), Sysop("\x1B")});
    StartChat();
    EXPECT_EQ(ChatsSeen(ReadCaller(), false), (std::vector<std::string>{"line", "split", "line"}));
}

// -- The session around a chat --

TEST_F(ChatEntryTest, CallerIsNotChargedForTheChat) {
    StartChatSession(Terminal::Ansi);
    Session.ExitInfo.WantChat = 1;
    bool frozenInside = false;
    Play({Look([&] {
              frozenInside = Session.ClockFrozen;
              Clock.AdvanceTicks(5 * TicksPerMinute);
          }),
          Sysop("\x1B")});
    StartChat();
    EXPECT_TRUE(frozenInside);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 60);
    EXPECT_EQ(Session.ExitInfo.Elapsed, 0);
    EXPECT_FALSE(Session.ClockFrozen);
    EXPECT_FALSE(Chat.InChat);
    EXPECT_EQ(Session.ExitInfo.WantChat, 0);
    // From here on minutes count again.
    Clock.AdvanceTicks(TicksPerMinute + 1);
    DoorWrite("");
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 59);
}

TEST_F(ChatEntryTest, AClockFrozenBeforeStaysFrozen) {
    StartChatSession(Terminal::Plain);
    Session.ClockFrozen = true;
    Play({Sysop("\x1B")});
    StartChat();
    EXPECT_TRUE(Session.ClockFrozen);
}

TEST_F(ChatEntryTest, ChatKeyInsideAChatIsIgnored) {
    StartChatSession(Terminal::Plain);
    Session.HotKeyTable[46] = StartChat;
    Play({Sysop("a" + ExtendedKey(scan::AltC) + "b"), Sysop("\x1B")});
    StartChat();
    std::string sent = ReadCaller();
    EXPECT_EQ(Count(sent, "Chat started"), 1u);
    EXPECT_NE(sent.find("ab"), std::string::npos);
}

// Through the sysop's own hot keys, as start-up installs them.
TEST_F(ChatEntryTest, AltCStartsTheChatAndIsIgnoredInsideIt) {
    StartChatSession(Terminal::Plain);
    InstallHotKeys();
    const std::string altC = ExtendedKey(scan::AltC);
    Play({Sysop(altC), Sysop("x"), Sysop(altC), Sysop("y\x1B")});
    DoorDelay(1000);  // the sysop's keys are served while the door waits
    std::string sent = ReadCaller();
    EXPECT_EQ(Count(sent, "Chat started"), 1u);
    EXPECT_EQ(Count(sent, "Chat ended"), 1u);
    EXPECT_NE(sent.find("xy"), std::string::npos);
    EXPECT_FALSE(Chat.InChat);
}

TEST_F(ChatEntryTest, UpAndDownAreTheChatsInTheSplitScreenAndTimeKeysAfter) {
    StartChatSession(Terminal::Ansi);
    InstallHotKeys();
    const std::string up = ExtendedKey(scan::Up), down = ExtendedKey(scan::Down),
                      altC = ExtendedKey(scan::AltC);
    Play({Sysop(altC), Sysop(up + up + down + up), Sysop("\x1B")});
    DoorDelay(1000);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 60);
    ConPushTestKeys(up);
    KeyAvailable();
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 61);
}

TEST_F(ChatEntryTest, OtherHotKeysWorkInsideAChat) {
    StartChatSession(Terminal::Plain);
    static int served;
    served = 0;
    Session.HotKeyTable[49] = [] { ++served; };  // Alt+N
    Play({Sysop(ExtendedKey(scan::AltN)), Sysop("\x1B")});
    StartChat();
    EXPECT_EQ(served, 1);
}

// The chat key typed right behind an extended key whose NUL the door has
// read and whose code it reads next: the door gets the code, and the chat
// that runs after it never sees it.
struct HalfReadCase {
    const char* name;
    bool fromCaller;  // the caller's ^G (the Del key), else the sysop's key
    uint8_t code;
};

void PrintTo(const HalfReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ChatKeyAfterExtendedKey : public ChatEntryTest,
                                public ::testing::WithParamInterface<HalfReadCase> {};

TEST_P(ChatKeyAfterExtendedKey, TheDoorGetsTheCodeAndTheChatNothing) {
    const HalfReadCase& c = GetParam();
    StartChatSession(Terminal::Plain);
    InstallHotKeys();
    if (c.fromCaller)
        ASSERT_EQ(write(CallerFd, "\a", 1), 1);
    else
        ConPushTestKeys(ExtendedKey(c.code));
    ASSERT_EQ(GetKey(), '\0');
    ConPushTestKeys(ExtendedKey(scan::AltC));
    Play({Sysop("\x1Bk")});
    EXPECT_EQ(uint8_t(GetKey()), c.code);
    EXPECT_EQ(GetKey(), 'k');
    std::string sent = ReadCaller();
    EXPECT_EQ(Count(sent, "Chat started"), 1u);
    EXPECT_EQ(sent.find(char(c.code)), std::string::npos) << sent;
}

INSTANTIATE_TEST_SUITE_P(Table, ChatKeyAfterExtendedKey,
                         ::testing::Values(HalfReadCase{"SysopsHome", false, scan::Home},
                                           HalfReadCase{"CallersDel", true, scan::Del}),
                         [](const ::testing::TestParamInfo<HalfReadCase>& c) {
                             return std::string(c.param.name);
                         });

// -- Both screens given back --

// A screen with colours, line art and a backquote and ^K in its cells.
void DrawScreen() {
    DoorWrite("`a31:`g1,1:");
    DoorWriteLiteral(std::string(80, '\xCD'));
    DoorWrite("`a14:`g5,3:Last callers`a7:`g5,5:");
    DoorWriteLiteral("name `with` codes \x0BX and \x01\x17");
    DoorWrite("`a112:`g20,10:     `a0:`g1,23:");
    DoorWriteLiteral(std::string(79, '\xC4'));
    DoorWrite("`a11:`g34,22:PRESS ENTER");
}

// What a cell shows: a blank on black looks the same in any foreground.
uint8_t Shown(uint8_t ch, uint8_t attr) {
    return ch == ' ' && (attr & 0x70) == 0 ? 0 : attr;
}

// The first cell of rows 1 to 23 that shows differently from the saved
// bytes (only its character when colours do not count), or "".
std::string FirstDifference(const std::vector<uint8_t>& cells, bool colours = true) {
    for (size_t i = 0; i < cells.size(); i += 2) {
        if (Session.Screen[i] == cells[i] &&
            (!colours ||
             Shown(Session.Screen[i], Session.Screen[i + 1]) == Shown(cells[i], cells[i + 1])))
            continue;
        size_t cell = i / 2;
        return "column " + std::to_string(cell % 80 + 1) + ", row " +
               std::to_string(cell / 80 + 1) + ": " + std::to_string(Session.Screen[i]) + "/" +
               std::to_string(Session.Screen[i + 1]) + " instead of " + std::to_string(cells[i]) +
               "/" + std::to_string(cells[i + 1]);
    }
    return "";
}

struct RestoreCase {
    const char* name;
    Terminal terminal;
    std::vector<Turn> turns;
    bool clearScreenCodes = false;  // the caller's Attribute bit 1
};

void PrintTo(const RestoreCase& c, std::ostream* os) {
    *os << c.name;
}

class ScreensGivenBack : public ChatEntryTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(ScreensGivenBack, AsTheyWereBeforeTheChat) {
    const RestoreCase& c = GetParam();
    StartChatSession(c.terminal);
    if (c.clearScreenCodes) Session.ExitInfo.Attribute |= 2;
    DrawScreen();
    std::string before = ReadCaller();
    std::vector<uint8_t> cells(Session.Screen, Session.Screen + 23 * 160);
    int column = CursorColumn(), row = CursorRow();
    uint8_t attr = Session.RemoteAttr;
    Play(c.turns);
    StartChat();
    std::string after = before + ReadCaller();
    // Every cell of rows 1 to 23 but the last, which the snapshot leaves blank.
    cells[23 * 160 - 2] = ' ';
    cells[23 * 160 - 1] = 0;
    // The clear screen a plain caller's redraw starts with leaves the
    // sysop's cells in its own colour: the caller's terminal has none.
    EXPECT_EQ(FirstDifference(cells, !c.clearScreenCodes), "");
    EXPECT_EQ(CursorColumn(), column);
    EXPECT_EQ(CursorRow(), row);
    EXPECT_EQ(Session.RemoteAttr, attr);
    EXPECT_EQ(Session.LocalAttr, attr);
    // A plain-text caller's terminal that takes no clear-screen code cannot
    // be redrawn: it keeps the chat. One that takes it is cleared and the
    // screen's text comes again, row by row.
    if (c.terminal == Terminal::Plain) {
        size_t end = after.rfind("Chat ended\r\n");
        ASSERT_NE(end, std::string::npos);
        std::string redrawn = after.substr(end + 12);
        if (!c.clearScreenCodes) {
            EXPECT_EQ(redrawn, "");
        } else {
            size_t at = redrawn.find('\x0C');
            for (const char* text : {"Last callers", "name `with` codes", "PRESS ENTER"}) {
                if (at != std::string::npos) at = redrawn.find(text, at);
                EXPECT_NE(at, std::string::npos)
                    << text << " in " << ::testing::PrintToString(redrawn);
            }
        }
    }
    if (c.terminal == Terminal::Ansi) {
        std::vector<std::string> was = RenderAnsi(before), now = RenderAnsi(after);
        ASSERT_EQ(was.size(), 25u);
        EXPECT_EQ(now, was);
    }
}

// A full-screen door's layout (two header rows, a box at row 6, a prompt
// below) comes back on the caller's screen after a chat cell for cell and
// colour for colour: the caller's bytes, read into a second screen memory
// by the kit's own AVATAR filter and ANSI interpreter, make the screen the
// door had before the chat (rows 1 to 23, all but the last cell).
TEST_F(ChatEntryTest, AFullScreenLayoutComesBackColourForColour) {
    for (Terminal terminal : {Terminal::Ansi, Terminal::Avatar}) {
        SCOPED_TRACE(terminal == Terminal::Ansi ? "ANSI" : "AVATAR");
        StartChatSession(terminal);
        DoorWrite("`a31:`g1,1:`d32,80:`g2,1:Main menu`g60,1:`a30:Line 3");
        DoorWrite("`a23:`g1,2:`d196,80:");
        DoorWrite("`a30:`g5,6:\xDA`d196,20:\xBF`g5,7:\xB3 `a112:Who am I`a30:`d32,11:\xB3");
        DoorWrite("`g5,8:\xC0`d196,20:\xD9`a7:`g1,20:Choose: `a10:W");
        std::string sent = ReadCaller();
        std::vector<uint8_t> before(Session.Screen, Session.Screen + 23 * 160 - 2);
        Play({Sysop("Hello there\r"), Caller("hi\r"), Sysop("\x1B")});
        StartChat();
        sent += ReadCaller();
        std::vector<uint8_t> local(Session.Screen, Session.Screen + sizeof Session.Screen);
        Session.LocalAttr = 7;
        ConClrScr();
        for (char c : sent)
            for (char shown : AvatarFilter(uint8_t(c))) LocalPut(uint8_t(shown));
        std::vector<uint8_t> caller(Session.Screen, Session.Screen + 23 * 160 - 2);
        std::copy(local.begin(), local.end(), Session.Screen);
        for (size_t i = 0; i < before.size(); i += 2)
            ASSERT_TRUE(caller[i] == before[i] &&
                        Shown(caller[i], caller[i + 1]) == Shown(before[i], before[i + 1]))
                << "column " << i / 2 % 80 + 1 << ", row " << i / 2 / 80 + 1;
        TearDown();
        SetUp();
    }
}

const std::vector<Turn> Conversation = {Sysop("Hello there\r"), Caller("hi sysop\r"),
                                        Sysop("how are you?"), Caller("fine"), Sysop("\x1B")};

INSTANTIATE_TEST_SUITE_P(
    Table, ScreensGivenBack,
    ::testing::Values(
        RestoreCase{"AnsiSplit", Terminal::Ansi, Conversation},
        RestoreCase{"AvatarSplit", Terminal::Avatar, Conversation},
        RestoreCase{"PlainLine", Terminal::Plain, Conversation},
        RestoreCase{"PlainLineWithClearScreen", Terminal::Plain, Conversation, true},
        RestoreCase{
            "AnsiLine", Terminal::Ansi, {Sysop("\x13"), Sysop("typed\rmore text"), Sysop("\x1B")}},
        RestoreCase{"AnsiLineScrolled",
                    Terminal::Ansi,
                    {Sysop("\x13"), Sysop("1\r2\r3\r4\r5\r6\r7\r8\r9\r10\r"),
                     Sysop("11\r12\r13\r14\r15\r16\r17\r18\r19\r20\r21\r22\r"), Sysop("\x1B")}}),
    [](const ::testing::TestParamInfo<RestoreCase>& r) { return std::string(r.param.name); });

TEST_F(ChatEntryTest, ScreenCellsThatLookLikeCodesAreShownNotCarriedOut) {
    StartChatSession(Terminal::Ansi);
    DrawScreen();
    ReadCaller();
    Play({Sysop("\x1B")});
    // The ^K "X" in a cell would have hung the caller up, the ^A waited for
    // Enter (which never comes here) and the ^W paused a second.
    uint32_t before = BiosTicks();
    StartChat();
    EXPECT_TRUE(FossilCarrier());
    EXPECT_LT(BiosTicks() - before, 18u);
    EXPECT_EQ(ScreenRow(5).substr(4, 27), "name `with` codes \x0BX and \x01\x17");
}

// -- Hang-ups --

TEST_F(ChatEntryTest, CarrierLostInsideAChatEndsTheDoorInOrder) {
    StartChatSession(Terminal::Ansi);
    Session.ConfigRa.LogFileName = "RA.LOG";
    bool returned = false;
    Play({Sysop("hello"), Look([&] { HangUpCaller(); })});
    EXPECT_EQ(RunDoorEndingEarly([&] {
                  StartChat();
                  returned = true;
              }),
              0);
    EXPECT_FALSE(returned);
    EXPECT_NE(Dir.Read("RA.LOG").find("Carrier lost."), std::string::npos);
}

// -- The EMSI handshake and chat --

class EmsiTest : public ChatEntryTest {
  protected:
    // The caller's program answers in real time.
    void RealClock() { InstallTestClock(nullptr); }
};

TEST_F(EmsiTest, AcknowledgedStart) {
    StartChatSession(Terminal::Ansi);
    RealClock();
    CallerProgram program(CallerFd, {{Cht, Ack}});
    EXPECT_TRUE(EmsiChatHandshake(true));
    EXPECT_EQ(program.Finish(), std::string(":\b \b") + Cht);
    // The sequence shows on the local screen too.
    EXPECT_EQ(ScreenRow(1).substr(0, 14), "**EMSI_CHTF5D4");
}

TEST_F(EmsiTest, NakMakesTheDoorAskAgainAtOnce) {
    StartChatSession(Terminal::Plain);
    RealClock();
    uint32_t start = BiosTicks();
    CallerProgram program(CallerFd, {{Cht, Nak}, {Cht, Ack}});
    EXPECT_TRUE(EmsiChatHandshake(true));
    EXPECT_EQ(program.Finish(), std::string(":\b \b") + Cht + Cht);
    EXPECT_LT(BiosTicks() - start, 182u);
}

TEST_F(EmsiTest, AnswerIsFoundAmongOtherBytesInAnyCase) {
    StartChatSession(Terminal::Plain);
    RealClock();
    CallerProgram program(CallerFd, {{Cht, "noise\r**emsi_acka490\r"}});
    EXPECT_TRUE(EmsiChatHandshake(true));
}

TEST_F(EmsiTest, EndIsItsOwnSequence) {
    StartChatSession(Terminal::Plain);
    RealClock();
    CallerProgram program(CallerFd, {{Tch, Ack}});
    EXPECT_TRUE(EmsiChatHandshake(false));
    EXPECT_EQ(program.Finish(), std::string(":\b \b") + Tch);
}

TEST_F(EmsiTest, ThreeNaksEndTheHandshake) {
    StartChatSession(Terminal::Plain);
    RealClock();
    CallerProgram program(CallerFd, {{Cht, Nak}, {Cht, Nak}, {Cht, Nak}, {Cht, Ack}});
    EXPECT_FALSE(EmsiChatHandshake(true));
    EXPECT_EQ(Count(program.Finish(), Cht), 3u);
}

TEST_F(EmsiTest, NoAnswerGivesUpAfterThreeWaitsOfTenSeconds) {
    StartChatSession(Terminal::Plain);
    uint32_t start = BiosTicks();
    EXPECT_FALSE(EmsiChatHandshake(true));
    uint32_t waited = BiosTicks() - start;
    EXPECT_GE(waited, 3 * 183u);
    EXPECT_LT(waited, 3 * 183u + 10);
    EXPECT_EQ(Count(ReadCaller(), Cht), 3u);
}

TEST_F(EmsiTest, HangUpDuringTheHandshakeEndsTheDoorWithoutWaiting) {
    StartChatSession(Terminal::Ansi);
    EmsiCaller();
    Session.ConfigRa.LogFileName = "RA.LOG";
    HangUpCaller();
    uint32_t start = BiosTicks();
    EXPECT_EQ(RunDoorEndingEarly([] { StartChat(); }), 0);
    EXPECT_LT(BiosTicks() - start, 182u);
    EXPECT_NE(Dir.Read("RA.LOG").find("Carrier lost."), std::string::npos);
}

TEST_F(EmsiTest, AskedToEndDuringTheHandshakeTheDoorEndsWithoutWaiting) {
    StartChatSession(Terminal::Ansi);
    EmsiCaller();
    RealClock();
    uint32_t start = BiosTicks();
    CallerProgram program(CallerFd, {{Cht, "", true}});
    EXPECT_EQ(RunDoorEndingEarly([] { StartChat(); }), 0);
    EXPECT_LT(BiosTicks() - start, 182u);
    ResetLineSignals();
}

TEST_F(EmsiTest, ChatPassesOnlyTheSysopsTypingToTheCallersProgram) {
    StartChatSession(Terminal::Ansi);
    RealClock();
    CallerProgram program(CallerFd, {{Cht, Ack}, {Tch, Ack}});
    std::vector<std::string> rows;
    std::vector<uint8_t> barAttrs;
    Play({Sysop("hi"), Caller("yo\rnext"), Sysop("\rok\b!"), Look([&] {
              for (int row = 1; row <= 25; ++row) rows.push_back(ScreenRow(row));
              barAttrs = {ScreenAttr(1, 1), ScreenAttr(80, 1), ScreenAttr(1, 12), ScreenAttr(2, 2)};
          }),
          Sysop("\x1B")},
         false);
    EXPECT_EQ(EmsiChat(), ChatResult::Ended);
    std::string got = program.Finish();
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0].substr(0, 10), "THE SYSOP ");
    EXPECT_EQ(rows[11].substr(0, 11), "JOHN SMITH ");
    EXPECT_EQ(rows[1].substr(0, 3), "hi ");
    EXPECT_EQ(rows[2].substr(0, 3), "o! ");
    EXPECT_EQ(rows[12].substr(0, 3), "yo ");
    EXPECT_EQ(rows[13].substr(0, 5), "next ");
    EXPECT_EQ(barAttrs, (std::vector<uint8_t>{112, 112, 112, 3}));
    // The program gets the start, the sysop's typing and the end, never its own typing.
    size_t start = got.find(Cht), end = got.find(Tch);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::string between = got.substr(start, end - start);
    EXPECT_NE(between.find("hi\r\nok\b!"), std::string::npos) << between;
    EXPECT_EQ(between.find("yo"), std::string::npos);
    EXPECT_EQ(between.find("next"), std::string::npos);
}

// The sysop's side on the local screen wraps as the other chats do: a full
// line's last word (after a blank) starts the next row; one without a blank
// simply ends.
struct EmsiWrapCase {
    const char* name;
    std::string typed;
    std::string firstRow, secondRow;
};

void PrintTo(const EmsiWrapCase& c, std::ostream* os) {
    *os << c.name;
}

class EmsiWrap : public EmsiTest, public ::testing::WithParamInterface<EmsiWrapCase> {};

TEST_P(EmsiWrap, FullLineOfTheSysopWraps) {
    const EmsiWrapCase& c = GetParam();
    StartChatSession(Terminal::Ansi);
    RealClock();
    CallerProgram program(CallerFd, {{Cht, Ack}, {Tch, Ack}});
    std::vector<std::string> rows;
    Play({Sysop(c.typed), Look([&] {
              rows = {ScreenRow(2), ScreenRow(3)};
          }),
          Sysop("\x1B")},
         false);
    EXPECT_EQ(EmsiChat(), ChatResult::Ended);
    auto padded = [](std::string text) {
        text.resize(80, ' ');
        return text;
    };
    EXPECT_EQ(rows, (std::vector<std::string>{padded(c.firstRow), padded(c.secondRow)}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmsiWrap,
    ::testing::Values(
        EmsiWrapCase{"LastWord", std::string(75, 'a') + " bcde", std::string(75, 'a'), "bcde"},
        EmsiWrapCase{"EndsInABlank", std::string(78, 'a') + " e", std::string(78, 'a'), "e"},
        EmsiWrapCase{"NoBlank", std::string(79, 'a') + "e", std::string(79, 'a'), "e"}),
    [](const ::testing::TestParamInfo<EmsiWrapCase>& c) { return std::string(c.param.name); });

TEST_F(EmsiTest, ChatNotTakenIsReported) {
    StartChatSession(Terminal::Plain);
    EXPECT_EQ(EmsiChat(), ChatResult::NotTaken);
}

}  // namespace
}  // namespace door::test
