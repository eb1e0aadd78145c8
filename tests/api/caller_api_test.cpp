// kiva/caller.h: the caller's facts as each kind of host hands them over,
// and the minutes and security a door gives or takes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "api_fixture.h"
#include "kiva/kiva.h"

namespace kiva_test {
namespace {

// Runs small doors in process and checks what the kit tells them about the caller and what it does
// with changed minutes and security. Each test first writes a host, DOOR32.SYS or RA, then runs a
// body that copies the kit's answers into locals captured by reference; the checks follow once the
// door has ended. Facts count from kiva::Start on, so some bodies also ask before it. What a door
// changes is read back after the run from the caller's received bytes, the log or EXITINFO.BBS.
class CallerApi : public DoorRun {};

// EXITINFO.BBS fields, by offset.
constexpr size_t SecurityAt = 691, ElapsedAt = 721, TimeLimitAt = 1293, DownloadLimitAt = 1305;

// Low byte first: bytes F4 01 give 0x01F4, 500. The uint8_t casts keep a byte above 7F from being
// sign-extended into the high half. Nothing checks the offset, so the image's size has to be
// checked before.
uint16_t U16At(const std::string& image, size_t offset) {
    return uint16_t(uint8_t(image[offset]) | uint8_t(image[offset + 1]) << 8);
}

// The numbers start at -1 and Local at true, which no check here expects, so a fact that was never
// taken fails its test.
struct Facts {
    std::string Name, Alias, Location;
    int Security = -1, Minutes = -1, Node = -1;
    kiva::Terminal Terminal = kiva::Terminal::Plain;
    bool Local = true;
};

// Filled by position, so the order must follow the members of Facts. Call it inside a body, while
// the door it asks about runs.
Facts TakeFacts() {
    return {kiva::CallerName(),     kiva::CallerAlias(), kiva::CallerLocation(),
            kiva::CallerSecurity(), kiva::MinutesLeft(), kiva::Node(),
            kiva::CallerTerminal(), kiva::LocalSession()};
}

TEST_F(CallerApi, ADoor32CallersFacts) {
    // Emulation 3 lies beyond the three values Door32Caller lists and is expected to count as
    // ANSI.
    struct Case {
        int Emulation;
        kiva::Terminal Terminal;
    } cases[] = {{0, kiva::Terminal::Plain},
                 {1, kiva::Terminal::Ansi},
                 {2, kiva::Terminal::Avatar},
                 {3, kiva::Terminal::Ansi}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Emulation);
        Door32Caller caller;
        caller.Emulation = c.Emulation;
        // These three differ from Door32Caller's defaults (100, 42 and 3), so the answers must
        // come from this drop file.
        caller.Security = 255;
        caller.Minutes = 77;
        caller.Node = 12;
        // Written anew for each case, because a finished door has hung up its caller's line.
        Door32Host(caller);
        Facts facts;
        EXPECT_EQ(Run([&] {
                      kiva::Start();
                      facts = TakeFacts();
                  }),
                  0);
        EXPECT_EQ(facts.Name, "Ann Example");
        EXPECT_EQ(facts.Alias, "annie");
        // The DOOR32.SYS caller has no location to give, so the answer is empty.
        EXPECT_EQ(facts.Location, "");
        EXPECT_EQ(facts.Security, 255);
        EXPECT_EQ(facts.Minutes, 77);
        EXPECT_EQ(facts.Node, 12);
        EXPECT_EQ(facts.Terminal, c.Terminal);
        EXPECT_FALSE(facts.Local);
    }
}

TEST_F(CallerApi, TheAliasNamesACallerWithoutARealName) {
    Door32Caller caller;
    caller.RealName = "";
    Door32Host(caller);
    std::string name;
    EXPECT_EQ(Run([&] {
                  kiva::Start();
                  name = kiva::CallerName();
              }),
              0);
    EXPECT_EQ(name, "annie");
}

TEST_F(CallerApi, AnRaCallersFacts) {
    RaCaller caller;
    // The highest 16-bit level; read as a signed number it would come out as -1.
    caller.Security = 65535;
    RaHost(caller);
    Facts before, after;
    EXPECT_EQ(Run([&] {
                  before = TakeFacts();
                  kiva::Start();
                  after = TakeFacts();
              }),
              0);
    EXPECT_EQ(before.Name, "");
    EXPECT_EQ(before.Location, "");
    // Zero, where Facts starts at -1: before Start the kit does answer, with nothing known yet.
    EXPECT_EQ(before.Security, 0);
    EXPECT_EQ(before.Minutes, 0);
    EXPECT_EQ(before.Terminal, kiva::Terminal::Plain);
    EXPECT_EQ(after.Name, "Rob Example");
    EXPECT_EQ(after.Alias, "robbie");
    EXPECT_EQ(after.Location, "Coldwater Bay");
    EXPECT_EQ(after.Security, 65535);
    EXPECT_EQ(after.Minutes, 30);
    EXPECT_EQ(after.Node, 1);
    EXPECT_EQ(after.Terminal, kiva::Terminal::Ansi);
    EXPECT_FALSE(after.Local);
}

// The rest of what the host says: the page's rows, the character set, the
// BBS's and the sysop's names, as DOOR32.SYS and CONFIG.RA give them.
TEST_F(CallerApi, TheScreenTheCharacterSetAndTheNames) {
    struct Said {
        int Rows = -1;
        kiva::Charset Charset = kiva::Charset::Utf8;
        std::string Bbs = "?", Sysop = "?";
    };
    // Runs one door against whichever host is set up at the time of the call, so the host must be
    // in place first.
    auto said = [&] {
        Said facts;
        EXPECT_EQ(Run([&] {
                      kiva::Start();
                      facts = {kiva::ScreenLength(), kiva::CallerCharset(), kiva::BbsName(),
                               kiva::SysopName()};
                  }),
                  0);
        return facts;
    };
    RaHost();
    // Patches the file RaHost has just written, leaving its other fields as they are; RaHost
    // called again would need the names put in again.
    std::string config = ReadFile("CONFIG.RA");
    PutText(config, 1258, "Coldwater BBS");  // SystemName
    PutText(config, 1374, "Sam Sysop");      // SysopName
    WriteFile("CONFIG.RA", config);
    Said ra = said();
    EXPECT_EQ(ra.Rows, 23);
    EXPECT_EQ(ra.Charset, kiva::Charset::Cp437);
    EXPECT_EQ(ra.Bbs, "Coldwater BBS");
    EXPECT_EQ(ra.Sysop, "Sam Sysop");

    // The RA host's traces go before the other host is written, so that the second door meets a
    // DOOR32.SYS host alone.
    unsetenv("RA");
    std::remove((Dir() + "/CONFIG.RA").c_str());
    Door32Host();
    setenv("KivaCharset", "utf8", 1);
    Said door32 = said();
    unsetenv("KivaCharset");
    EXPECT_EQ(door32.Charset, kiva::Charset::Utf8);
    EXPECT_EQ(door32.Bbs, "Kiva Test BBS");
    EXPECT_EQ(door32.Sysop, "");
}

// HangUp lets what was written reach the caller, drops the line and ends
// the door as the door's own end: no lost carrier is logged.
TEST_F(CallerApi, HangUpDropsTheLineAfterWhatWasWritten) {
    RaHost();
    bool goneOn = false;
    EXPECT_EQ(RunEndingEarly([&] {
                  kiva::Start();
                  kiva::Write("Goodbye!");
                  // The qualifier matters: plain HangUp here would be the fixture's, the caller
                  // dropping the line, which is logged as a lost carrier.
                  kiva::HangUp();
                  goneOn = true;
              }),
              0);
    EXPECT_FALSE(goneOn);
    std::string received = Received();
    // Compared from the end, since Start's own output comes first; nothing may follow the door's
    // last words.
    EXPECT_EQ(received.substr(received.size() - 8), "Goodbye!");
    EXPECT_EQ(Log().find("Carrier lost"), std::string::npos) << Log();
    EXPECT_NE(ReadFile("EXITINFO.BBS"), ExitInfoImage({}));  // handed back
}

// The sysop at the BBS's keyboard, here one a monitor reaches (the tests
// have no terminal).
TEST_F(CallerApi, ACallerAtTheBbssOwnKeyboardIsALocalSession) {
    RaCaller caller;
    // Baud 0 makes the RA caller a local one, with no line.
    caller.Baud = 0;
    RaHost(caller);
    ASSERT_EQ(mkdir((Dir() + "/monitor").c_str(), 0700), 0);
    setenv("KivaMonitor", (Dir() + "/monitor").c_str(), 1);
    bool local = false;
    EXPECT_EQ(Run([&] {
                  kiva::Start();
                  local = kiva::LocalSession();
              }),
              0);
    EXPECT_TRUE(local);
}

// A local session with no keyboard at all (no terminal, no monitor) ends in
// Start with its message: no one could ever type into it.
TEST_F(CallerApi, ALocalSessionNoOneCanTypeIntoEndsInStart) {
    RaCaller caller;
    caller.Baud = 0;
    RaHost(caller);
    bool started = false;
    // This end also gives exit code 0, so only the flag and the message tell it from a finished
    // door.
    EXPECT_EQ(RunEndingEarly([&] {
                  kiva::Start();
                  started = true;
              }),
              0);
    EXPECT_FALSE(started);
    EXPECT_NE(SysopErrors().find("Local session without a local screen"), std::string::npos)
        << SysopErrors();
}

TEST_F(CallerApi, AddMinutesGivesAndTakesWithinItsBounds) {
    struct Case {
        // The last case meets the upper bound: 59990 + 100 would be 60090 and is held to 60000.
        int Start, Given, Left;
    } cases[] = {{42, 5, 47}, {42, -2, 40}, {42, 0, 42}, {59990, 100, 60000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Given);
        Door32Caller caller;
        caller.Minutes = c.Start;
        Door32Host(caller);
        int left = -1;
        EXPECT_EQ(Run([&] {
                      // Had this call counted, the first case would end at 42 + 5 + 5 = 52, not
                      // 47.
                      kiva::AddMinutes(c.Given);  // before Start: nothing
                      kiva::Start();
                      kiva::AddMinutes(c.Given);
                      left = kiva::MinutesLeft();
                  }),
                  0);
        EXPECT_EQ(left, c.Left);
    }
}

TEST_F(CallerApi, TakingTheLastMinuteEndsTheDoorAsATimeOut) {
    Door32Caller caller;
    caller.Minutes = 2;
    Door32Host(caller);
    bool returned = false;
    int code = RunEndingEarly([&] {
        kiva::Start();
        // 2 - 5 leaves nothing, so the door ends inside this call and the next line is not
        // reached.
        kiva::AddMinutes(-5);
        returned = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(returned);
    EXPECT_NE(Received().find("Sorry, daily time limit exceeded -- call back tomorrow.\r\n"),
              std::string::npos);
}

TEST_F(CallerApi, SetSecurityIsHeldToTheEditorsRange) {
    struct Case {
        // Held at the ends, not wrapped: 70000 cut to 16 bits would be 4464. The limit is
        // SetSecurity's own, as a host may hand over 65535.
        int Given, Level;
    } cases[] = {{200, 200}, {65000, 65000}, {70000, 65000}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Given);
        Door32Host();
        int level = -1, minutes = -1;
        EXPECT_EQ(Run([&] {
                      kiva::SetSecurity(c.Given);  // before Start: nothing
                      kiva::Start();
                      kiva::SetSecurity(c.Given);
                      level = kiva::CallerSecurity();
                      minutes = kiva::MinutesLeft();
                  }),
                  0);
        EXPECT_EQ(level, c.Level);
        EXPECT_EQ(minutes, 42);  // no LIMITS.RA: the time stays
    }
}

// A LIMITS.RA record: the level, its daily minutes and its download limit
// at speeds outside the table (38400).
std::string LimitsRecord(uint16_t level, uint16_t daily, uint16_t downloads) {
    // A record is 80 bytes, and the fields not set here stay zero.
    std::string record(80, '\0');
    PutU16(record, 0, level);
    PutU16(record, 2, daily);
    PutU16(record, 24, downloads);
    return record;
}

TEST_F(CallerApi, AnRaHostTakesTheNewLevelItsLimitsAndTheMinutesBack) {
    RaCaller caller;
    caller.Security = 20;
    caller.Minutes = 30;
    caller.Elapsed = 10;
    RaHost(caller);
    // Records in rising order of level. Level 60 has none of its own and takes that of 50, the
    // nearest below, not that of 200.
    WriteFile("LIMITS.RA",
              LimitsRecord(10, 60, 100) + LimitsRecord(50, 90, 500) + LimitsRecord(200, 120, 900));
    int level = -1, minutes = -1;
    EXPECT_EQ(Run([&] {
                  kiva::Start();
                  kiva::SetSecurity(60);
                  level = kiva::CallerSecurity();
                  minutes = kiva::MinutesLeft();
                  // Called after the readings above, so its effect shows only in the file written
                  // back.
                  kiva::AddMinutes(5);
              }),
              0);
    EXPECT_EQ(level, 60);
    EXPECT_EQ(minutes, 80);  // level 50's 90 minutes a day, 10 of them used
    std::string written = ReadFile("EXITINFO.BBS");
    // Stops the test before U16At could read past the end of a short or missing file.
    ASSERT_EQ(written.size(), 2363u);
    EXPECT_EQ(U16At(written, SecurityAt), 60);
    EXPECT_EQ(U16At(written, DownloadLimitAt), 500);
    // The 80 minutes left plus the 5 given.
    EXPECT_EQ(U16At(written, TimeLimitAt), 85);
    // The 5 minutes given come off the 10 used, so limit and elapsed still add up to 90. The field
    // is signed: without the cast, -5 would read as 65531.
    EXPECT_EQ(int16_t(U16At(written, ElapsedAt)), 5);
}

}  // namespace
}  // namespace kiva_test
