// Every way the door can end, run in-process as the program: what the exit
// handler leaves behind (drop file, log line, console) and the exit code.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <thread>

#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/line_signals.h"
#include "door/output/door_output.h"
#include "door/platform/dos_files.h"
#include "door/platform/ticks.h"
#include "door/session/exit_handler.h"
#include "door/session/start_up.h"
#include "session/session_files.h"

namespace door::test {
namespace {

class ProgramEndsTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        Failure = FailureState{};
    }
    void TearDown() override {
        ClearFileFaults();
        Failure = FailureState{};
        SessionTest::TearDown();
    }
};

// The drop file as the door read it, but for the time of writing and the
// status line, which the exit handler turned off (page 10) before writing.
std::string AsWrittenBack(std::string file) {
    PutText(file, XiTimeOfCreation, "17:30");
    file[XiStatusLine] = 10;
    return file;
}

TEST_F(ProgramEndsTest, NormalEndWritesTheDropFileBackAndLogsNothing) {
    WriteRaBbs("JOHN SMITH", 2400);
    OfferCallerLine();
    std::string file = Dir.Read("EXITINFO.BBS");
    const std::string blankRow(ScreenColumns, ' ');
    std::string received;
    bool closed = false;
    EXPECT_EQ(RunDoorWithCaller(
                  [&] {
                      StartDoor();
                      EXPECT_NE(ScreenRow(25), blankRow);  // the status line is shown
                      DoorWriteLine("GOODBYE");
                  },
                  received, closed),
              0);
    EXPECT_NE(received.find("GOODBYE"), std::string::npos);
    EXPECT_TRUE(closed);
    EXPECT_EQ(ByteDifferences(Dir.Read("EXITINFO.BBS"), AsWrittenBack(file)), "");
    EXPECT_EQ(LogText().find("Runtime error"), std::string::npos);
    EXPECT_EQ(ScreenRow(24), blankRow);  // and removed at the end
    EXPECT_EQ(ScreenRow(25), blankRow);
    EXPECT_FALSE(DoorDeviceInstalled());  // the console has its streams back
}

TEST_F(ProgramEndsTest, MissingExitInfo) {
    WriteRaBbs("JOHN SMITH", 2400);
    std::filesystem::remove(Dir.Path() + "/EXITINFO.BBS");
    EXPECT_EQ(RunDoorEndingEarly([] { StartDoor(); }), 0);
    EXPECT_EQ(CountOnScreen("\xFE Error opening EXITINFO.BBS!"), 1);
    EXPECT_FALSE(Dir.Exists("EXITINFO.BBS"));
    EXPECT_FALSE(DoorDeviceInstalled());
}

TEST_F(ProgramEndsTest, MissingDorInfoForACallerWithoutExitInfo) {
    setenv("DORINFO", "DORINFO1.DEF", 1);
    setenv("DORNODE", "2", 1);
    EXPECT_EQ(RunDoorEndingEarly([] { StartDoor(); }), 0);
    EXPECT_EQ(CountOnScreen("\xFE Error opening DORINFO?.DEF!"), 1);
    EXPECT_EQ(CountOnScreen("\xFE KIVA requires either EXITINFO.BBS (RA) or DORINFO?.DEF!"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
}

TEST_F(ProgramEndsTest, FossilOpenFailing) {
    WriteRaBbs("JOHN SMITH", 2400);
    setenv("KivaLine", (Dir.Path() + "/no-such-line").c_str(), 1);
    std::string file = Dir.Read("EXITINFO.BBS");
    EXPECT_EQ(RunDoorEndingEarly([] { StartDoor(); }), 0);
    EXPECT_EQ(CountOnScreen("Unable to initialize fossil driver!!"), 1);
    EXPECT_EQ(ByteDifferences(Dir.Read("EXITINFO.BBS"), AsWrittenBack(file)), "");
}

TEST_F(ProgramEndsTest, RunTimeFailureAfterStartUp) {
    WriteRaBbs("JOHN SMITH", 0);
    std::string file = Dir.Read("EXITINFO.BBS");
    EXPECT_EQ(RunDoorEndingEarly([] {
                  StartDoor();
                  Session.ExitInfo.TimeLimit = 24;
                  RunTimeFailure(ErrBadNumber);
              }),
              106);
    // "Runtime error 106 at SSSS:OOOO within door, back to the BBS." with the
    // location in upper-case hexadecimal digits.
    std::string log = LogText();
    const std::string head = "Runtime error 106 at ";
    const std::string tail = " within door, back to the BBS.";
    size_t at = log.find(head);
    ASSERT_NE(at, std::string::npos) << log;
    std::string location = log.substr(at + head.size(), 9);
    EXPECT_EQ(location, FailureLocationText());
    EXPECT_EQ(location.find_first_not_of("0123456789ABCDEF:"), std::string::npos) << location;
    EXPECT_EQ(location[4], ':');
    EXPECT_EQ(log.substr(at + head.size() + 9, tail.size()), tail) << log;
    std::string expected = AsWrittenBack(file);
    PutU16(expected, XiTimeLimit, 24);
    EXPECT_EQ(ByteDifferences(Dir.Read("EXITINFO.BBS"), expected), "");
}

TEST_F(ProgramEndsTest, ReadErrorInADropFileIsLoggedAndTheCallerGoesBack) {
    WriteRaBbs("JOHN SMITH", 0);
    std::filesystem::remove(Dir.Path() + "/DORINFO1.DEF");
    std::filesystem::create_symlink("/proc/self/mem", Dir.Path() + "/DORINFO1.DEF");
    EXPECT_EQ(RunDoorEndingEarly([] { StartDoor(); }), 30);
    EXPECT_NE(LogText().find("Runtime error 30 at " + FailureLocationText() +
                             " within door, back to the BBS."),
              std::string::npos);
    EXPECT_EQ(GetText(Dir.Read("EXITINFO.BBS"), XiTimeOfCreation), "17:30");
}

// The BBS's files stay as they were; the log CONFIG.RA names gets the line,
// as it would once start-up had read CONFIG.RA.
TEST_F(ProgramEndsTest, RunTimeFailureBeforeStartUpLeavesTheFilesAlone) {
    WriteRaBbs("JOHN SMITH", 0);
    std::string file = Dir.Read("EXITINFO.BBS");
    EXPECT_EQ(RunDoorEndingEarly([] { RunTimeFailure(ErrBadNumber); }), 106);
    EXPECT_NE(LogText().find(" RA00 Runtime error 106 at " + FailureLocationText() +
                             " within door, back to the BBS.\r\n"),
              std::string::npos)
        << LogText();
    EXPECT_EQ(ByteDifferences(Dir.Read("EXITINFO.BBS"), file), "");
}

TEST_F(ProgramEndsTest, AFailureDoesNotCarryIntoTheNextRun) {
    WriteRaBbs("JOHN SMITH", 0);
    EXPECT_EQ(RunDoorEndingEarly([] { RunTimeFailure(ErrRange); }), 201);
    std::string logged = LogText();
    ResetSession();
    EXPECT_EQ(RunDoor([] { StartDoor(); }), 0);
    EXPECT_EQ(LogText().find("Runtime error", logged.size()), std::string::npos) << LogText();
}

TEST_F(ProgramEndsTest, WriteBackThatCannotOpenEndsTheHandlerThere) {
    WriteRaBbs("JOHN SMITH", 0);
    EXPECT_EQ(RunDoor([&] {
                  StartDoor();
                  std::filesystem::remove(Dir.Path() + "/EXITINFO.BBS");
              }),
              0);
    EXPECT_EQ(CountOnScreen("Error while opening: " + Dir.Path() + "/ExitInfo.BBS (Write)"), 1);
    EXPECT_EQ(CountOnScreen("Please check this out and run again."), 1);
    EXPECT_FALSE(Dir.Exists("EXITINFO.BBS"));  // never created
    EXPECT_TRUE(DoorDeviceInstalled());        // the steps after the write-back did not run
}

TEST_F(ProgramEndsTest, WriteBackFailureOfARemoteCallerKeepsItsMessage) {
    // The line is closed by then: the message's own output must not meet a
    // carrier watch that takes the closed line for a lost caller.
    WriteRaBbs("JOHN SMITH", 2400);
    OfferCallerLine();
    std::string received;
    bool closed = false;
    EXPECT_EQ(RunDoorWithCaller(
                  [&] {
                      StartDoor();
                      std::filesystem::remove(Dir.Path() + "/EXITINFO.BBS");
                  },
                  received, closed),
              0);
    EXPECT_EQ(CountOnScreen("Please check this out and run again."), 1);
    EXPECT_EQ(LogText().find("Carrier lost."), std::string::npos) << LogText();
}

TEST_F(ProgramEndsTest, WhatIsStillOnItsWayToTheCallerArrivesBeforeTheLineCloses) {
    // A caller who reads slowly through small buffers: when the program ends,
    // much of its closing text is still held by the door, and all of it must
    // reach the caller before the line is closed.
    WriteRaBbs("JOHN SMITH", 2400);
    OfferCallerLine();
    int small = 1;
    setsockopt(CallerFd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::string banner = std::string(32 << 10, 'b') + "END OF BANNER";
    std::string received;
    bool closed = false;
    std::atomic<bool> stop{false};
    std::thread caller([&] {
        char buffer[512];
        while (!stop) {
            pollfd want{CallerFd, POLLIN, 0};
            if (poll(&want, 1, 20) <= 0) continue;
            ssize_t n = read(CallerFd, buffer, sizeof buffer);
            if (n == 0) {
                closed = true;
                return;
            }
            if (n > 0) received.append(buffer, size_t(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int code = RunDoor([&] {
        StartDoor();
        int fd = FossilLineFd();
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        DoorWrite(banner);
    });
    // The door has ended; a closed line shows at the caller's next read.
    for (int i = 0; i < 200 && !closed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    caller.join();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(closed);
    EXPECT_NE(received.find(banner), std::string::npos)
        << "the caller got " << received.size() << " bytes";
}

TEST_F(ProgramEndsTest, WriteBackFailureOnAMultiLineBbsLeavesTheLinesActivityFile) {
    // The end steps run in their order and stop at a failed write-back, so the
    // activity file, removed only after the write-back, stays; a write-back
    // that works goes on to remove it.
    for (bool writeBackFails : {false, true}) {
        SCOPED_TRACE(writeBackFails ? "write-back fails" : "write-back works");
        WriteRaBbs("JOHN SMITH", 0);
        Dir.Write("CONFIG.RA", ConfigRaFile(Dir.Path() + "/", Dir.Path() + "/LOG.TXT", true));
        Dir.Write("USERON.BBS", UserOnRecord("JOHN SMITH", 4));
        EXPECT_EQ(RunDoor([&] {
                      StartDoor();
                      EXPECT_EQ(Dir.Read("UserDoes.4"), "Using a door created with KIVA v3.00\r\n");
                      if (writeBackFails) std::filesystem::remove(Dir.Path() + "/EXITINFO.BBS");
                  }),
                  0);
        EXPECT_EQ(CountOnScreen("Please check this out and run again."), writeBackFails ? 1 : 0);
        EXPECT_EQ(Dir.Exists("UserDoes.4"), writeBackFails);
        if (DoorDeviceInstalled()) RemoveDoorDevice();
        ResetSession();
    }
}

TEST_F(ProgramEndsTest, WriteErrorDuringTheWriteBackEndsWithThatFailuresNumber) {
    // The disk refuses the write-back half way (the drop file may not grow
    // past its 2000 bytes): a run-time failure inside the exit handler after
    // a normal end, and its number is the exit code.
    WriteRaBbs("JOHN SMITH", 0);
    Dir.Write("EXITINFO.BBS", Dir.Read("EXITINFO.BBS").substr(0, 2000));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    int code = RunDoor([&] {
        StartDoor();
        rlimit limit{2000, saved.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_EQ(code, 101);
    EXPECT_EQ(CountOnScreen("Runtime error 101 at " + FailureLocationText() + "."), 1);
}

TEST_F(ProgramEndsTest, RemoteCallerWithoutANameRunsWithoutALine) {
    WriteRaBbs("", 2400);
    bool ran = false;
    EXPECT_EQ(
        RunDoor([&] {
            StartDoor();
            Clock.AdvanceTicks(100);
            KeyAvailable();  // the clock's checks run; no carrier is asked of a line not opened
            ran = true;
        }),
        0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(LogText().find("Carrier lost."), std::string::npos) << LogText();
}

TEST_F(ProgramEndsTest, ExclusiveWriteBackMeetsAnotherHolder) {
    // Another line's program has the drop file open with deny-write sharing:
    // the write-back is refused as DOS sharing would refuse it.
    WriteRaBbs("JOHN SMITH", 0);
    std::string file = Dir.Read("EXITINFO.BBS");
    DosFile holder;
    EXPECT_EQ(RunDoor([&] {
                  StartDoor();
                  ASSERT_EQ(holder.Open("EXITINFO.BBS", Access::Read, Sharing::DenyWrite), 0);
              }),
              0);
    EXPECT_EQ(CountOnScreen("Please check this out and run again."), 1);
    EXPECT_EQ(ByteDifferences(Dir.Read("EXITINFO.BBS"), file), "");
}

// Whatever C++ throws out of the program's body ends it as a run-time
// failure in order: the handler runs to its end and logs it, the caller's
// record goes back, the report and the exit code tell the same number; the
// log line ends with what a standard exception said.
TEST_F(ProgramEndsTest, AnExceptionEscapingTheBodyEndsAsAFailureInOrder) {
    const struct {
        std::function<void()> Thrower;
        int Number;
        std::string LogEnd;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, 203, ".\r\n"},
        {[] { throw std::length_error("huge"); }, 255, ". huge\r\n"},
        {[] { throw std::runtime_error("LAST.CTL: line 3 is no colour"); }, 255,
         ". LAST.CTL: line 3 is no colour\r\n"},
        {[] { throw 7; }, 255, ".\r\n"},
    };
    for (const auto& c : cases) {
        const std::function<void()>& thrower = c.Thrower;
        int number = c.Number;
        SCOPED_TRACE(number);
        ResetSession();
        WriteRaBbs("JOHN SMITH", 0);
        std::string file = Dir.Read("EXITINFO.BBS");
        EXPECT_EQ(RunDoorEndingEarly([&] {
                      StartDoor();
                      Session.ExitInfo.TimeLimit = 24;
                      thrower();
                  }),
                  number);
        std::string line = "Runtime error " + std::to_string(number) + " at 0000:0000";
        EXPECT_NE(LogText().find(line + " within door, back to the BBS" + c.LogEnd),
                  std::string::npos)
            << LogText();
        EXPECT_EQ(CountOnScreen(line + "."), 1);
        std::string expected = AsWrittenBack(file);
        PutU16(expected, XiTimeLimit, 24);
        EXPECT_EQ(ByteDifferences(Dir.Read("EXITINFO.BBS"), expected), "");
        EXPECT_FALSE(DoorDeviceInstalled());  // the handler ran to its end
        std::filesystem::remove(Dir.Path() + "/LOG.TXT");
    }
}

TEST_F(ProgramEndsTest, AHaltInsideTheHandlerAfterAFailureKeepsTheFailuresNumber) {
    WriteRaBbs("JOHN SMITH", 0);
    EXPECT_EQ(RunDoorEndingEarly([&] {
                  StartDoor();
                  std::filesystem::remove(Dir.Path() + "/EXITINFO.BBS");
                  RunTimeFailure(ErrBadNumber);
              }),
              106);
    EXPECT_EQ(CountOnScreen("Please check this out and run again."), 1);
    EXPECT_EQ(CountOnScreen("Runtime error 106 at " + FailureLocationText() + "."), 1);
}

// The disk fails half way through the write-back: the program ends with
// the write failure, logged and reported, and the BBS finds its drop file
// as it was, never torn.
TEST_F(ProgramEndsTest, AWriteBackThatFailsHalfWayLeavesTheDropFileAsItWas) {
    struct Case {
        int Errno;
        uint64_t After;
        size_t FileSize;
    };
    const Case cases[] = {{ENOSPC, 0, XiSize},
                          {ENOSPC, 1000, XiSize},
                          {EIO, XiSize - 1, XiSize},
                          {EIO, 1500, XiSize + 50},
                          {ENOSPC, 2100, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Errno) + " after " + std::to_string(c.After));
        ResetSession();
        WriteRaBbs("JOHN SMITH", 0);
        std::string file = Dir.Read("EXITINFO.BBS");
        file.resize(c.FileSize, '\x5A');
        Dir.Write("EXITINFO.BBS", file);
        std::filesystem::remove(Dir.Path() + "/LOG.TXT");
        EXPECT_EQ(RunDoor([&] {
                      StartDoor();
                      Session.ExitInfo.TimeLimit = 3;
                      InjectWriteFault({c.Errno, c.After, "EXITINFO.BBS", false});
                  }),
                  101);
        ClearFileFaults();
        EXPECT_EQ(ByteDifferences(Dir.Read("EXITINFO.BBS"), file), "");
        EXPECT_NE(LogText().find("Runtime error 101 at " + FailureLocationText() +
                                 " within door, back to the BBS."),
                  std::string::npos)
            << LogText();
        EXPECT_EQ(CountOnScreen("Runtime error 101 at " + FailureLocationText() + "."), 1);
        EXPECT_TRUE(DoorDeviceInstalled());  // the handler stopped at the write-back
    }
}

// A log whose disk fills, at once or ten bytes into a line: the door goes
// on, and the line that did not fit is not left cut in the log.
TEST_F(ProgramEndsTest, ALogThatCannotBeWrittenNeverStopsTheDoor) {
    for (uint64_t after : {0, 10}) {
        SCOPED_TRACE(after);
        ResetSession();
        WriteRaBbs("JOHN SMITH", 0);
        std::filesystem::remove(Dir.Path() + "/LOG.TXT");
        std::string file = Dir.Read("EXITINFO.BBS");
        std::string logged;  // what start-up logged before the disk filled
        EXPECT_EQ(RunDoorEndingEarly([&] {
                      StartDoor();
                      logged = LogText();
                      InjectWriteFault({ENOSPC, after, "LOG.TXT", true});
                      Session.ExitInfo.TimeLimit = 24;
                      RunTimeFailure(ErrRange);
                  }),
                  201);
        ClearFileFaults();
        EXPECT_EQ(LogText(), logged);
        std::string expected = AsWrittenBack(file);
        PutU16(expected, XiTimeLimit, 24);
        EXPECT_EQ(ByteDifferences(Dir.Read("EXITINFO.BBS"), expected), "");
        EXPECT_FALSE(DoorDeviceInstalled());
    }
    // Nor does a log that is no file.
    ResetSession();
    WriteRaBbs("JOHN SMITH", 0);
    std::filesystem::remove(Dir.Path() + "/LOG.TXT");
    std::filesystem::create_directory(Dir.Path() + "/LOG.TXT");
    EXPECT_EQ(RunDoorEndingEarly([&] {
                  StartDoor();
                  RunTimeFailure(ErrRange);
              }),
              201);
    EXPECT_FALSE(DoorDeviceInstalled());
}

// A hang-up with no line open (a local session, or the sysop's terminal
// gone) ends the door as a lost carrier does; SIGTERM ends it quietly. Either
// way the caller's record goes back.
TEST_F(ProgramEndsTest, SignalsEndALocalSessionInOrder) {
    for (int signal : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signal);
        ResetSession();
        WriteRaBbs("JOHN SMITH", 0);
        std::filesystem::remove(Dir.Path() + "/LOG.TXT");
        std::string file = Dir.Read("EXITINFO.BBS");
        bool returned = false;
        EXPECT_EQ(RunDoorEndingEarly([&] {
                      StartDoor();
                      raise(signal);
                      KeyAvailable();
                      returned = true;
                  }),
                  0);
        EXPECT_FALSE(returned);
        EXPECT_EQ(LogText().find("Carrier lost.") != std::string::npos, signal == SIGHUP)
            << LogText();
        EXPECT_EQ(ByteDifferences(Dir.Read("EXITINFO.BBS"), AsWrittenBack(file)), "");
        ResetLineSignals();
    }
}

TEST_F(ProgramEndsTest, APlainDelayEndsOnEitherSignal) {
    InstallLineSignals();
    for (int signal : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signal);
        raise(signal);
        uint64_t before = Clock.Microseconds;
        PlainDelay(1000);
        EXPECT_EQ(Clock.Microseconds, before);
        ResetLineSignals();
    }
    uint64_t before = Clock.Microseconds;
    PlainDelay(1000);
    EXPECT_EQ(Clock.Microseconds, before + 1000000);
}

TEST_F(ProgramEndsTest, ASignalDuringTheEndStepsDoesNotCutThemShort) {
    // The write-back fails in a local session ended by SIGTERM: its message
    // goes out whole, though each write of it polls the keys.
    WriteRaBbs("JOHN SMITH", 0);
    EXPECT_EQ(RunDoorEndingEarly([&] {
                  StartDoor();
                  std::filesystem::remove(Dir.Path() + "/EXITINFO.BBS");
                  raise(SIGTERM);
                  KeyAvailable();
              }),
              0);
    EXPECT_EQ(CountOnScreen("Error while opening: " + Dir.Path() + "/ExitInfo.BBS (Write)"), 1);
    EXPECT_EQ(CountOnScreen("Please check this out and run again."), 1);
    ResetLineSignals();
}

}  // namespace
}  // namespace door::test
