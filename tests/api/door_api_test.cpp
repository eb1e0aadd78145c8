// kiva/door.h: the entry, start-up, the ends, the log and the delay, and
// how an end the kit chooses reaches the door's code.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

#include "api_fixture.h"
#include "kiva/kiva.h"

namespace kiva_test {
namespace {

class DoorApi : public DoorRun {};

// The clear screen Start sends an ANSI caller.
const std::string StartClear = ":\b \b\x1B[0;36m\x1B[2J\x1B[H";

// The "SSSS:OOOO" after "Runtime error N at " in a text.
std::string FailurePlace(const std::string& text, int number) {
    std::string marker = "Runtime error " + std::to_string(number) + " at ";
    size_t at = text.find(marker);
    if (at == std::string::npos) return {};
    return text.substr(at + marker.size(), 9);
}

TEST_F(DoorApi, RunReturnsTheExitCodeOfEveryEnd) {
    struct Case {
        const char* Name;
        int (*Body)(int, char**);
        int Code;
    } cases[] = {
        {"the body's result", [](int, char**) { return 7; }, 7},
        {"Exit", [](int, char**) -> int { kiva::Exit(3); }, 3},
        {"Exit's low 8 bits", [](int, char**) -> int { kiva::Exit(300); }, 44},
        {"Fail", [](int, char**) -> int { kiva::Fail(kiva::ErrBadNumber); }, 106},
        {"a C++ exception", [](int, char**) -> int { throw std::runtime_error("no"); }, 255},
        {"memory exhausted", [](int, char**) -> int { throw std::bad_alloc(); }, 203},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        char name[] = "apitest";
        char* argv[] = {name, nullptr};
        EXPECT_EQ(kiva::Run(1, argv, c.Body), c.Code);
    }
}

TEST_F(DoorApi, TheBodyGetsMainsArguments) {
    std::string seen;
    char name[] = "apitest", first[] = "/srv/bbs/doors/";
    char* argv[] = {name, first, nullptr};
    int code = kiva::Run(2, argv, [&](int argc, char** args) {
        seen = std::to_string(argc) + args[1];
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen, "2/srv/bbs/doors/");
}

TEST_F(DoorApi, StartTakesTheCallerAndClearsBothScreens) {
    Door32Host();
    std::string before, after;
    int code = Run([&] {
        kiva::Write("before the start");
        before = kiva::CallerName();
        kiva::Start();
        kiva::Write("after");
        kiva::Start();  // does nothing: no second clear, the caller stays
        after = kiva::CallerName();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(before, "");
    EXPECT_EQ(after, "Ann Example");
    // What was written before the start reached the sysop's screen only.
    EXPECT_EQ(Received(), StartClear + "after");
    EXPECT_NE(SysopErrors().find("before the start"), std::string::npos);
}

TEST_F(DoorApi, WithoutABbsStartEndsTheDoorBeforeTheBodyGoesOn) {
    bool reached = false;
    int code = RunEndingEarly([&] {
        kiva::Start();
        reached = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(reached);
    EXPECT_NE(SysopErrors().find("NO BBS SYSTEM DETECTED. Halting!"), std::string::npos);
}

TEST_F(DoorApi, AHangUpUnwindsTheBodyToRun) {
    RaHost();
    struct Guard {
        bool* Ran;
        ~Guard() { *Ran = true; }
    };
    bool destroyed = false, returned = false;
    int code = RunEndingEarly([&] {
        kiva::Start();
        Guard guard{&destroyed};
        HangUp();
        kiva::GetKey();
        returned = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(returned);
    EXPECT_TRUE(destroyed);
    EXPECT_NE(Log().find("Carrier lost.\r\n"), std::string::npos) << Log();
}

TEST_F(DoorApi, TheEndPassesStandardCatchesAndARethrowingCatchAll) {
    Door32Host();
    bool caughtAsStandard = false, seenByCatchAll = false, goneOn = false;
    int code = RunEndingEarly([&] {
        kiva::Start();
        HangUp();
        try {
            try {
                kiva::GetKey();
            } catch (const std::exception&) {
                caughtAsStandard = true;
            }
        } catch (...) {
            seenByCatchAll = true;
            throw;
        }
        goneOn = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(caughtAsStandard);
    EXPECT_TRUE(seenByCatchAll);
    EXPECT_FALSE(goneOn);
}

// Two places in the door's code that fail alike (the marks keep the
// compiler from folding them into one).
volatile int failMarks[2];
[[gnu::noinline]] void FailAtTheFirstPlace() {
    failMarks[0] = 1;
    kiva::Fail(kiva::ErrRange);
}
[[gnu::noinline]] void FailAtTheSecondPlace() {
    failMarks[1] = 2;
    kiva::Fail(kiva::ErrRange);
}

TEST_F(DoorApi, FailIsLoggedAndReportedAtThePlaceThatCalledIt) {
    std::string places[3];
    for (int run = 0; run < 3; ++run) {
        RaHost();
        WriteFile("BBS.LOG", "");
        int code = RunEndingEarly([run] {
            kiva::Start();
            if (run < 2)
                FailAtTheFirstPlace();
            else
                FailAtTheSecondPlace();
        });
        EXPECT_EQ(code, 201);
        places[run] = FailurePlace(Log(), 201);
        EXPECT_EQ(places[run].size(), 9u) << Log();
        EXPECT_NE(Log().find(" within door, back to the BBS.\r\n"), std::string::npos);
        EXPECT_EQ(FailurePlace(SysopErrors(), 201), places[run]) << SysopErrors();
        // The caller was handed back: EXITINFO.BBS is written back.
        EXPECT_NE(ReadFile("EXITINFO.BBS"), ExitInfoImage({}));
    }
    EXPECT_EQ(places[0], places[1]);
    EXPECT_NE(places[0], places[2]);
}

TEST_F(DoorApi, LogWritesALineInTheBbsLogOnceStarted) {
    RaHost();
    int code = Run([] {
        kiva::Log("Not yet.");
        kiva::Start();
        kiva::Log("Hello from the door.");
    });
    EXPECT_EQ(code, 0);
    std::string log = Log();
    EXPECT_EQ(log.find("Not yet."), std::string::npos) << log;
    size_t at = log.find("Hello from the door.\r\n");
    ASSERT_NE(at, std::string::npos) << log;
    size_t lineStart = log.rfind('\n', at);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    // "> dd-Mon hh:mm:ss RA01 " in front of the text.
    std::string stamp = log.substr(lineStart, at - lineStart);
    EXPECT_EQ(stamp.substr(0, 2), "> ") << stamp;
    EXPECT_EQ(stamp.substr(stamp.size() - 5), "RA01 ") << stamp;
}

// A caller's name with terminal controls in it, logged by a door: the log
// (KIVA.LOG for a DOOR32.SYS host) gets it in caret form, one line a call,
// so that `cat KIVA.LOG` neither retitles nor clears the sysop's terminal.
TEST_F(DoorApi, LoggedTextCannotActOnTheSysopsTerminal) {
    Door32Caller caller;
    caller.RealName = "Eve\x1B]0;owned\a\x1B[2J";
    Door32Host(caller);
    int code = Run([] {
        kiva::Start();
        kiva::Log("Caller " + kiva::CallerName());
        kiva::Log("two\r\n> 26-Dec 21:40:12 RA03 forged");
    });
    EXPECT_EQ(code, 0);
    std::string log = ReadFile("KIVA.LOG");
    EXPECT_NE(log.find(" Caller Eve^[]0;owned^G^[[2J\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" two^M^J> 26-Dec 21:40:12 RA03 forged\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find_first_of("\x1B\a"), std::string::npos) << log;
    // Every line is one of the door's, in its form: CR LF ends it, nothing else does.
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << log;
        std::string line = log.substr(at, end - at);
        EXPECT_EQ(line.rfind("> ", 0), 0u) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        at = end + 2;
    }
}

TEST_F(DoorApi, DelayServesTheSessionAndEndsWithTheCaller) {
    Door32Host();
    Send("k");
    int key = 0;
    bool returned = false;
    int code = RunEndingEarly([&] {
        kiva::Start();
        kiva::Delay(300);
        // The key typed meanwhile waits to be read.
        key = kiva::KeyWaiting() ? kiva::GetKey() : 0;
        HangUp();
        kiva::Delay(60000);
        returned = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(key, 'k');
    EXPECT_FALSE(returned);
}

TEST_F(DoorApi, EachRunStartsAFreshDoor) {
    Door32Host();
    EXPECT_EQ(Run([] { kiva::Start(); }), 0);
    Door32Caller bob;
    bob.RealName = "Bob Second";
    bob.Minutes = 9;
    Door32Host(bob);
    std::string before, after;
    int minutes = 0;
    int code = Run([&] {
        before = kiva::CallerName();
        kiva::Start();
        after = kiva::CallerName();
        minutes = kiva::MinutesLeft();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(before, "");
    EXPECT_EQ(after, "Bob Second");
    EXPECT_EQ(minutes, 9);
    EXPECT_EQ(Received().substr(0, StartClear.size()), StartClear);
}

TEST_F(DoorApi, ASignalThatEndedOneDoorEndsNoLaterOne) {
    Door32Caller local;  // no line to close, and with it the signal's mark
    local.CommType = 0;
    Door32Host(local);
    bool firstWentOn = false;
    EXPECT_EQ(RunEndingEarly([&] {
                  kiva::Start();
                  std::raise(SIGTERM);  // the BBS asks the door to end
                  kiva::Delay(1000);
                  firstWentOn = true;
              }),
              0);
    EXPECT_FALSE(firstWentOn);
    Door32Host();
    int key = 0;
    EXPECT_EQ(Run([&] {
                  kiva::Start();
                  TypeAhead("k");
                  key = kiva::GetKey();
              }),
              0);
    EXPECT_EQ(key, 'k');
}

TEST_F(DoorApi, TheVersionIsMajorDotMinorDotPatch) {
    EXPECT_EQ(std::string(KIVA_VERSION), std::to_string(KIVA_VERSION_MAJOR) + "." +
                                             std::to_string(KIVA_VERSION_MINOR) + "." +
                                             std::to_string(KIVA_VERSION_PATCH));
}

// A drop file named as -D names it; the door keeps the history of a host
// that keeps none, and it holds the caller once the door has ended.
TEST_F(DoorApi, NameDropFileTakesTheCallerAndTheDoorKeepsItsHistory) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "no history yet" : "one caller in it");
        Door32Host();
        unsetenv("DOOR32");
        std::string name;
        bool keeps = false;
        int opened = -1;
        int code = Run([&] {
            kiva::NameDropFile(Dir() + "/door32.sys");
            kiva::KeepHistory();
            kiva::Start();
            name = kiva::CallerName();
            keeps = kiva::DoorKeepsHistory();
            kiva::File history;
            opened = history.OpenHistory();
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(name, "Ann Example");
        EXPECT_TRUE(keeps);
        EXPECT_EQ(opened, run == 0 ? kiva::ErrFileNotFound : 0);
        // One 118-byte record a caller: the line at 0, the name at 1.
        std::string history = ReadFile("LASTCALL.BBS");
        ASSERT_EQ(history.size(), 118u * (run + 1));
        EXPECT_EQ(history[118 * run], '\x03');
        EXPECT_EQ(history.substr(118 * run + 1, 12),
                  "\x0B"
                  "Ann Example");
    }
}

// A door that does not ask keeps no history, whatever host: no record is
// written for its caller.
TEST_F(DoorApi, ADoorThatDoesNotAskKeepsNoHistory) {
    Door32Host();
    bool keeps = true;
    EXPECT_EQ(Run([&] {
                  kiva::Start();
                  keeps = kiva::DoorKeepsHistory();
              }),
              0);
    EXPECT_FALSE(keeps);
    EXPECT_EQ(ReadFile("LASTCALL.BBS"), "");
}

TEST_F(DoorApi, AnRaHostKeepsItsOwnHistory) {
    RaHost();
    bool keeps = true;
    EXPECT_EQ(Run([&] {
                  kiva::Start();
                  keeps = kiva::DoorKeepsHistory();
              }),
              0);
    EXPECT_FALSE(keeps);
    EXPECT_FALSE(std::filesystem::exists(Dir() + "/LASTCALL.BBS"));
}

// A note for the sysop reaches their side (standard error when no screen
// is watched) and the log, never the caller.
TEST_F(DoorApi, SysopNoteReachesTheSysopAndTheLogButNotTheCaller) {
    RaHost();
    int code = Run([] {
        kiva::Start();
        kiva::SysopNote("LAST.CTL looked for as /nowhere/LAST.CTL");
    });
    EXPECT_EQ(code, 0);
    EXPECT_NE(SysopErrors().find("LAST.CTL looked for as /nowhere/LAST.CTL"), std::string::npos);
    EXPECT_NE(Log().find("LAST.CTL looked for as /nowhere/LAST.CTL"), std::string::npos) << Log();
    EXPECT_EQ(Received().find("looked for"), std::string::npos);
}

// "-D PATH" at the front names the drop file and is taken off the command
// line: the body gets the program's name and the rest.
TEST_F(DoorApi, RunTakesTheDropFileOffTheCommandLine) {
    Door32Host();
    unsetenv("DOOR32");
    std::string name;
    EXPECT_EQ(Run([&] {
                  kiva::Start();
                  name = kiva::CallerName();
              },
                  {"-D", Dir() + "/door32.sys", "doors/", "-D"}),
              0);
    EXPECT_EQ(name, "Ann Example");
    EXPECT_EQ(BodyArguments(), (std::vector<std::string>{"apitest", "doors/", "-D"}));

    // Not at the front, it is the body's.
    bool started = false;
    EXPECT_EQ(Run([&] { started = true; }, {"doors/", "-D", Dir() + "/door32.sys"}), 0);
    EXPECT_TRUE(started);
    EXPECT_EQ(BodyArguments().size(), 4u);
}

TEST_F(DoorApi, ADropFileOptionWithoutAPathEndsBeforeTheBody) {
    bool ran = false;
    EXPECT_EQ(RunEndingEarly([&] { ran = true; }, {"-D"}), 0);
    EXPECT_FALSE(ran);
    EXPECT_NE(SysopErrors().find("\xE2\x96\xA0 -D names no drop file"), std::string::npos)
        << SysopErrors();
}

// A drop file named before Run is the next door's; the command line's -D
// wins over it, and it does not outlive that door.
TEST_F(DoorApi, NameDropFileBeforeRunIsKeptForItsDoor) {
    Door32Host();
    unsetenv("DOOR32");
    std::string name;
    kiva::NameDropFile(Dir() + "/door32.sys");
    EXPECT_EQ(Run([&] {
                  kiva::Start();
                  name = kiva::CallerName();
              }),
              0);
    EXPECT_EQ(name, "Ann Example");

    // A caller of its own: the door before hung its line up.
    Door32Host();
    unsetenv("DOOR32");
    kiva::NameDropFile(Dir() + "/nothing-here.sys");
    name.clear();
    EXPECT_EQ(Run([&] {
                  kiva::Start();
                  name = kiva::CallerName();
              },
                  {"-D", Dir() + "/door32.sys"}),
              0);
    EXPECT_EQ(name, "Ann Example");

    bool goneOn = false;
    EXPECT_EQ(RunEndingEarly([&] {
                  kiva::Start();  // no BBS: the name was the earlier door's
                  goneOn = true;
              }),
              0);
    EXPECT_FALSE(goneOn);
}

// --help runs no door: the door's text (or a usage line of the program's
// name) and the kit's own lines go to standard output.
TEST_F(DoorApi, HelpDescribesTheDoorAndTheKitsArguments) {
    auto helpOf = [&](const char* first, std::string_view help, bool& ran) {
        std::string path = Dir() + "/stdout.txt";
        std::fflush(stdout);
        int saved = dup(1);
        int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 1);
        close(file);
        char name[] = "/usr/games/guess", *argv[] = {name, const_cast<char*>(first), nullptr};
        int code = kiva::Run(
            2, argv, [&](int, char**) { return ran = true, 0; }, help);
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        EXPECT_EQ(code, 0);
        return ReadFile("stdout.txt");
    };
    bool ran = false;
    std::string own = helpOf("--help", "usage: guess [-D PATH]\nThe guessing game.", ran);
    EXPECT_EQ(own.substr(0, 42), "usage: guess [-D PATH]\nThe guessing game.\n");
    EXPECT_NE(own.find("  -D PATH  the drop file (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)"),
              std::string::npos)
        << own;
    std::string plain = helpOf("-h", {}, ran);
    EXPECT_EQ(plain.substr(0, 41), "usage: guess [-D PATH] [ARGUMENT]...\n  -D");
    EXPECT_FALSE(ran);
}

// Only a host that keeps RA's language files is warned when they are
// missing; a DOOR32.SYS host's door uses its own texts quietly.
TEST_F(DoorApi, MissingLanguageFilesAreAnRaHostsWarningAlone) {
    const std::string warning = "Unable to open any .RAL file";
    Door32Host();
    EXPECT_EQ(Run([] { kiva::Start(); }), 0);
    EXPECT_EQ(SysopErrors().find(".RAL"), std::string::npos) << SysopErrors();
    EXPECT_EQ(ReadFile("KIVA.LOG").find(warning), std::string::npos) << ReadFile("KIVA.LOG");

    unsetenv("DOOR32");
    RaHost();
    EXPECT_EQ(Run([] { kiva::Start(); }), 0);
    EXPECT_NE(SysopErrors().find(warning), std::string::npos) << SysopErrors();
    EXPECT_NE(Log().find(warning), std::string::npos) << Log();
}

TEST_F(DoorApi, AnEscapedExceptionsWordsReachTheLog) {
    RaHost();
    EXPECT_EQ(RunEndingEarly([] {
                  kiva::Start();
                  throw std::runtime_error("votes.dat: question 3 has no answers");
              }),
              255);
    EXPECT_NE(Log().find("Runtime error 255 at 0000:0000 within door, back to the BBS. "
                         "votes.dat: question 3 has no answers\r\n"),
              std::string::npos)
        << Log();
}

}  // namespace
}  // namespace kiva_test
