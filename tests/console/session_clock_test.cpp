// The session clock on the test clock: minute charging and its hook, the
// warnings and the end of the caller's time, AdjustTime, the carrier and
// inactivity watches, and tick counters that fall back, jump or stand still.
#include "door/console/session_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "bbsfiles/bbs_fixtures.h"
#include "door/bbsfiles/language_texts.h"
#include "door/console/console_state.h"
#include "door/console/status_line.h"
#include "door/core/session_record.h"
#include "door/line/key_reads.h"
#include "door/line/line_state.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "support/door_test.h"
#include "kiva/door.h"

namespace door {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// What the hooks were told, and the page-1 minutes field as the hook saw it.
struct HookCall {
    uint16_t Minutes;
    std::string FieldBefore;
};
std::vector<HookCall> timeCalls;
std::vector<int> idleStages;
std::vector<uint32_t> idleCalledAt;

std::string MinutesField() {
    std::string row;
    for (int col = 23; col <= 32; ++col) row += char(ScreenCell(col, 25)[0]);
    return row;
}

void RecordTimeLeft(uint16_t minutes) {
    timeCalls.push_back({minutes, MinutesField()});
}

bool RecordIdle(int16_t stage) {
    idleStages.push_back(stage);
    idleCalledAt.push_back(BiosTicks());
    return false;
}

constexpr uint32_t StartTicks = 5000;

class SessionClockTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        timeCalls.clear();
        idleStages.clear();
        idleCalledAt.clear();
        Session.LocalMode = true;
        Session.ExitInfo.TimeLimit = 30;
        Session.ExitInfo.Elapsed = 5;
        Session.ConfigRa.LogFileName = "TEST.LOG";
        Session.ConfigRa.StatusFore = 15;
        Session.ConfigRa.StatusBack = 1;
        Session.TimeWarningHook = RecordTimeLeft;
        Session.InactivityHook = RecordIdle;
        ShowStatusPage(11);
        Clock.SetTicks(StartTicks);
        CheckClock();  // the first reading of the run
    }

    void TearDown() override {
        RemoveDoorDevice();
        DoorTest::TearDown();
    }

    // The key poll's two clock steps after the given number of ticks.
    void Poll(uint32_t ticks) {
        Clock.AdvanceTicks(ticks);
        CheckClock();
        CheckInactivity();
    }

    // A caller on the line who sees the door's output.
    void StartWithCaller() {
        Session.LocalMode = false;
        Session.KitStarted = true;
        ConnectCaller();
        InstallDoorDevice();
    }

    std::string Log() const { return Dir.Read("TEST.LOG"); }
};

TEST_F(SessionClockTest, FirstReadingOnlyRecordsTheCount) {
    ResetSession();
    Clock.SetTicks(90000);
    AccountTicks();
    EXPECT_EQ(Console.LastTickReading, 90000u);
    EXPECT_EQ(Session.UsedTicks, 0);
    EXPECT_EQ(Session.IdleTicks, 0);
    Clock.AdvanceTicks(7);
    AccountTicks();
    EXPECT_EQ(Session.UsedTicks, 7);
    EXPECT_EQ(Session.IdleTicks, 7);
}

TEST_F(SessionClockTest, MinuteFallsDueOnThe1092ndTick) {
    for (int i = 0; i < 1091; ++i) Poll(1);
    EXPECT_EQ(Session.UsedTicks, 1091);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 30);
    EXPECT_TRUE(timeCalls.empty());

    Poll(1);
    EXPECT_EQ(Session.UsedTicks, 0);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 29);
    EXPECT_EQ(Session.ExitInfo.Elapsed, 6);
    ASSERT_EQ(timeCalls.size(), 1u);
    EXPECT_EQ(timeCalls[0].Minutes, 29);
    EXPECT_EQ(MinutesField(), "29 mins   ");
}

TEST_F(SessionClockTest, LatePollChargesEveryMinuteWithHookAndRedraw) {
    Poll(2200);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 28);
    EXPECT_EQ(Session.ExitInfo.Elapsed, 7);
    EXPECT_EQ(Session.UsedTicks, 2200 - 2 * 1092);
    ASSERT_EQ(timeCalls.size(), 2u);
    EXPECT_EQ(timeCalls[0].Minutes, 29);
    EXPECT_EQ(timeCalls[1].Minutes, 28);
    // The page is redrawn after each minute: the second hook call already
    // sees the first minute's redraw.
    EXPECT_EQ(timeCalls[0].FieldBefore, "30 mins   ");
    EXPECT_EQ(timeCalls[1].FieldBefore, "29 mins   ");
    EXPECT_EQ(MinutesField(), "28 mins   ");
}

TEST_F(SessionClockTest, WarnsAtThreeTwoOneAndEndsAtZeroWithTheTextDrained) {
    Session.TimeWarningHook = WarnTimeLeft;
    Session.ExitInfo.TimeLimit = 5;
    StartWithCaller();
    std::vector<std::string> seen;
    bool pastEnd = false;
    int code = test::RunDoorEndingEarly([&] {
        for (int minute = 0; minute < 5; ++minute) {
            Poll(1092);
            seen.push_back(ReadCaller());
        }
        pastEnd = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(pastEnd);
    seen.push_back(ReadCaller());
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], "");  // 4 minutes left: no warning
    EXPECT_EQ(seen[1], "WARNING -- Time remaining: 3 minutes!\a\r\n");
    EXPECT_EQ(seen[2], "WARNING -- Time remaining: 2 minutes!\a\r\n");
    EXPECT_EQ(seen[3], "WARNING -- Time remaining: 1 minutes!\a\r\n");
    EXPECT_THAT(seen[4], HasSubstr("Sorry, daily time limit exceeded -- call back tomorrow.\r\n"));
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 0);
    EXPECT_EQ(Session.ExitInfo.Elapsed, 10);
    // The status line stays on the sysop's screen.
    for (const auto& bytes : seen) EXPECT_THAT(bytes, Not(HasSubstr("Security:")));
}

// On the last row: the warning goes to row 23 (the status line takes 24
// and 25), with no line end that would move the door's layout, and the row,
// the cursor and the colour come back once the caller has had a moment to
// read it; the time-out text stays, as the door ends.
TEST_F(SessionClockTest, NoticesOnTheLastRowGiveTheRowBack) {
    Session.TimeWarningHook = WarnTimeLeft;
    Session.NoticesOnLastRow = true;
    Session.ExitInfo.TimeLimit = 4;
    Session.AnsiMode = true;
    StartWithCaller();
    ConClrScr();
    DoorWrite("`a30:`g1,23:Your guess (5 left):`a14:`g5,10:");
    ReadCaller();
    std::string before = ScreenRow(23);
    std::string seen;
    // The last minutes end the door by the time-out.
    int code = test::RunDoorEndingEarly([&] {
        Poll(1092);
        seen = ReadCaller();
        EXPECT_EQ(ScreenRow(23), before);
        EXPECT_EQ(ScreenCell(1, 23)[1], 30);
        EXPECT_EQ(CursorColumn(), 5);
        EXPECT_EQ(CursorRow(), 10);
        EXPECT_EQ(Session.RemoteAttr, 14);
        for (int minute = 0; minute < 3; ++minute) Poll(1092);
    });
    EXPECT_EQ(code, 0);
    EXPECT_THAT(seen, HasSubstr("\x1B[23HWARNING -- Time remaining: 3 minutes!\a"));
    EXPECT_THAT(seen, Not(HasSubstr("\r\n")));
    EXPECT_THAT(seen, HasSubstr("Your guess (5 left):"));  // the row drawn again
    EXPECT_THAT(ScreenRow(23), HasSubstr("Sorry, daily time limit exceeded"));
}

// A door that takes the notices over gets each of them with its minutes,
// and the kit writes none of its own texts; the door still ends at the
// time-out and the inactivity time-out.
TEST_F(SessionClockTest, ADoorsNoticeHandlerGetsWhatHappenedAndTheMinutes) {
    std::vector<std::pair<kiva::Notice, int>> told;
    auto handler = [&](kiva::Notice what, int minutes) {
        told.emplace_back(what, minutes);
        DoorWrite("[door's own]");
    };
    for (bool idle : {false, true}) {
        SCOPED_TRACE(idle ? "inactivity" : "time");
        told.clear();
        Session.ExitInfo.TimeLimit = idle ? 30 : 4;
        StartWithCaller();
        std::string received;
        // The loop ends by the time-out or the inactivity time-out.
        int code = test::RunDoorEndingEarly([&] {
            kiva::HandleNotices(handler);
            for (int i = 0; i < 500; ++i) {
                Poll(idle ? 10 : 1092);
                received += ReadCaller();
                if (!idle) Session.IdleTicks = 0;
            }
        });
        kiva::HandleNotices(nullptr);
        received += ReadCaller();
        EXPECT_EQ(code, 0);
        using kiva::Notice;
        if (idle)
            EXPECT_THAT(told, ElementsAre(std::pair(Notice::Inactive, 3),
                                          std::pair(Notice::InactivityTimeOut, 4)));
        else
            EXPECT_THAT(told, ElementsAre(std::pair(Notice::TimeLeft, 3), std::pair(Notice::TimeLeft, 2),
                                          std::pair(Notice::TimeLeft, 1), std::pair(Notice::TimeUp, 0)));
        EXPECT_THAT(received, HasSubstr("[door's own]"));
        EXPECT_THAT(received, Not(HasSubstr("WARNING")));
        EXPECT_THAT(received, Not(HasSubstr("Sorry")));
        EXPECT_THAT(received, Not(HasSubstr("inactivity")));
        TearDown();
        SetUp();
    }
}

TEST_F(SessionClockTest, MinutesWrappingBelowZeroEndWithoutText) {
    Session.TimeWarningHook = WarnTimeLeft;
    Session.ExitInfo.TimeLimit = 0;
    StartWithCaller();
    bool pastEnd = false;
    int code = test::RunDoorEndingEarly([&] {
        Poll(1092);
        pastEnd = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(pastEnd);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 65535);
    EXPECT_THAT(ReadCaller(), Not(HasSubstr("Sorry")));
}

TEST_F(SessionClockTest, AdjustTimeMovesMinutesBothWaysAndThePageFollows) {
    AdjustTime(1);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 31);
    EXPECT_EQ(Session.ExitInfo.Elapsed, 4);
    EXPECT_EQ(MinutesField(), "31 mins   ");

    AdjustTime(-3);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 28);
    EXPECT_EQ(Session.ExitInfo.Elapsed, 7);
    EXPECT_EQ(MinutesField(), "28 mins   ");
    EXPECT_TRUE(timeCalls.empty());
}

TEST_F(SessionClockTest, AdjustTimeDownToZeroDoesNotEndTheDoor) {
    Session.TimeWarningHook = WarnTimeLeft;
    int code = test::RunDoor([] { AdjustTime(-Session.ExitInfo.TimeLimit); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 0);
    EXPECT_EQ(Session.ExitInfo.Elapsed, 35);
    EXPECT_EQ(MinutesField(), "0 mins    ");
}

TEST_F(SessionClockTest, AdjustTimeChargesAMinuteThatFallsDue) {
    Clock.AdvanceTicks(1092);  // not yet polled
    AdjustTime(1);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 30);
    EXPECT_EQ(Session.ExitInfo.Elapsed, 5);
    ASSERT_EQ(timeCalls.size(), 1u);
    EXPECT_EQ(timeCalls[0].Minutes, 30);
}

TEST_F(SessionClockTest, LostCarrierIsLoggedAndEndsTheDoor) {
    StartWithCaller();
    Poll(10);  // carrier present: nothing happens
    HangUpCaller();
    bool pastEnd = false;
    int code = test::RunDoorEndingEarly([&] {
        Poll(1);
        pastEnd = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(pastEnd);
    EXPECT_THAT(Log(), HasSubstr("Carrier lost.\r\n"));
}

// How the session ended, in the log: a DOOR.SYS or DOOR32.SYS host's tells
// them apart and logs the time run out; the RA family's and DORINFO's log
// keeps its one "Carrier lost." and no line for the time run out.
TEST_F(SessionClockTest, TheLogTellsTheEndsApartOnADoorSysHost) {
    enum End { SysopHangUp, InputEnded, CallerGone, TimeRunOut };
    const struct {
        const char* Name;
        End How;
        const char* Sparse;  // the log line of a DOOR.SYS or DOOR32.SYS host
        const char* Ra;      // an RA or DORINFO host's, "" for none
    } cases[] = {
        {"sysop's hang-up", SysopHangUp, "Sysop hung up (Alt+H).\r\n", "Carrier lost.\r\n"},
        {"end of input", InputEnded, "The caller's input ended (end of file on the line).\r\n",
         "Carrier lost.\r\n"},
        {"lost carrier", CallerGone, "Carrier lost.\r\n", "Carrier lost.\r\n"},
        {"time run out", TimeRunOut, "Time limit exceeded. User disconnected.\r\n", ""},
    };
    for (bool sparse : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (sparse ? " on DOOR.SYS" : " on RA"));
            std::filesystem::remove(Dir.Path() + "/TEST.LOG");
            RemoveDoorDevice();
            Line.LineCarrierLost = false;
            Session.ExitInfo.TimeLimit = 5;
            StartWithCaller();
            Session.TodaysHost = sparse;
            Session.SysopHungUp = c.How == SysopHangUp;
            Session.LineInputEnded = c.How == InputEnded;
            if (c.How == TimeRunOut)
                Session.ExitInfo.TimeLimit = 1;
            else
                HangUpCaller();
            EXPECT_EQ(test::RunDoorEndingEarly([&] { Poll(1092); }), 0);
            std::string log = Dir.Exists("TEST.LOG") ? Log() : "";
            std::string expected = sparse ? c.Sparse : c.Ra;
            if (expected.empty())
                EXPECT_EQ(log, "");
            else
                EXPECT_EQ(log.substr(log.size() < expected.size() ? 0 : log.size() - expected.size()),
                          expected)
                    << log;
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), expected.empty() ? 0 : 1) << log;
        }
    }
}

TEST_F(SessionClockTest, LocalSessionNeverTestsTheCarrier) {
    // No port is open, so a carrier test would report none.
    bool pastCheck = false;
    int code = test::RunDoor([&] {
        Poll(5);
        pastCheck = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(pastCheck);
    EXPECT_FALSE(Dir.Exists("TEST.LOG"));
}

TEST_F(SessionClockTest, InactivityHookIsToldEachIdleMinute) {
    for (int i = 0; i < 4400; ++i) Poll(1);
    EXPECT_THAT(idleStages, ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(idleCalledAt, ElementsAre(StartTicks + 1093, StartTicks + 2186, StartTicks + 3279,
                                          StartTicks + 4372));
}

TEST_F(SessionClockTest, IdleCallerIsWarnedAtThreeAndDisconnectedAtFour) {
    Session.InactivityHook = WarnInactivity;
    StartWithCaller();
    std::string received;
    uint32_t endedAt = 0;
    int code = test::RunDoorEndingEarly([&] {
        for (int i = 0; i < 5000; ++i) {
            endedAt = BiosTicks() + 10;
            Poll(10);
            received += ReadCaller();
        }
    });
    received += ReadCaller();
    EXPECT_EQ(code, 0);
    // Each idle minute is counted from the previous report: 1100, 2200, 3300, 4400.
    EXPECT_EQ(endedAt, StartTicks + 4400);
    const std::string warning = "You are about to be disconnected for inactivity!\a\r\n";
    const std::string timeout = "* User Inactivity Timeout, Disconnecting *\a\r\n";
    ASSERT_THAT(received, HasSubstr(warning));
    ASSERT_THAT(received, HasSubstr(timeout));
    EXPECT_LT(received.find(warning), received.find(timeout));
    EXPECT_THAT(Log(), HasSubstr("Keyboard inactivity timeout. User disconnected.\r\n"));
}

TEST_F(SessionClockTest, InactivityEndsEvenWhenTheBbsTextsWaitForEnter) {
    // Texts 66 and 67 of the BBS's language file end in ^A, which waits for
    // Enter inside the warning itself; the idle caller must still be let go.
    std::vector<std::string> texts(67, "x");
    texts[65] = "Time-out\x01";
    texts[66] = "Warning\x01";
    Dir.Write("LANGUAGE.RA", test::LanguageRaRecord("Testish", "TEST.RAL"));
    Dir.Write("TEST.RAL", test::RalFile(texts));
    Session.ExitInfo.Language = 1;
    LoadLanguage();
    Session.InactivityHook = WarnInactivity;
    StartWithCaller();
    std::string received;
    int code = test::RunDoorEndingEarly([&] {
        for (int i = 0; i < 5000; ++i) {
            Poll(10);
            received += ReadCaller();
        }
    });
    received += ReadCaller();
    EXPECT_EQ(code, 0);
    EXPECT_THAT(received, HasSubstr("Warning"));
    EXPECT_THAT(received, HasSubstr("Time-out"));
    EXPECT_THAT(Log(), HasSubstr("Keyboard inactivity timeout. User disconnected.\r\n"));
}

TEST_F(SessionClockTest, InactivityEndsALocalSessionToo) {
    Session.InactivityHook = WarnInactivity;
    int polls = 0;
    int code = test::RunDoorEndingEarly([&] {
        for (; polls < 1000; ++polls) Poll(10);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(polls, 439);  // the 440th poll: 4400 idle ticks
    EXPECT_THAT(Log(), HasSubstr("Keyboard inactivity timeout. User disconnected.\r\n"));
}

TEST_F(SessionClockTest, ResetInactivityStartsTheIdleMinutesAgain) {
    Poll(2000);
    Poll(0);
    EXPECT_THAT(idleStages, ElementsAre(1));
    ResetInactivity();
    EXPECT_EQ(Session.IdleTicks, 0);
    EXPECT_EQ(Session.IdleTicksReported, 0);
    Poll(1092);
    EXPECT_THAT(idleStages, ElementsAre(1));
    Poll(1);
    EXPECT_THAT(idleStages, ElementsAre(1, 1));
}

TEST_F(SessionClockTest, KeyWaitingUnreadCountsAsActivity) {
    Session.KitStarted = true;
    Session.LocalKeyBuffer = "x";
    for (int i = 0; i < 200; ++i) {
        Clock.AdvanceTicks(50);
        EXPECT_TRUE(KeyAvailable());
    }
    EXPECT_TRUE(idleStages.empty());
    Session.LocalKeyBuffer = "";
    for (int i = 0; i < 22; ++i) {
        Clock.AdvanceTicks(50);
        EXPECT_FALSE(KeyAvailable());
    }
    EXPECT_THAT(idleStages, ElementsAre(1));
}

TEST_F(SessionClockTest, FrozenClockChargesNothingButIdleTimeCounts) {
    Session.ClockFrozen = true;
    for (int i = 0; i < 100; ++i) Poll(200);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 30);
    EXPECT_EQ(Session.UsedTicks, 0);
    EXPECT_TRUE(timeCalls.empty());
    EXPECT_FALSE(idleStages.empty());
    Session.ClockFrozen = false;
    Poll(1092);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 29);
}

TEST_F(SessionClockTest, MidnightFallBackSkipsThatIntervalOnly) {
    Poll(1000);
    Clock.SetTicks(40);  // the counter restarted
    CheckClock();
    EXPECT_EQ(Session.UsedTicks, 1000);
    EXPECT_EQ(Console.LastTickReading, 40u);
    Poll(91);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 30);
    Poll(1);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 29);
}

TEST_F(SessionClockTest, StandingCounterChargesNothing) {
    for (int i = 0; i < 100000; ++i) CheckClock();
    EXPECT_EQ(Session.UsedTicks, 0);
    EXPECT_EQ(Session.IdleTicks, 0);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 30);
}

// Jumps of the tick count: only the low 16 bits of one interval count, and
// the used ticks wrap at 16 bits.
struct JumpCase {
    const char* Name;
    uint32_t From;
    uint32_t To;
    uint16_t UsedBefore;
    int Minutes;
    uint16_t UsedAfter;
};

class TickJumpTest : public SessionClockTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(TickJumpTest, ChargesWhatTheSixteenBitSumsGive) {
    const JumpCase& c = GetParam();
    Session.ExitInfo.TimeLimit = 1000;
    Clock.SetTicks(c.From);
    Console.LastTickReading = c.From;
    Session.UsedTicks = c.UsedBefore;
    Clock.SetTicks(c.To);
    CheckClock();
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 1000 - c.Minutes);
    EXPECT_EQ(timeCalls.size(), size_t(c.Minutes));
    EXPECT_EQ(Session.UsedTicks, c.UsedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Jumps, TickJumpTest,
    ::testing::Values(
        // three hours suspended: 196560 ticks, of which 65488 are counted
        JumpCase{"ThreeHours", 5000, 5000 + 196560, 0, 59, 65488 - 59 * 1092},
        JumpCase{"ThreeHoursOnTopOfUsedTicks", 5000, 5000 + 196560, 1000, 0, 952},
        JumpCase{"ExactlySixteenBits", 5000, 5000 + 65536, 500, 0, 500},
        JumpCase{"BackwardsByAnHour", 200000, 200000 - 65520, 500, 0, 500}),
    [](const ::testing::TestParamInfo<JumpCase>& jump) { return std::string(jump.param.Name); });

TEST_F(SessionClockTest, HugeJumpEndsTheDoorWhenTheMinutesRunOut) {
    Session.ExitInfo.TimeLimit = 10;
    int code = test::RunDoorEndingEarly([&] { Poll(65000); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 0);
    EXPECT_EQ(timeCalls.size(), 10u);
}

TEST_F(SessionClockTest, PageOneShowsTheWantsChatMarkerAtTheNextPoll) {
    Session.ConfigRa.StatusAlertFore = 14;
    Session.ConfigRa.StatusAlertBack = 4;
    Session.ExitInfo.WantChat = 1;
    Poll(0);
    EXPECT_EQ(ScreenRow(25).substr(56, 12), "[WANTS CHAT]");
    for (int col = 57; col <= 68; ++col) EXPECT_EQ(ScreenAttr(col, 25), 0xCE) << col;
    EXPECT_EQ(ScreenAttr(23, 25), 0x1F);
    EXPECT_TRUE(Console.ShownWantChat);
    EXPECT_EQ(Console.ShownMinutes, 30);
}

TEST_F(SessionClockTest, PageFourClockRefreshesOnceAMinuteAndAfterMidnight) {
    Session.ClockFrozen = true;  // no minute redraws in between
    ShowStatusPage(4);
    Poll(0);
    EXPECT_EQ(ScreenRow(24).substr(67, 12), "[Time:17:30]");
    Now.Minute = 31;
    Poll(1092);
    EXPECT_EQ(ScreenRow(24).substr(67, 12), "[Time:17:30]");  // 1092 ticks: not yet
    Now.Minute = 32;
    Poll(1);
    EXPECT_EQ(ScreenRow(24).substr(67, 12), "[Time:17:32]");
    Now.Hour = 0;
    Now.Minute = 0;
    Clock.SetTicks(3);
    CheckClock();
    EXPECT_EQ(ScreenRow(24).substr(67, 12), "[Time:00:00]");
    EXPECT_EQ(ScreenAttr(68, 24), 0x1F);
}

}  // namespace
}  // namespace door
