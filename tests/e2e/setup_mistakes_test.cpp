// A sysop's set-up mistakes, each on a DOOR.SYS, a DOOR32.SYS and an RA
// host: the log the host's set-up gives (KIVA.LOG in the current directory
// for the first two, CONFIG.RA's for RA) gets a line that names the full
// path tried and what to mend, as standard error (which a BBS discards)
// has it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "support/door_test.h"

namespace door::test {
namespace {

enum class Host { DoorSys, Door32, Ra };

// What the mistake leaves behind: the argument, the files changed.
struct Mistake {
    const char* Name;
    std::vector<Host> Hosts;
    // The bulletin's arguments; "DIR" stands for the host's directory.
    std::vector<std::string> Args;
    // Files written over (name, bytes) or removed (bytes empty).
    std::vector<std::pair<std::string, std::string>> Files;
    // The log line's parts; "DIR" stands for the host's directory.
    std::vector<std::string> Logged;
};

std::string Replace(std::string text, const std::string& dir) {
    for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir);
    return text;
}

class SetUpMistakes : public ::testing::Test {
  protected:
    // The host's directory, the bulletin's working one, with LAST.CTL.
    void MakeHost(Host host) {
        dir_ = std::filesystem::canonical(Dir.Path()).string() + "/bbs";
        if (host == Host::Ra) {
            ASSERT_EQ(RunCommand({SampleBbsPath(), dir_, "38400", "ansi"}), 0);
            env_ = {"RA=" + dir_};
            log_ = dir_ + "/RA.LOG";
        } else {
            std::filesystem::create_directories(dir_);
            // Neither drop file is read past what each mistake needs.
            WriteFile(dir_ + "/DOOR.SYS", std::string(52, '\n'));
            WriteFile(dir_ + "/DOOR32.SYS", "0\r\n0\r\n38400\r\nVorel BBS\r\n5\r\nJane Caller\r\n"
                                            "Jane\r\n50\r\n30\r\n1\r\n1\r\n");
            env_ = {host == Host::DoorSys ? "DOORSYS=" + dir_ + "/DOOR.SYS"
                                          : "DOOR32=" + dir_ + "/DOOR32.SYS"};
            log_ = dir_ + "/KIVA.LOG";
        }
        WriteFile(dir_ + "/LAST.CTL", "11\r\n14\r\n");
        std::filesystem::remove(log_);
    }

    TempDir Dir;
    std::string dir_, log_;
    std::vector<std::string> env_;
};

TEST_F(SetUpMistakes, EachIsLoggedWithThePathAndTheFix) {
    const std::vector<Host> all = {Host::DoorSys, Host::Door32, Host::Ra};
    const Mistake mistakes[] = {
        {"prefix without its trailing slash", all, {"DIR"}, {},
         {"LAST.CTL looked for as DIRLAST.CTL: a directory prefix needs its trailing /"}},
        {"missing LAST.CTL", all, {}, {{"LAST.CTL", ""}},
         {"LAST.CTL looked for as DIR/LAST.CTL: with no parameter, in the current directory"}},
        {"LAST.CTL holding a word", all, {}, {{"LAST.CTL", "11\r\nyellow\r\n"}},
         {"DIR/LAST.CTL line 2: \"yellow\" is not a number; LAST.CTL holds two numbers",
          "Runtime error 106 at "}},
        {"a 30-line DOOR.SYS", {Host::DoorSys}, {}, {{"DOOR.SYS", std::string(30, '\n')}},
         {"Error in DOOR.SYS: 30 lines, 31 needed",
          "DOOR.SYS DIR/DOOR.SYS (DOORSYS=DIR/DOOR.SYS) was not taken: the BBS's set-up for this "
          "door (the drop file it writes, how it hands over the caller) must be as the README "
          "says for that BBS"}},
        {"a missing drop file", {Host::DoorSys}, {}, {{"DOOR.SYS", ""}},
         {"DOOR.SYS DIR/DOOR.SYS (DOORSYS=DIR/DOOR.SYS): file not found; the setting must name "
          "the file the BBS writes for this door"}},
        {"a missing drop file", {Host::Door32}, {}, {{"DOOR32.SYS", ""}},
         {"DOOR32.SYS DIR/DOOR32.SYS (DOOR32=DIR/DOOR32.SYS): file not found"}},
        {"a missing drop file", {Host::Ra}, {}, {{"EXITINFO.BBS", ""}},
         {"EXITINFO.BBS looked for as DIR/ExitInfo.BBS, in the BBS's directory (CONFIG.RA): file "
          "not found; the BBS writes it there before it runs the door"}},
        {"a bad DOOR32 handle", {Host::Door32}, {},
         {{"DOOR32.SYS", "2\r\n99\r\n38400\r\nVorel BBS\r\n5\r\nJane Caller\r\nJane\r\n50\r\n"
                         "30\r\n1\r\n1\r\n"}},
         {"Error in DOOR32.SYS: comm handle 99 is not open",
          "DOOR32.SYS DIR/DOOR32.SYS (DOOR32=DIR/DOOR32.SYS) was not taken"}},
    };
    const char* hostNames[] = {"DOOR.SYS", "DOOR32.SYS", "RA"};
    for (const Mistake& m : mistakes) {
        for (Host host : m.Hosts) {
            SCOPED_TRACE(std::string(m.Name) + " on " + hostNames[int(host)]);
            std::filesystem::remove_all(Dir.Path() + "/bbs");
            MakeHost(host);
            for (const auto& [name, bytes] : m.Files) {
                if (bytes.empty())
                    std::filesystem::remove(dir_ + "/" + name);
                else
                    WriteFile(dir_ + "/" + name, bytes);
            }
            std::vector<std::string> args;
            for (const std::string& arg : m.Args) args.push_back(Replace(arg, dir_));
            std::vector<std::string> env = env_;
            env.push_back("KivaLocal=none");
            ProgramRun run(LastCallersPath(), args, env, dir_, CallerLine::None);
            run.Wait(5000);
            std::string log = std::filesystem::exists(log_) ? ReadFile(log_) : "";
            for (const std::string& part : m.Logged) {
                std::string expected = Replace(part, dir_);
                EXPECT_NE(log.find(expected), std::string::npos)
                    << "expected in " << log_ << ": " << expected << "\nlog:\n"
                    << log << "\nstandard error:\n"
                    << run.Errors();
            }
        }
    }
}

// A drop file whose read fails (a link to /proc/self/mem, whose first bytes
// the kernel cannot read: a read fault, 30) on each kind of host, and
// LAST.CTL read so before start-up: the exit code and the sysop's report
// are the failure's; the log line of a DOOR.SYS or DOOR32.SYS host names
// the file and why, an RA host's (EXITINFO.BBS, or the DORINFO file DORINFO
// names) is the line it always was.
TEST_F(SetUpMistakes, ARunTimeFailureNamesItsFileWhereTheHostIsNotRa) {
    const struct {
        const char* Name;
        Host Kind;
        const char* File;
        bool Named;  // the log line names the file
        std::vector<std::string> Env;
    } hosts[] = {
        {"DOOR.SYS", Host::DoorSys, "DOOR.SYS", true, {}},
        {"DOOR32.SYS", Host::Door32, "DOOR32.SYS", true, {}},
        {"RA", Host::Ra, "EXITINFO.BBS", false, {}},
        {"RA with DORINFO", Host::Ra, "DORINFO1.DEF", false, {"DORINFO=DORINFO1.DEF"}},
        // The bulletin's own file, read before start-up.
        {"LAST.CTL on DOOR.SYS", Host::DoorSys, "LAST.CTL", true, {}},
        {"LAST.CTL on RA", Host::Ra, "LAST.CTL", false, {}},
    };
    for (const auto& h : hosts) {
        SCOPED_TRACE(h.Name);
        std::filesystem::remove_all(Dir.Path() + "/bbs");
        MakeHost(h.Kind);
        std::string file = dir_ + "/" + h.File;
        std::filesystem::remove(file);
        std::filesystem::create_symlink("/proc/self/mem", file);
        std::vector<std::string> env = env_;
        env.insert(env.end(), h.Env.begin(), h.Env.end());
        env.push_back("KivaLocal=none");
        ProgramRun run(LastCallersPath(), {}, env, dir_, CallerLine::Socket);
        EXPECT_EQ(run.Wait(5000), 30) << run.Errors();
        const std::string head = "Runtime error 30 at ";
        size_t at = run.Errors().find(head);
        ASSERT_NE(at, std::string::npos) << run.Errors();
        std::string location = run.Errors().substr(at + head.size(), 9);
        EXPECT_EQ(run.Errors().substr(at + head.size() + 9, 2), ".\n") << run.Errors();
        std::string line = head + location + " within door, back to the BBS." +
                           (h.Named ? " Read fault on " + file + "." : "") + "\r\n";
        std::string log = ReadFile(log_);
        at = log.find(head);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.substr(at), line) << log;
        EXPECT_EQ(run.Received().find(h.File), std::string::npos) << run.Received();
    }
}

}  // namespace
}  // namespace door::test
