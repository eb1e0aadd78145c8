// The built program on each kind of host with a caller whose time runs out
// (the door's clock made to run sixty times as fast): the caller is told and
// handed back, and the log holds what the README says: the time run out on
// a DOOR.SYS or DOOR32.SYS host, no line on an RA host, whose log keeps
// only the lines it always had.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "support/door_test.h"

namespace door::test {
namespace {

constexpr int ClockScale = 60;
constexpr size_t TimeLimitAt = 1293;  // EXITINFO.BBS: minutes left, 16 bits


TEST(TimeOutLog, TheTimeRunOutIsLoggedWhereTheReadmeSays) {
    enum class Host { DoorSys, Door32, Ra };
    const struct {
        const char* Name;
        Host Kind;
        const char* Logged;  // the log's one line, "" for none
    } hosts[] = {
        {"DOOR.SYS", Host::DoorSys, "Time limit exceeded. User disconnected.\r\n"},
        {"DOOR32.SYS", Host::Door32, "Time limit exceeded. User disconnected.\r\n"},
        {"RA", Host::Ra, ""},
    };
    for (const auto& h : hosts) {
        SCOPED_TRACE(h.Name);
        TempDir dir;
        std::string bbs = dir.Path() + "/bbs", log;
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> env = {
            "KivaLocal=none", "LD_PRELOAD=" + std::string(KIVA_FAST_CLOCK),
            "FAST_CLOCK_SCALE=" + std::to_string(ClockScale),
            "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
        if (h.Kind == Host::Ra) {
            ASSERT_EQ(RunCommand({SampleBbsPath(), bbs, "38400", "ansi"}), 0);
            std::string exitInfo = ReadFile(bbs + "/EXITINFO.BBS");
            exitInfo[TimeLimitAt] = 1;
            exitInfo[TimeLimitAt + 1] = 0;
            WriteFile(bbs + "/EXITINFO.BBS", exitInfo);
            env.push_back("RA=" + bbs);
            log = bbs + "/RA.LOG";
            std::filesystem::remove(log);
        } else {
            std::filesystem::create_directory(bbs);
            WriteFile(bbs + "/LAST.CTL", "11\r\n14\r\n");
            if (h.Kind == Host::DoorSys) {
                // One minute left: 60 seconds (line 18), 1 minute (line 19).
                WriteFile(bbs + "/DOOR.SYS", LongDoorSys({{18, "60"}, {19, "1"}}));
                env.push_back("DOORSYS=DOOR.SYS");
            } else {
                // A telnet caller (comm type 2) on descriptor 3, one minute left.
                WriteFile(bbs + "/DOOR32.SYS",
                          "2\r\n3\r\n38400\r\nVorel BBS 1.0\r\n5\r\nJane Caller\r\n"
                          "Jane\r\n50\r\n1\r\n1\r\n1\r\n");
                env.push_back("DOOR32=DOOR32.SYS");
            }
            log = bbs + "/KIVA.LOG";
        }
        ProgramRun run(LastCallersPath(), {}, env, bbs, CallerLine::Socket);
        EXPECT_TRUE(run.ReadUntil("Sorry, daily time limit exceeded", 10000)) << run.Errors();
        EXPECT_EQ(run.Wait(5000), 0) << run.Errors();
        std::string logged = ReadFile(log);
        if (*h.Logged == '\0') {
            EXPECT_EQ(logged, "");
        } else {
            // "> 26-Dec 21:40:12 RA01 " and the text: the one line there is.
            EXPECT_EQ(logged.find('\n'), logged.size() - 1) << logged;
            EXPECT_TRUE(logged.ends_with(" RA01 " + std::string(h.Logged))) << logged;
        }
    }
}

}  // namespace
}  // namespace door::test
