// The sysop's hot keys in whole door sessions: the door started for an ANSI
// caller on a socket pair (or at the BBS's own keyboard), the sysop's keys
// typed on the fake keyboard, and what each key leaves behind: the caller's
// bytes, the screen memory, the drop file written back and the log.
#include "door/sysop/hot_keys.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "console/key_test_support.h"
#include "door/chat/chat_state.h"
#include "door/console/status_line.h"
#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/session/hot_key_table.h"
#include "door/session/start_up.h"
#include "session/session_files.h"

namespace door::test {
namespace {

using namespace std::string_literals;

constexpr size_t XiElapsed = 721, XiSysopNext = 1972;

const std::string LockOutText =
    "Sorry, but your access to this system has been suspended by the sysop.";
const std::string LockOutLog = "User disconnected after lockout message.";

int16_t GetS16(const std::string& bytes, size_t offset) {
    return int16_t(GetU16(bytes, offset));
}

class HotKeysTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        while (ConKeyPressed()) ConReadKey();  // nothing left from an earlier test
    }

    // The BBS with an ANSI caller of security 100 at the given speed (0: at
    // the BBS's own keyboard, else on a line).
    void WriteBbs(uint16_t baud, uint16_t minutes = 25) {
        WriteRaBbs("JOHN SMITH", baud, 8);
        std::string exitInfo = Dir.Read("EXITINFO.BBS");
        PutU16(exitInfo, XiSecurity, 100);
        PutU16(exitInfo, XiTimeLimit, minutes);
        Dir.Write("EXITINFO.BBS", exitInfo);
        if (baud != 0) OfferCallerLine();
    }

    // Starts the door and runs body as the rest of the program; the caller's
    // bytes of the start-up are read away first. Returns the exit code.
    int Run(const std::function<void()>& body, BodyEnd end = BodyEnd::Reached) {
        return RunDoor(
            [&] {
                StartDoor();
                ReadCaller();
                body();
            },
            end);
    }
    int RunEndingEarly(const std::function<void()>& body) { return Run(body, BodyEnd::Early); }

    // The sysop types the keys; the poll runs until it has taken them all.
    static void Press(const std::string& keys) {
        ConPushTestKeys(keys);
        while (ConKeyPressed()) KeyAvailable();
    }

    std::string DropFile() const { return Dir.Read("EXITINFO.BBS"); }
    bool LineHungUp() const {
        char c;
        return CallerFd >= 0 && read(CallerFd, &c, 1) == 0;
    }

    HangWatchdog Guard;
};

TEST_F(HotKeysTest, LockOutShowsItsMessageLogsAndSendsTheCallerBackWithNothing) {
    struct Case {
        const char* What;
        uint16_t Baud, Minutes;
        bool WithFile;
        const char* CallerKeys = "";  // typed before the lock-out, still waiting
    };
    const Case cases[] = {
        {"no LockOut file: text 37", 2400, 25, false},
        {"the ANSI version of the LockOut file", 2400, 25, true},
        {"more minutes than a signed 16-bit count holds", 2400, 40000, false},
        {"at the BBS's own keyboard", 0, 25, true},
        // The key is read at the end of the display: the file alone is shown.
        {"a caller's key waiting after the LockOut file", 2400, 25, true, "x"},
        {"a caller's key waiting, no LockOut file", 2400, 25, false, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WriteBbs(c.Baud, c.Minutes);
        if (c.WithFile) {
            Dir.Write("LockOut.ANS", "Locked out (ANSI)\r\n");
            Dir.Write("LockOut.ASC", "Locked out (ASCII)\r\n");
        }
        EXPECT_EQ(RunEndingEarly([&] {
                      if (*c.CallerKeys) SendFromCaller(c.CallerKeys);
                      Press(ExtendedKey(scan::AltL));
                      ADD_FAILURE() << "the door went on";
                  }),
                  0);
        std::string shown = c.WithFile ? "Locked out (ANSI)" : LockOutText;
        EXPECT_EQ(CountOnScreen("`"), 0);  // the colour codes acted
        EXPECT_EQ(CountOnScreen(shown), 1);
        EXPECT_EQ(CountOnScreen(c.WithFile ? LockOutText : "Locked out"), 0);
        if (c.Baud != 0) {
            std::string caller = ReadCaller();
            EXPECT_NE(caller.find(shown), std::string::npos) << caller;
            EXPECT_EQ(caller.find(c.WithFile ? LockOutText : "Locked out"), std::string::npos);
            EXPECT_EQ(caller.find("ASCII"), std::string::npos);
            EXPECT_EQ(caller.find('`'), std::string::npos);
            EXPECT_TRUE(LineHungUp());
        }
        EXPECT_NE(LogText().find(LockOutLog), std::string::npos) << LogText();
        std::string drop = DropFile();
        EXPECT_EQ(GetU16(drop, XiSecurity), 0);
        EXPECT_EQ(GetU16(drop, XiTimeLimit), 0);
        EXPECT_EQ(GetS16(drop, XiElapsed), int16_t(c.Minutes));
        EXPECT_EQ(GetText(drop, XiTimeOfCreation), "17:30");  // written back

        std::remove("LockOut.ANS");
        std::remove("LockOut.ASC");
        std::remove("LOG.TXT");
        HangUpCaller();
        ResetSession();
    }
}

TEST_F(HotKeysTest, HangUpDropsTheLineOrEndsALocalSession) {
    for (uint16_t baud : {2400, 0}) {
        SCOPED_TRACE(baud);
        WriteBbs(baud);
        bool wentOn = false;
        EXPECT_EQ(RunEndingEarly([&] {
                      Press(ExtendedKey(scan::AltH));
                      // On a line the hook only drops it: the carrier watch ends the door.
                      wentOn = true;
                      for (int i = 0; i < 10; ++i) KeyAvailable();
                      ADD_FAILURE() << "the door went on";
                  }),
                  0);
        EXPECT_EQ(wentOn, baud != 0);
        EXPECT_EQ(LogText().find("Carrier lost.") != std::string::npos, baud != 0) << LogText();
        EXPECT_EQ(LineHungUp(), baud != 0);
        std::string drop = DropFile();
        EXPECT_EQ(GetU16(drop, XiTimeLimit), 25);
        EXPECT_EQ(GetU16(drop, XiSecurity), 100);
        EXPECT_EQ(GetText(drop, XiTimeOfCreation), "17:30");
        std::remove("LOG.TXT");
        HangUpCaller();
        ResetSession();
    }
}

// A caller who reads nothing has filled the line and the door waits for
// room on it; the sysop's hang-up or lock-out, typed then, still acts within
// a tick or two, not after the stall watch's minute: the hang-up as the
// carrier watch ends the door, the lock-out with its log line and the
// caller's security and minutes taken, never as a carrier lost.
TEST_F(HotKeysTest, HangUpAndLockOutActWhileTheDoorWaitsOnAStalledLine) {
    struct Case {
        const char* What;
        uint8_t Key;
        bool CarrierLost;
        uint16_t Security, Minutes;
    } cases[] = {
        {"hang-up", scan::AltH, true, 100, 25},
        {"lock-out", scan::AltL, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WriteBbs(2400);
        uint32_t start = 0;
        EXPECT_EQ(RunEndingEarly([&] {
                      int small = 1;
                      setsockopt(FossilLineFd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
                      setsockopt(CallerFd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
                      char block[512] = {};
                      while (send(FossilLineFd(), block, sizeof block, MSG_DONTWAIT) > 0) {
                      }
                      ConPushTestKeys(ExtendedKey(c.Key));
                      start = BiosTicks();
                      for (int i = 0; i < 64; ++i) DoorWrite(std::string(1024, 'x'));
                      ADD_FAILURE() << "the door went on";
                  }),
                  0);
        EXPECT_LE(BiosTicks() - start, 10u);
        EXPECT_EQ(LogText().find("Carrier lost.") != std::string::npos, c.CarrierLost) << LogText();
        EXPECT_EQ(LogText().find(LockOutLog) != std::string::npos, !c.CarrierLost) << LogText();
        std::string drop = DropFile();
        EXPECT_EQ(GetU16(drop, XiSecurity), c.Security);
        EXPECT_EQ(GetU16(drop, XiTimeLimit), c.Minutes);
        EXPECT_EQ(GetText(drop, XiTimeOfCreation), "17:30");
        std::remove("LOG.TXT");
        HangUpCaller();
        ResetSession();
    }
}

// Hang-up and lock-out are the hot keys that end the session.
TEST_F(HotKeysTest, HangUpAndLockOutAreTheKeysThatEndTheSession) {
    InstallHotKeys();
    for (int k = 0; k < HotKeyCount; ++k)
        EXPECT_EQ(Session.HotKeyEndsSession[k], k == scan::AltH || k == scan::AltL) << k;
}

TEST_F(HotKeysTest, QuitEndsTheDoorWithTheCallerUnchanged) {
    WriteBbs(2400);
    EXPECT_EQ(RunEndingEarly([] {
                  Press(ExtendedKey(scan::AltQ));
                  ADD_FAILURE() << "the door went on";
              }),
              0);
    std::string drop = DropFile();
    EXPECT_EQ(GetU16(drop, XiTimeLimit), 25);
    EXPECT_EQ(GetU16(drop, XiSecurity), 100);
    EXPECT_EQ(GetText(drop, XiTimeOfCreation), "17:30");
    EXPECT_EQ(LogText().find("Carrier lost."), std::string::npos);
}

TEST_F(HotKeysTest, NextOnTogglesTheSysopNextMark) {
    WriteBbs(2400);
    EXPECT_EQ(Run([this] {
                  Press(ExtendedKey(scan::AltN));
                  EXPECT_EQ(ScreenRow(25).substr(38, 4), "[SN]");
                  Press(ExtendedKey(scan::AltN));
                  EXPECT_EQ(ScreenRow(25).find("[SN]"), std::string::npos);
                  Press(ExtendedKey(scan::AltN));
                  EXPECT_EQ(ReadCaller(), "");  // the sysop's business only
              }),
              0);
    EXPECT_EQ(DropFile()[XiSysopNext], 1);
}

TEST_F(HotKeysTest, PagingOptionsSetThePageStatusFromTheSysopsKeyboard) {
    struct Case {
        std::string Keys;
        const char* File;  // PAGESTAT.RA afterwards ("" for none)
        const char* Shown;
    };
    // With no paging hours in CONFIG.RA the hours say "on".
    const Case cases[] = {
        {"h", "1\r\n", "[PAGE ON]"},
        {"O", "2\r\n", "[PAGE OFF]"},
        {"n", "3\r\n", "[PAGE ON]"},
        {"x" + ExtendedKey(scan::Up) + "o", "2\r\n",
         "[PAGE OFF]"},  // other keys, and Up's code H, are ignored
        {"\x1B", "", "[PAGE ON]"},
    };
    WriteBbs(2400);
    EXPECT_EQ(Run([&] {
                  for (const Case& c : cases) {
                      SCOPED_TRACE(c.Keys);
                      std::remove("PageStat.RA");
                      Press(ExtendedKey(scan::AltO) + c.Keys);
                      EXPECT_EQ(Dir.Read("PageStat.RA"), c.File);
                      // Page 1 is back over the prompt.
                      EXPECT_EQ(ScreenRow(24).rfind("JOHN SMITH from", 0), 0u) << ScreenRow(24);
                      EXPECT_EQ(ScreenRow(24).substr(58, strlen(c.Shown)), c.Shown);
                      EXPECT_EQ(Session.ExitInfo.TimeLimit, 25);  // no key reached the program
                      EXPECT_FALSE(KeyAvailable());
                  }
                  EXPECT_EQ(ReadCaller(), "");
              }),
              0);
}

// With the status line off rows 24 and 25 hold the door's text: a prompt
// there leaves them as they were once it is done.
TEST_F(HotKeysTest, PromptsWithTheStatusLineOffLeaveTheTextRowsAsTheyWere) {
    const std::string prompts[] = {ExtendedKey(scan::AltO) + "\x1B", ExtendedKey(scan::AltO) + "n",
                                   ExtendedKey(scan::AltS) + "\x1B",
                                   ExtendedKey(scan::AltS) + "50\r"};
    WriteBbs(2400);
    EXPECT_EQ(Run([&] {
                  Press(ExtendedKey(scan::F10));  // F10: the status line off
                  Session.LocalAttr = 30;
                  ConGotoXY(1, 24);
                  ConWrite("text on row 24");
                  Session.LocalAttr = 7;
                  ConGotoXY(5, 25);
                  ConWrite("and on row 25");
                  ConGotoXY(9, 25);
                  // The cells of both rows, character and attribute.
                  auto cells = [] {
                      return std::string(reinterpret_cast<char*>(ScreenCell(1, 24)), 320);
                  };
                  std::string rows = cells();
                  for (const std::string& keys : prompts) {
                      SCOPED_TRACE(keys.substr(1));
                      Press(keys);
                      EXPECT_EQ(ScreenRow(24), PadRight("text on row 24", 80));
                      EXPECT_EQ(ScreenRow(25), PadRight("    and on row 25", 80));
                      EXPECT_EQ(cells(), rows);
                      EXPECT_EQ(Session.ExitInfo.StatusLine, 10);
                      EXPECT_EQ(CursorColumn(), 9);
                      EXPECT_EQ(CursorRow(), 25);
                  }
              }),
              0);
}

TEST_F(HotKeysTest, SecurityEditor) {
    struct Case {
        std::string Keys;
        uint16_t Level;
    };
    const Case cases[] = {
        {"50\r", 50},
        {"\b\r", 10},
        {"\x1B", 100},
        {"70000\r", 7000},  // the fifth digit would pass 65000
        {"65000\r", 65000},
        {"65001\r", 6500},
        {"\r", 100},
        {"\b5\r", 105},                              // only a digit first replaces the level
        {"x5" + ExtendedKey(scan::AltN) + "\r", 5},  // Alt+N's code is the digit 1: ignored
        {"9\b\b7\r", 7},
    };
    WriteBbs(2400);
    EXPECT_EQ(Run([&] {
                  for (const Case& c : cases) {
                      SCOPED_TRACE(c.Keys);
                      Session.ExitInfo.Security = 100;
                      Session.LocalAttr = 0x1E;
                      Press(ExtendedKey(scan::AltS) + c.Keys);
                      EXPECT_EQ(Session.ExitInfo.Security, c.Level);
                      EXPECT_EQ(ScreenRow(25).rfind("Security: " + std::to_string(c.Level), 0), 0u)
                          << ScreenRow(25);
                      EXPECT_EQ(ScreenRow(24).find("Enter new security"), std::string::npos);
                      EXPECT_EQ(Session.LocalAttr, 0x1E);
                      EXPECT_FALSE(KeyAvailable());
                  }
                  Session.ExitInfo.Security = 100;
                  Press(ExtendedKey(scan::AltS) + "50\r");
              }),
              0);
    EXPECT_EQ(GetU16(DropFile(), XiSecurity), 50);
}

// A new level takes the daily time of its LIMITS.RA record.
TEST_F(HotKeysTest, NewSecurityLevelTakesItsLimits) {
    std::string limits(160, '\0');
    PutU16(limits, 0, 10);
    PutU16(limits, 2, 30);
    PutU16(limits, 80, 50);
    PutU16(limits, 82, 90);
    Dir.Write("LIMITS.RA", limits);
    WriteBbs(2400);
    EXPECT_EQ(Run([this] {
                  Press(ExtendedKey(scan::AltS) + "55\r");
                  EXPECT_EQ(Session.ExitInfo.TimeLimit, 90);
                  EXPECT_NE(ScreenRow(25).find(" Time: 90 mins"), std::string::npos);
                  Press(ExtendedKey(scan::AltS) + "\x1B");
                  EXPECT_EQ(Session.ExitInfo.Security, 55);
              }),
              0);
    std::string drop = DropFile();
    EXPECT_EQ(GetU16(drop, XiSecurity), 55);
    EXPECT_EQ(GetU16(drop, XiTimeLimit), 90);
}

TEST_F(HotKeysTest, UpAndDownGiveAndTakeMinutes) {
    struct Case {
        std::string Keys;
        uint16_t Left;
        int16_t Used;
    };
    const Case cases[] = {
        {ExtendedKey(scan::Up), 26, -1},
        {ExtendedKey(scan::Up) + ExtendedKey(scan::Up) + ExtendedKey(scan::Down), 26, -1},
        {ExtendedKey(scan::Down), 24, 1},
        {ExtendedKey(scan::Down) + ExtendedKey(scan::Down) + ExtendedKey(scan::Down), 22, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Keys));
        WriteBbs(2400);
        EXPECT_EQ(Run([&] {
                      ShowStatusPage(3);
                      Press(c.Keys);
                      EXPECT_EQ(Session.ExitInfo.StatusLine, 1);
                      EXPECT_EQ(ScreenRow(25).substr(22, 8),
                                PadRight(std::to_string(c.Left) + " mins", 8));
                      EXPECT_FALSE(KeyAvailable());
                  }),
                  0);
        std::string drop = DropFile();
        EXPECT_EQ(GetU16(drop, XiTimeLimit), c.Left);
        EXPECT_EQ(GetS16(drop, XiElapsed), c.Used);
        HangUpCaller();
        ResetSession();
    }
}

TEST_F(HotKeysTest, DownChargesTheMinuteWithItsWarningAndMayEndTheDoor) {
    WriteBbs(2400, 4);
    EXPECT_EQ(RunEndingEarly([this] {
                  Press(ExtendedKey(scan::Down));
                  EXPECT_NE(ReadCaller().find("WARNING -- Time remaining: 3 minutes!\a"),
                            std::string::npos);
                  // Each key after the hook before it is done: a hot key typed while a
                  // hook writes is a key for the program.
                  Press(ExtendedKey(scan::Down));
                  Press(ExtendedKey(scan::Down));
                  EXPECT_EQ(Session.ExitInfo.TimeLimit, 1);
                  Press(ExtendedKey(scan::Down));
                  ADD_FAILURE() << "the door went on";
              }),
              0);
    EXPECT_NE(ReadCaller().find("Sorry, daily time limit exceeded -- call back tomorrow."),
              std::string::npos);
    EXPECT_EQ(GetU16(DropFile(), XiTimeLimit), 0);
}

// Only the sysop's keyboard has hot keys: the caller's Up, Down and a PC key
// code sent as NUL and the code of Alt+L are keys for the program.
TEST_F(HotKeysTest, CallersKeysAreNeverHotKeys) {
    WriteBbs(2400);
    EXPECT_EQ(
        Run([this] {
            SendFromCaller("\x1B[A\x1B[B"s + ExtendedKey(scan::AltL) + ExtendedKey(scan::AltQ));
            std::string got;
            for (int i = 0; i < 8; ++i) got += GetKey();
            EXPECT_EQ(got, ExtendedKey(scan::Up) + ExtendedKey(scan::Down) +
                               ExtendedKey(scan::AltL) + ExtendedKey(scan::AltQ));
            EXPECT_EQ(Session.ExitInfo.TimeLimit, 25);
            EXPECT_EQ(Session.ExitInfo.Security, 100);
        }),
        0);
    EXPECT_EQ(GetU16(DropFile(), XiTimeLimit), 25);
    EXPECT_EQ(LogText().find(LockOutLog), std::string::npos);
}

// Line noise: 51 characters for each press, never one that would act on the
// caller's terminal or the door's output instead of showing as noise, and
// far more control characters than a uniform draw gives.
TEST_F(HotKeysTest, GarbageSendsFiftyOneCharactersThatOnlyLookLikeNoise) {
    WriteBbs(2400);
    const std::string forbidden = "\x01\x06\x0B\x0C\x11\x13\x16\x17\x19\x1A`";
    EXPECT_EQ(Run([&] {
                  std::string all;
                  for (int press = 0; press < 20; ++press) {
                      Press(ExtendedKey(scan::AltG));
                      std::string noise = ReadCaller();
                      EXPECT_EQ(noise.size(), 51u);
                      EXPECT_EQ(noise.find_first_of(forbidden), std::string::npos)
                          << testing::PrintToString(noise);
                      all += noise;
                  }
                  size_t controls = 0;
                  for (char c : all) controls += uint8_t(c) <= 32;
                  // About a quarter with the biased draws, a tenth with a uniform one.
                  EXPECT_GT(controls * 100 / all.size(), 18u);
                  EXPECT_FALSE(KeyAvailable());
              }),
              0);
}

// F9 shows the help page that lists the hot keys, in the status colours.
TEST_F(HotKeysTest, StatusPageNineListsTheKeys) {
    WriteBbs(2400);
    EXPECT_EQ(Run([this] {
                  Press(ExtendedKey(scan::F9));
                  EXPECT_EQ(ScreenRow(24), PadRight("ALT: [C]hat [G]arbage [H]angup [L]ockOut "
                                                    "[N]extOn [Q]uit to BBS",
                                                    80));
                  EXPECT_EQ(ScreenRow(25), PadRight("     [S]ecurity [O]verride Paging  \x18-Inc "
                                                    "Time \x19-Dec Time  [F1]-[F7]=Extra Stats",
                                                    80));
                  EXPECT_EQ(ScreenAttr(1, 24),
                            Session.ConfigRa.StatusBack * 16 + Session.ConfigRa.StatusFore);
                  EXPECT_FALSE(KeyAvailable());
              }),
              0);
}

// The chat key is taken by the poll and not handed to the program; the
// sysop's Esc ends the chat, before its inactivity watch would end the door.
TEST_F(HotKeysTest, ChatKeyIsTakenByThePoll) {
    WriteBbs(2400);
    EXPECT_EQ(Run([] {
                  Press(ExtendedKey(scan::AltC) + "\x1B");
                  EXPECT_FALSE(Chat.InChat);
                  EXPECT_FALSE(KeyAvailable());
              }),
              0);
    EXPECT_EQ(LogText().find("inactivity"), std::string::npos) << LogText();
}

}  // namespace
}  // namespace door::test
