// The built program ended from outside, as a BBS that shuts down ends it:
// SIGTERM or SIGHUP at a random moment (during start-up, at the prompt,
// with the caller's line held by XOFF, while it hands the caller back). The
// door always ends within a second, and the drop file is either untouched
// or written back whole. KIVA_SIGNAL_ROUNDS sets how many rounds run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "e2e/program_run.h"
#include "support/door_test.h"

namespace door::test {
namespace {

constexpr size_t TimeLimitAt = 1293, ElapsedAt = 721, TimeOfCreationAt = 1307, StatusLineAt = 2263;

// "" when the file is the original or the original written back whole: the
// same size, only the fields the door keeps changed, and a creation time.
std::string UntouchedOrWrittenBack(const std::string& after, const std::string& before) {
    if (after == before) return "";
    if (after.size() != before.size()) return "size " + std::to_string(after.size());
    for (size_t i = 0; i < after.size(); ++i) {
        bool changeable = (i >= TimeLimitAt && i < TimeLimitAt + 2) ||
                          (i >= ElapsedAt && i < ElapsedAt + 2) ||
                          (i >= TimeOfCreationAt && i < TimeOfCreationAt + 6) || i == StatusLineAt;
        if (!changeable && after[i] != before[i]) return "byte " + std::to_string(i);
    }
    if (after[TimeOfCreationAt] != 5 || after[TimeOfCreationAt + 3] != ':')
        return "no creation time";
    return "";
}

enum class Moment { StartUp, Prompt, Stalled, HandingBack };

const char* Name(Moment m) {
    switch (m) {
        case Moment::StartUp:
            return "start-up";
        case Moment::Prompt:
            return "prompt";
        case Moment::Stalled:
            return "stalled line";
        case Moment::HandingBack:
            return "handing back";
    }
    return "";
}

class EndsInOrder : public ::testing::Test {
  protected:
    void SetUp() override {
        bbs_ = Dir.Path() + "/bbs";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_, "38400", "ansi"}), 0);
        exitInfo_ = ReadFile(bbs_ + "/EXITINFO.BBS");
        // A creation time the door cannot have written, so a write-back shows.
        exitInfo_.replace(TimeOfCreationAt, 6, std::string("\x05--:--", 6));
    }

    TempDir Dir;
    std::string bbs_;
    std::string exitInfo_;
};

TEST_F(EndsInOrder, ASignalAtAnyMomentEndsTheDoorWithinASecond) {
    int rounds = 2;
    if (const char* r = std::getenv("KIVA_SIGNAL_ROUNDS")) rounds = std::max(1, std::atoi(r));
    unsigned seed = unsigned(NowMs());
    std::mt19937 random(seed);
    long worst = 0;
    int runs = 0;
    for (int round = 0; round < rounds; ++round) {
        for (Moment moment :
             {Moment::StartUp, Moment::Prompt, Moment::Stalled, Moment::HandingBack}) {
            for (int signal : {SIGTERM, SIGHUP}) {
                SCOPED_TRACE(std::string(Name(moment)) + ", signal " + std::to_string(signal) +
                             ", seed " + std::to_string(seed));
                WriteFile(bbs_ + "/EXITINFO.BBS", exitInfo_);
                ProgramRun run(LastCallersPath(), {}, {"RA=" + bbs_, "KivaLocal=none"}, bbs_,
                               CallerLine::Pty);
                switch (moment) {
                    case Moment::StartUp:
                        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
                        break;
                    case Moment::Prompt:
                        ASSERT_TRUE(run.ReadUntil("PRESS ENTER", 5000)) << run.Errors();
                        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
                        break;
                    case Moment::Stalled:
                        // XOFF holds the line: the door's output waits for room.
                        ASSERT_TRUE(run.ReadUntil("\x1B[", 5000)) << run.Errors();
                        run.Send("\x13");
                        std::this_thread::sleep_for(
                            std::chrono::milliseconds(200 + random() % 300));
                        break;
                    case Moment::HandingBack:
                        ASSERT_TRUE(run.ReadUntil("PRESS ENTER", 5000)) << run.Errors();
                        run.Send("\r");
                        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
                        break;
                }
                long sent = NowMs();
                run.Signal(signal);
                int code = run.Wait(1000);
                long took = NowMs() - sent;
                ++runs;
                worst = std::max(worst, took);
                ASSERT_NE(code, -1) << "did not end within a second";
                // Killed only while its handlers were not yet installed.
                if (moment == Moment::StartUp)
                    EXPECT_TRUE(code == 0 || code == 128 + signal) << code;
                else
                    EXPECT_EQ(code, 0) << run.Errors();
                EXPECT_EQ(UntouchedOrWrittenBack(ReadFile(bbs_ + "/EXITINFO.BBS"), exitInfo_), "");
            }
        }
    }
    std::cout << "signal runs: " << runs << ", worst time to end: " << worst << " ms\n";
    RecordProperty("worst_ms", int(worst));
}

// After the line is closed only the sysop can be told that the caller's
// record could not go back; headless, that is on standard error.
TEST_F(EndsInOrder, AWriteBackThatFailsIsToldOnStandardError) {
    WriteFile(bbs_ + "/EXITINFO.BBS", exitInfo_);
    ProgramRun run(LastCallersPath(), {}, {"RA=" + bbs_, "KivaLocal=none"}, bbs_,
                   CallerLine::Socket);
    ASSERT_TRUE(run.ReadUntil("PRESS ENTER", 5000)) << run.Errors();
    ASSERT_TRUE(std::filesystem::remove(bbs_ + "/EXITINFO.BBS"));
    run.Send("\r");
    EXPECT_EQ(run.Wait(5000), 0);
    const std::string& errors = run.Errors();
    EXPECT_NE(errors.find("Error while opening: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("ExitInfo.BBS (Write)\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Please check this out and run again.\n"), std::string::npos) << errors;
    EXPECT_EQ(run.Received().find("Please check this out"), std::string::npos);
}

}  // namespace
}  // namespace door::test
