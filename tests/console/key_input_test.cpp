// The key poll and the key reads: both keyboards, hot keys and status keys,
// the order GetKey takes keys in, the key sets, the stop keys, the intake
// limit, the clock calls of the poll and the door's delay on the test clock.
#include <sys/socket.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/key_test_support.h"
#include "door/core/pc_console.h"
#include "door/core/program_end.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/line_state.h"
#include "door/line/local_console.h"
#include "door/platform/ticks.h"

namespace door::test {
namespace {

using namespace std::string_literals;

using namespace door::scan;

// What the hot-key hooks saw.
struct HookLog {
    int Calls = 0;
    int Depth = 0;
    int MaxDepth = 0;
    bool ArmedDuring = true;
    bool EndingDuring = false;
    std::string StopKeysDuring = "unset";
    TestClock* Clock = nullptr;
    uint32_t TicksAfterCall = 0;
};
HookLog Hooks;

void RecordingHook() {
    ++Hooks.Calls;
    Hooks.ArmedDuring = Session.HotKeysArmed;
    Hooks.EndingDuring = Session.SysopEndsSession;
    Hooks.StopKeysDuring = Session.StopKeys.Str();
}

// Presses another hot key and polls from inside the hook.
void NestingHook() {
    ++Hooks.Calls;
    Hooks.MaxDepth = std::max(Hooks.MaxDepth, ++Hooks.Depth);
    ConPushTestKeys(ExtendedKey(AltC));
    KeyAvailable();
    --Hooks.Depth;
}

void QuittingHook() {
    ++Hooks.Calls;
    Halt(0);
}

// The tick counter falls back, as at a restart of the count.
void ClockFallsBackHook() {
    Hooks.Clock->SetTicks(10);
    Hooks.TicksAfterCall = BiosTicks();
}

int InactivityStage = -1;
bool RecordInactivity(int16_t stage) {
    InactivityStage = stage;
    return false;
}

class KeyInputTest : public LocalKeysTest {
  protected:
    void SetUp() override {
        LocalKeysTest::SetUp();
        Hooks = HookLog{};
        Hooks.Clock = &Clock;
        InactivityStage = -1;
        Session.HotKeysArmed = true;
    }
    static std::string Local() { return Text(Session.LocalKeyBuffer); }
    static std::string Remote() { return Text(Session.RemoteKeyBuffer); }
};
class KeyInputCallerTest : public CallerKeysTest {};

// -- Local keys, hot keys and status keys --

struct LocalKeyCase {
    const char* What;
    uint8_t Code;
    bool Hook;
    bool Armed;
    bool HookRuns;
    std::string Buffered;
};

const LocalKeyCase LocalKeyCases[] = {
    {"Alt key with a hook runs it", AltC, true, true, true, ""},
    {"Alt key without a hook is a key", AltC, false, true, false, ExtendedKey(AltC)},
    {"hook not run while disarmed", AltC, true, false, false, ExtendedKey(AltC)},
    {"local Up with a hook runs it", Up, true, true, true, ""},
    {"highest slot of the table", 150, true, true, true, ""},
    {"codes above the table are keys", 151, false, true, false, ExtendedKey(151)},
    {"F1 never reaches a hook", F1, true, true, false, ""},
    {"F8 without a hook is not a key", F8, false, true, false, ""},
    {"F8 with a hook runs it", F8, true, true, true, ""},
    {"F8 while disarmed is not a key", F8, true, false, false, ""},
};

TEST_F(KeyInputTest, ServesLocalExtendedKeys) {
    for (const LocalKeyCase& c : LocalKeyCases) {
        SCOPED_TRACE(c.What);
        Session.LocalKeyBuffer.Length = 0;
        Hooks.Calls = 0;
        for (auto& slot : Session.HotKeyTable) slot = nullptr;
        if (c.Hook && c.Code < HotKeyCount) Session.HotKeyTable[c.Code] = RecordingHook;
        Session.HotKeysArmed = c.Armed;
        ConPushTestKeys(ExtendedKey(c.Code));
        EXPECT_EQ(KeyAvailable(), !c.Buffered.empty());
        EXPECT_EQ(Hooks.Calls, c.HookRuns ? 1 : 0);
        EXPECT_EQ(Local(), c.Buffered);
        EXPECT_EQ(Session.HotKeysArmed, c.Armed);
        EXPECT_FALSE(ConKeyPressed());
    }
}

TEST_F(KeyInputTest, OrdinaryLocalKeyIsBuffered) {
    ConPushTestKeys("a\r");
    EXPECT_TRUE(KeyAvailable());
    EXPECT_EQ(Local(), "a");  // one key per poll
    KeyAvailable();
    EXPECT_EQ(Local(), "a\r");
}

TEST_F(KeyInputTest, HookRunsDisarmedWithoutStopKeys) {
    Session.HotKeyTable[AltC] = RecordingHook;
    Session.StopKeys = std::string_view{"Ss"};
    ConPushTestKeys(ExtendedKey(AltC));
    KeyAvailable();
    ASSERT_EQ(Hooks.Calls, 1);
    EXPECT_FALSE(Hooks.ArmedDuring);
    EXPECT_EQ(Hooks.StopKeysDuring, "");
    EXPECT_TRUE(Session.HotKeysArmed);
    EXPECT_EQ(Session.StopKeys.Str(), "Ss");
}

TEST_F(KeyInputTest, HookCannotStartAnotherHook) {
    Session.HotKeyTable[AltC] = NestingHook;
    ConPushTestKeys(ExtendedKey(AltC));
    KeyAvailable();
    EXPECT_EQ(Hooks.Calls, 1);
    EXPECT_EQ(Hooks.MaxDepth, 1);
    // The Alt key pressed during the hook waits as an ordinary key.
    EXPECT_EQ(Local(), ExtendedKey(AltC));
    EXPECT_TRUE(Session.HotKeysArmed);
}

TEST_F(KeyInputTest, HookThatEndsTheDoorLeavesHotKeysDisarmed) {
    Session.HotKeyTable[AltX] = QuittingHook;
    EXPECT_EQ(RunDoorEndingEarly([] {
                  ConPushTestKeys(ExtendedKey(AltX));
                  KeyAvailable();
              }),
              0);
    EXPECT_EQ(Hooks.Calls, 1);
    EXPECT_FALSE(Session.HotKeysArmed);
}

// A hot key that ends the session, left by a wait on the line (which took
// it out of the sysop's keys), runs at the next poll whether the hot keys
// are armed or not, and only once; the armed state is as it was after it.
// Once the program is ending it does not run.
TEST_F(KeyInputTest, EndingKeyLeftByALineWaitRunsAtTheNextPoll) {
    struct Case {
        const char* What;
        bool Armed;
        bool Ending;
        int Calls;
    } cases[] = {
        {"armed", true, false, 1},
        {"disarmed", false, false, 1},
        {"program ending", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Hooks.Calls = 0;
        Session.HotKeyTable[AltX] = RecordingHook;
        Session.HotKeyEndsSession[AltX] = true;
        Session.HotKeysArmed = c.Armed;
        Session.PendingHotKey = AltX;
        SetProgramEnding(c.Ending);
        KeyAvailable();
        KeyAvailable();
        SetProgramEnding(false);
        EXPECT_EQ(Hooks.Calls, c.Calls);
        EXPECT_FALSE(Hooks.ArmedDuring);
        EXPECT_EQ(Session.HotKeysArmed, c.Armed);
        EXPECT_EQ(Local(), "");
        Session.PendingHotKey = 0;
    }
}

// Typed as usual, a hot key that ends the session marks the session as
// ending before it runs; any other hot key leaves it as it is.
TEST_F(KeyInputTest, EndingHotKeyMarksTheSessionAsEnding) {
    Session.HotKeyTable[AltX] = RecordingHook;
    Session.HotKeyTable[AltC] = RecordingHook;
    Session.HotKeyEndsSession[AltX] = true;
    ConPushTestKeys(ExtendedKey(AltC));
    KeyAvailable();
    EXPECT_EQ(Hooks.Calls, 1);
    EXPECT_FALSE(Hooks.EndingDuring);
    EXPECT_FALSE(Session.SysopEndsSession);
    ConPushTestKeys(ExtendedKey(AltX));
    KeyAvailable();
    EXPECT_EQ(Hooks.Calls, 2);
    EXPECT_TRUE(Hooks.EndingDuring);
    EXPECT_TRUE(Session.SysopEndsSession);
}

TEST_F(KeyInputTest, FunctionKeysRedrawTheirStatusPage) {
    for (int page = 1; page <= 9; ++page) {
        SCOPED_TRACE("F" + std::to_string(page));
        Session.ExitInfo.StatusLine = uint8_t(page);  // shown already: only a forced call redraws
        for (int col = 1; col <= ScreenColumns; ++col) ScreenCell(col, 24)[0] = 'X';
        ConPushTestKeys(ExtendedKey(uint8_t(F1 + page - 1)));
        EXPECT_FALSE(KeyAvailable());
        EXPECT_NE(ScreenRow(24), std::string(ScreenColumns, 'X'));
        EXPECT_EQ(Session.ExitInfo.StatusLine, page);
    }
}

TEST_F(KeyInputTest, FunctionKeysChoosePagesEvenWhileDisarmed) {
    Session.HotKeysArmed = false;
    Session.ExitInfo.StatusLine = 4;
    ConPushTestKeys(ExtendedKey(F1 + 2));
    KeyAvailable();
    EXPECT_EQ(Session.ExitInfo.StatusLine, 3);
    ConPushTestKeys(ExtendedKey(F10));
    KeyAvailable();
    EXPECT_EQ(Session.ExitInfo.StatusLine, 10);
    ConPushTestKeys(ExtendedKey(F1 + 1));  // F2
    KeyAvailable();
    EXPECT_EQ(Session.ExitInfo.StatusLine, 2);
    EXPECT_EQ(Local(), "");
}

// -- The clock calls of the poll --

TEST_F(KeyInputTest, IdlePollRunsTheInactivityWatch) {
    Session.InactivityHook = RecordInactivity;
    Session.IdleTicks = 2000;
    EXPECT_FALSE(KeyAvailable());
    EXPECT_EQ(InactivityStage, 1);
}

TEST_F(KeyInputTest, WaitingKeyCountsAsActivity) {
    Session.InactivityHook = RecordInactivity;
    Session.IdleTicks = 2000;
    Session.LocalKeyBuffer = std::string_view{"a"};  // typed ahead, unread
    EXPECT_TRUE(KeyAvailable());
    EXPECT_EQ(InactivityStage, -1);
    EXPECT_EQ(Session.IdleTicks, 0);
}

TEST_F(KeyInputCallerTest, PollEndsTheDoorWhenTheCarrierIsLost) {
    HangUpCaller();
    bool returned = false;
    EXPECT_EQ(RunDoorEndingEarly([&] {
                  KeyAvailable();
                  returned = true;
              }),
              0);
    EXPECT_FALSE(returned);
}

TEST_F(KeyInputCallerTest, LocalSessionNeverReadsTheLine) {
    Session.LocalMode = true;
    SendFromCaller("r");
    EXPECT_FALSE(KeyAvailable());
    EXPECT_EQ(Text(Session.RemoteKeyBuffer), "");
    EXPECT_TRUE(FossilByteReady());
}

TEST_F(KeyInputCallerTest, BeforeStartOnlyTheConsoleCounts) {
    Session.KitStarted = false;
    SendFromCaller("r");
    EXPECT_FALSE(KeyAvailable());
    ConPushTestKeys("l");
    EXPECT_TRUE(KeyAvailable());
    EXPECT_EQ(Text(Session.LocalKeyBuffer), "");  // still in the console
    EXPECT_EQ(GetKey(), 'l');
    EXPECT_TRUE(FossilByteReady());
}

// -- GetKey, GetKeyFrom, FlushKeys --

TEST_F(KeyInputCallerTest, LocalKeysGoFirst) {
    ConPushTestKeys("l");
    SendFromCaller("r");
    EXPECT_EQ(GetKey(), 'l');
    EXPECT_TRUE(Session.LastKeyLocal);
    EXPECT_EQ(GetKey(), 'r');
    EXPECT_FALSE(Session.LastKeyLocal);
}

TEST_F(KeyInputCallerTest, LocalKeyNeverSplitsARemoteExtendedKey) {
    SendFromCaller("\x1B[A");
    EXPECT_EQ(GetKey(), '\0');
    EXPECT_TRUE(Line.RemoteExtendedPending);
    ConPushTestKeys("x");
    EXPECT_EQ(GetKey(), 'H');
    EXPECT_FALSE(Session.LastKeyLocal);
    EXPECT_FALSE(Line.RemoteExtendedPending);
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_TRUE(Session.LastKeyLocal);
}

TEST_F(KeyInputCallerTest, OrdinaryRemoteKeyLeavesNothingPending) {
    Session.RemoteKeyBuffer = std::string_view{"ab"};
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_FALSE(Line.RemoteExtendedPending);
    Session.LocalKeyBuffer = std::string_view{"l"};
    EXPECT_EQ(GetKey(), 'l');  // nothing half read: local goes first
}

TEST_F(KeyInputCallerTest, GetKeyFromSkipsKeysOutsideTheSet) {
    SendFromCaller("\x1B[Ax\x16Y");
    EXPECT_EQ(GetKeyFrom("YN"), 'Y');
    EXPECT_EQ(Text(Session.RemoteKeyBuffer), "");
    EXPECT_FALSE(FossilByteReady());
}

TEST_F(KeyInputCallerTest, NulInTheSetAcceptsAnyExtendedKey) {
    SendFromCaller("x\x1B[Bz");
    EXPECT_EQ(GetKeyFrom("\0Y"s), '\0');
    EXPECT_EQ(GetKey(), 'z');  // the key code went with its NUL
}

TEST_F(KeyInputCallerTest, FlushKeysEmptiesBothKeyboards) {
    ConPushTestKeys("abc"s + ExtendedKey(AltX));
    SendFromCaller("xyz\x1B[C");
    FlushKeys();
    EXPECT_EQ(Text(Session.LocalKeyBuffer), "");
    EXPECT_EQ(Text(Session.RemoteKeyBuffer), "");
    EXPECT_FALSE(ConKeyPressed());
    EXPECT_FALSE(FossilByteReady());
    EXPECT_FALSE(KeyAvailable());
}

// -- Intake limit --

TEST_F(KeyInputTest, LocalIntakeStopsAt250Characters) {
    ConPushTestKeys(std::string(260, 'a'));
    for (int i = 0; i < 300; ++i) KeyAvailable();
    EXPECT_EQ(Session.LocalKeyBuffer.Length, 250);
    EXPECT_TRUE(ConKeyPressed());  // the rest waits in the console
    GetKey();
    EXPECT_EQ(Session.LocalKeyBuffer.Length, 249);
    KeyAvailable();
    EXPECT_EQ(Session.LocalKeyBuffer.Length, 250);  // room again: one more is taken
    FlushKeys();
    EXPECT_FALSE(ConKeyPressed());
}

TEST_F(KeyInputTest, ExtendedKeyMayPassTheLimit) {
    Session.LocalKeyBuffer = std::string(249, 'a');
    ConPushTestKeys(ExtendedKey(AltX) + "z");
    KeyAvailable();
    EXPECT_EQ(Local(), std::string(249, 'a') + ExtendedKey(AltX));
    KeyAvailable();
    EXPECT_EQ(Session.LocalKeyBuffer.Length, 251);
    EXPECT_TRUE(ConKeyPressed());
}

TEST_F(KeyInputCallerTest, RemoteIntakeStopsAt250Characters) {
    SendFromCaller(std::string(300, 'b'));
    for (int i = 0; i < 300; ++i) KeyAvailable();
    EXPECT_EQ(Session.RemoteKeyBuffer.Length, 250);
    EXPECT_TRUE(FossilByteReady());  // the rest waits on the line
    Session.RemoteKeyBuffer = std::string(249, 'b');
    FlushKeys();
    EXPECT_FALSE(FossilByteReady());
}

TEST_F(KeyInputCallerTest, SequenceMayPassTheLimit) {
    Session.RemoteKeyBuffer = std::string(249, 'b');
    SendFromCaller("\x1B[xy");
    KeyAvailable();
    EXPECT_EQ(Text(Session.RemoteKeyBuffer), std::string(249, 'b') + "\x1B[x");
    KeyAvailable();
    EXPECT_EQ(Session.RemoteKeyBuffer.Length, 252);
    EXPECT_TRUE(FossilByteReady());
}

// -- Stop keys --

TEST_F(KeyInputTest, SetStopKeysArmsTheSet) {
    SetStopKeys("Ss\x03");
    EXPECT_EQ(Session.StopKeys.Str(), "Ss\x03");
    SetStopKeys("");
    EXPECT_TRUE(Session.StopKeys.Empty());
}

TEST_F(KeyInputTest, EmptySetStopsOnAnyKeyWithoutTakingIt) {
    EXPECT_FALSE(StopKeyPressed());
    ConPushTestKeys("q");
    EXPECT_TRUE(StopKeyPressed());
    EXPECT_EQ(Local(), "q");
    EXPECT_EQ(GetKey(), 'q');
}

TEST_F(KeyInputTest, MarkedSetStopsWithoutReadingKeys) {
    Session.StopKeys = "\0S"s;  // the output pass saw a stop key
    ConPushTestKeys("x");
    EXPECT_TRUE(StopKeyPressed());
    EXPECT_TRUE(ConKeyPressed());
}

TEST_F(KeyInputTest, StopKeyIsPutBackInFrontOfItsBuffer) {
    Session.StopKeys = std::string_view{"Ss"};
    Session.LocalKeyBuffer = std::string_view{"sab"};
    EXPECT_TRUE(StopKeyPressed());
    EXPECT_EQ(Local(), "sab");
    EXPECT_TRUE(Session.LastKeyLocal);
}

TEST_F(KeyInputTest, OtherKeysAreDiscarded) {
    Session.StopKeys = std::string_view{"Ss"};
    Session.LocalKeyBuffer = std::string_view{"x"};
    EXPECT_FALSE(StopKeyPressed());
    EXPECT_EQ(Local(), "");
    Session.LocalKeyBuffer = ExtendedKey(AltX);
    EXPECT_FALSE(StopKeyPressed());
    EXPECT_EQ(Local(), "");  // both halves of the extended key
}

TEST_F(KeyInputCallerTest, RemoteStopKeyGoesBackToTheRemoteBuffer) {
    Session.StopKeys = std::string_view{"Ss"};
    Session.LocalKeyBuffer.Length = 0;
    SendFromCaller("S");
    EXPECT_TRUE(StopKeyPressed());
    EXPECT_EQ(Text(Session.RemoteKeyBuffer), "S");
    EXPECT_EQ(Text(Session.LocalKeyBuffer), "");
}

TEST_F(KeyInputCallerTest, WaitStopKeyReturnsTheKeyAndDisarms) {
    Session.StopKeys = std::string_view{"Ss"};
    SendFromCaller("ab\x1B[As!");
    EXPECT_EQ(WaitStopKey(), 's');
    EXPECT_TRUE(Session.StopKeys.Empty());
    EXPECT_EQ(GetKey(), '!');  // keys after the stop key stay
}

TEST_F(CallerKeysTest, StopKeyDropsWhatIsStillHeldForTheCaller) {
    // The caller's line is full, so the end of the output is still held by
    // the door when the caller presses the stop key: it belongs to what was
    // stopped and never arrives. MODEM.RA may ask for a break with it.
    int small = 1;
    setsockopt(FossilLineFd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(CallerFd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    for (uint8_t sendBreak : {0, 1}) {
        SCOPED_TRACE(sendBreak ? "with a break" : "without a break");
        Session.ModemRa.SendBreak = sendBreak;
        size_t filled = 0;
        while (send(FossilLineFd(), "f", 1, MSG_DONTWAIT) == 1) ++filled;
        ASSERT_EQ(errno, EAGAIN);
        FossilSendText("HELD");
        ASSERT_EQ(FossilStatus() & StatusOutputEmpty, 0);  // held by the door
        Session.StopKeys = std::string_view{"Ss"};
        SendFromCaller("s");
        uint64_t before = Clock.Microseconds;
        EXPECT_EQ(WaitStopKey(), 's');
        uint64_t took = Clock.Microseconds - before;
        if (sendBreak) {
            EXPECT_GE(took, 500000u);  // the break and the pause after it
        } else {
            EXPECT_LT(took, 250000u);
        }

        std::string received;
        char buf[4096];
        ssize_t n;
        while ((n = read(CallerFd, buf, sizeof buf)) > 0) received.append(buf, size_t(n));
        FossilSendText("AFTER");
        FossilSendHeld();
        while ((n = read(CallerFd, buf, sizeof buf)) > 0) received.append(buf, size_t(n));
        EXPECT_EQ(received, std::string(filled, 'f') + "AFTER");
    }
}

TEST_F(KeyInputTest, WaitStopKeyAfterTheOutputPassMarkedIt) {
    Session.StopKeys = "\0Ss"s;
    Session.LocalKeyBuffer = std::string_view{"S"};  // put back by the output pass
    EXPECT_EQ(WaitStopKey(), 'S');
    EXPECT_TRUE(Session.StopKeys.Empty());
}

// -- DoorDelay --

struct DelayCase {
    uint16_t Milliseconds;
    uint32_t Ticks;
};

const DelayCase DelayCases[] = {
    {0, 0},  {20, 0},  {27, 0},    {28, 1},       {82, 1},
    {83, 2}, {500, 9}, {1000, 18}, {65508, 1191}, {65509, 0},  // the 16-bit sum wraps
};

TEST_F(KeyInputTest, DelayCountsWholeTicks) {
    for (const DelayCase& c : DelayCases) {
        SCOPED_TRACE(c.Milliseconds);
        uint32_t before = BiosTicks();
        DoorDelay(c.Milliseconds);
        EXPECT_EQ(BiosTicks() - before, c.Ticks);
    }
}

TEST_F(KeyInputTest, DelayBeforeStartIsAPlainWait) {
    Session.KitStarted = false;
    ConPushTestKeys("a");
    uint64_t before = Clock.Microseconds;
    DoorDelay(500);
    EXPECT_EQ(Clock.Microseconds - before, 500000u);
    EXPECT_EQ(Local(), "");
    EXPECT_TRUE(ConKeyPressed());
}

TEST_F(KeyInputTest, DelayKeepsPolling) {
    Session.HotKeyTable[AltC] = RecordingHook;
    Session.ExitInfo.StatusLine = 4;
    ConPushTestKeys("ab"s + ExtendedKey(AltC) + ExtendedKey(F1) + "c");
    DoorDelay(500);
    EXPECT_EQ(Local(), "abc");  // keys stay buffered for the program
    EXPECT_EQ(Hooks.Calls, 1);
    EXPECT_EQ(Session.ExitInfo.StatusLine, 1);
}

TEST_F(KeyInputTest, DelayEndsWhenTheTickCounterFallsBack) {
    Session.HotKeyTable[AltX] = ClockFallsBackHook;
    Clock.SetTicks(5000);
    ConPushTestKeys(ExtendedKey(AltX));
    DoorDelay(10000);  // 182 ticks
    ASSERT_EQ(Hooks.TicksAfterCall, 10u);
    EXPECT_LE(BiosTicks(), 11u);  // ended at the fall-back, not 182 ticks later
}

TEST_F(KeyInputCallerTest, DelayServesTheCaller) {
    SendFromCaller("\x1B[Dq");
    DoorDelay(200);
    EXPECT_EQ(Text(Session.RemoteKeyBuffer), "\0Kq"s);
}

}  // namespace
}  // namespace door::test
