// Eight doors at once on one multi-line BBS, as its lines run them: each with
// its own line number, drop-file directory and caller on a socket pair, round
// after round, the callers pressing Enter, hanging up (during start-up or at
// the prompt) or running out of time at random, some with a message from
// another line waiting. Every log line must be whole, every drop file must
// hold its own caller as that door left them, no activity file may be left,
// and no door may wait on another. KIVA_MULTILINE_ROUNDS sets the rounds (a
// few by default), KIVA_MULTILINE_SEED the random choices (shown on failure).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "support/door_test.h"

namespace door::test {
namespace {

namespace fs = std::filesystem;

constexpr int Lines = 8;
// EXITINFO.BBS offsets.
constexpr size_t XiUserName = 241, XiElapsed = 721, XiTimeLimit = 1293, XiTimeOfCreation = 1307,
                 XiStatusLine = 2263, XiSize = 2363;
// CONFIG.RA: the multi-line switch.
constexpr size_t CfgMultiNode = 1538;
// USERON.BBS: 214-byte records, the name at 0, the line number at 72.
constexpr size_t UserOnSize = 214, UserOnLine = 72;

// Liveness bounds: a door that waited on another's lock, or on anything
// else, would pass them by far; a healthy one is well inside them.
constexpr long PromptWithinMs = 10000, EndWithinMs = 5000, TimeOutWithinMs = 20000;
// The time-out doors' minutes pass this many times as fast.
constexpr int ClockScale = 60;

void PutText(std::string& bytes, size_t offset, const std::string& text) {
    bytes[offset] = char(text.size());
    bytes.replace(offset + 1, text.size(), text);
}

void PutU16(std::string& bytes, size_t offset, uint16_t value) {
    bytes[offset] = char(value & 0xFF);
    bytes[offset + 1] = char(value >> 8);
}

uint16_t GetU16(const std::string& bytes, size_t offset) {
    return uint16_t(uint8_t(bytes[offset]) | uint8_t(bytes[offset + 1]) << 8);
}

bool Digits(const std::string& text, size_t at, size_t count) {
    if (at + count > text.size()) return false;
    for (size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// "HH:MM" as a short text of five characters.
bool IsCreationTime(const std::string& text) {
    return text.size() == 6 && text[0] == 5 && Digits(text, 1, 2) && text[3] == ':' &&
           Digits(text, 4, 2);
}

// The line a whole "> DD-Mon HH:MM:SS RAnn Carrier lost." log line names; 0
// for anything else.
int CarrierLostLine(const std::string& text) {
    const std::string tail = " Carrier lost.";
    bool whole = text.size() == 22 + tail.size() && text.compare(0, 2, "> ") == 0 &&
                 Digits(text, 2, 2) && text[4] == '-' && std::isalpha(uint8_t(text[5])) &&
                 std::isalpha(uint8_t(text[6])) && std::isalpha(uint8_t(text[7])) &&
                 text[8] == ' ' && Digits(text, 9, 2) && text[11] == ':' && Digits(text, 12, 2) &&
                 text[14] == ':' && Digits(text, 15, 2) && text.compare(17, 3, " RA") == 0 &&
                 Digits(text, 20, 2) && text.compare(22, std::string::npos, tail) == 0;
    return whole ? std::stoi(text.substr(20, 2)) : 0;
}

int EnvNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

std::string CallerName(int line) {
    return "Caller Of Line " + std::to_string(line);
}

enum class Ending { Enter, HangUpEarly, HangUp, TimeOut };

const char* EndingName(Ending e) {
    switch (e) {
        case Ending::Enter:
            return "enter";
        case Ending::HangUpEarly:
            return "hang-up during start-up";
        case Ending::HangUp:
            return "hang-up at the prompt";
        case Ending::TimeOut:
            return "time-out";
    }
    return "";
}

struct Door {
    int Line = 0;
    Ending End = Ending::Enter;
    bool NodeMessage = false;
    std::string ExitInfo;  // as the BBS wrote it for this round
    std::unique_ptr<ProgramRun> Run;
    long StartedMs = 0, PromptMs = -1, CueAtMs = -1, CuedMs = -1, EndedMs = -1;
    int Code = -1;
    std::string UserDoesSeen = "(not looked at)";
};

class MultiLineBbs : public ::testing::Test {
  protected:
    void SetUp() override {
        bbs_ = Dir.Path() + "/bbs";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_, "38400", "ansi"}), 0);
        std::string config = ReadFile(bbs_ + "/CONFIG.RA");
        ASSERT_GT(config.size(), CfgMultiNode);
        config[CfgMultiNode] = 1;
        WriteFile(bbs_ + "/CONFIG.RA", config);
        baseExitInfo_ = ReadFile(bbs_ + "/EXITINFO.BBS");
        ASSERT_EQ(baseExitInfo_.size(), XiSize);
        dorInfo_ = ReadFile(bbs_ + "/DORINFO1.DEF");
        for (const char* name : {"EXITINFO.BBS", "DORINFO1.DEF"}) fs::remove(bbs_ + "/" + name);

        // Who is on which line, as the BBS keeps it in its system directory.
        std::string userOn;
        for (int line = 1; line <= Lines; ++line) {
            std::string record(UserOnSize, '\0');
            PutText(record, 0, CallerName(line));
            record[UserOnLine] = char(line);
            userOn += record;
        }
        WriteFile(bbs_ + "/USERON.BBS", userOn);

        // Each line's own directory, where the BBS leaves its drop files and
        // starts the door; the history is the system's one file.
        for (int line = 1; line <= Lines; ++line) {
            std::string dir = LineDir(line);
            fs::create_directories(dir);
            fs::create_hard_link(bbs_ + "/LASTCALL.BBS", dir + "/LASTCALL.BBS");
            std::string dorInfo = dorInfo_;
            size_t com = dorInfo.find("COM1");
            ASSERT_NE(com, std::string::npos);
            dorInfo[com + 3] = char('0' + line);
            WriteFile(dir + "/DORINFO1.DEF", dorInfo);
        }
    }

    std::string LineDir(int line) const { return bbs_ + "/LINE" + std::to_string(line); }
    std::string Sema(const std::string& name) const { return bbs_ + "/SEMA/" + name; }
    static std::string NodeMessageText(int line, int round) {
        return "Note for line " + std::to_string(line) + " in round " + std::to_string(round);
    }

    // Two of each ending, two more at random, dealt to the lines at random.
    std::vector<Ending> Deal() {
        std::vector<Ending> endings{Ending::Enter,  Ending::Enter,   Ending::HangUp,
                                    Ending::HangUp, Ending::TimeOut, Ending::TimeOut};
        while (endings.size() < size_t(Lines)) endings.push_back(Ending(Pick(4)));
        for (Ending& e : endings)
            if (e == Ending::HangUp && Pick(2) == 0) e = Ending::HangUpEarly;
        std::shuffle(endings.begin(), endings.end(), random_);
        return endings;
    }

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    void StartDoor(Door& d, int round) {
        d.ExitInfo = baseExitInfo_;
        PutText(d.ExitInfo, XiUserName, CallerName(d.Line));
        PutU16(d.ExitInfo, XiTimeLimit, d.End == Ending::TimeOut ? 1 : uint16_t(20 + Pick(40)));
        PutU16(d.ExitInfo, XiElapsed, uint16_t(Pick(50)));
        // A creation time the door cannot have written, so a write-back shows.
        d.ExitInfo.replace(XiTimeOfCreation, 6, std::string("\x05--:--", 6));
        WriteFile(LineDir(d.Line) + "/EXITINFO.BBS", d.ExitInfo);
        d.NodeMessage = d.End != Ending::HangUpEarly && Pick(3) == 0;
        if (d.NodeMessage)
            WriteFile(Sema("NODE" + std::to_string(d.Line) + ".RA"),
                      NodeMessageText(d.Line, round) + "\r\n");

        std::vector<std::string> env{"RA=" + bbs_, "KivaLocal=none"};
        if (d.End == Ending::TimeOut) {
            const char* asan = std::getenv("ASAN_OPTIONS");
            env.push_back("LD_PRELOAD=" + std::string(KIVA_FAST_CLOCK));
            env.push_back("FAST_CLOCK_SCALE=" + std::to_string(ClockScale));
            env.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") +
                          ":verify_asan_link_order=0");
        }
        d.StartedMs = NowMs();
        // Early enough to meet the door anywhere from its start to its screen.
        if (d.End == Ending::HangUpEarly) d.CueAtMs = d.StartedMs + Pick(25);
        d.Run =
            std::make_unique<ProgramRun>(LastCallersPath(), std::vector<std::string>{bbs_ + "/"},
                                         env, LineDir(d.Line), CallerLine::Socket);
    }

    // One pass over every door: take in what arrived, note the prompt and
    // the line's activity file, give each caller its cue, see who ended.
    bool Serve(std::vector<Door>& doors) {
        bool allEnded = true;
        for (Door& d : doors) {
            if (d.EndedMs >= 0) continue;
            d.Run->Collect(0);
            long now = NowMs();
            if (d.PromptMs < 0 && d.Run->Received().find("PRESS ENTER") != std::string::npos) {
                d.PromptMs = now;
                d.UserDoesSeen = ReadFile(Sema("UserDoes." + std::to_string(d.Line)));
                if (d.End == Ending::Enter || d.End == Ending::HangUp) d.CueAtMs = now + Pick(300);
            }
            if (d.CuedMs < 0 && d.CueAtMs >= 0 && now >= d.CueAtMs) {
                d.CuedMs = now;
                if (d.End == Ending::Enter)
                    d.Run->Send("\r");
                else
                    d.Run->HangUp();
            }
            int code = d.Run->Wait(0);
            if (code >= 0) {
                d.Code = code;
                d.EndedMs = NowMs();
            } else {
                allEnded = false;
            }
        }
        return allEnded;
    }

    void CheckDoor(const Door& d, int round) {
        SCOPED_TRACE("line " + std::to_string(d.Line) + ", " + EndingName(d.End));
        ASSERT_GE(d.EndedMs, 0) << "the door did not end; it received:\n" << d.Run->Received();
        EXPECT_EQ(d.Code, 0) << d.Run->Errors();
        EXPECT_EQ(d.Run->Errors().find("Runtime error"), std::string::npos) << d.Run->Errors();
        EXPECT_EQ(d.Run->Errors().find("Error"), std::string::npos) << d.Run->Errors();
        const std::string& got = d.Run->Received();

        // The drop file: this line's caller, every byte as the BBS wrote it
        // but for the minutes, the status page and a fresh creation time.
        std::string after = ReadFile(LineDir(d.Line) + "/EXITINFO.BBS");
        ASSERT_EQ(after.size(), XiSize);
        for (size_t i = 0; i < XiSize; ++i) {
            bool changeable = (i >= XiTimeLimit && i < XiTimeLimit + 2) ||
                              (i >= XiElapsed && i < XiElapsed + 2) ||
                              (i >= XiTimeOfCreation && i < XiTimeOfCreation + 6) ||
                              i == XiStatusLine;
            if (!changeable) {
                ASSERT_EQ(after[i], d.ExitInfo[i]) << "byte " << i;
            }
        }
        std::string created = after.substr(XiTimeOfCreation, 6);
        EXPECT_TRUE(IsCreationTime(created)) << created;
        uint16_t limit = GetU16(d.ExitInfo, XiTimeLimit), used = GetU16(d.ExitInfo, XiElapsed);
        if (d.End == Ending::TimeOut) {
            EXPECT_NE(got.find("Sorry, daily time limit exceeded"), std::string::npos);
            EXPECT_EQ(GetU16(after, XiTimeLimit), 0);
            EXPECT_EQ(GetU16(after, XiElapsed), used + 1);
            EXPECT_LT(d.EndedMs - d.StartedMs, TimeOutWithinMs);
        } else {
            EXPECT_EQ(GetU16(after, XiTimeLimit), limit);
            EXPECT_EQ(GetU16(after, XiElapsed), used);
        }
        if (d.End == Ending::Enter) {
            EXPECT_NE(got.find("Returning to BBS"), std::string::npos);
        }
        if (d.End != Ending::HangUpEarly) {
            ASSERT_GE(d.PromptMs, 0);
            EXPECT_LT(d.PromptMs - d.StartedMs, PromptWithinMs);
            EXPECT_EQ(d.UserDoesSeen, "Using a door created with KIVA v3.00\r\n");
        }
        if (d.CuedMs >= 0) {
            EXPECT_LT(d.EndedMs - d.CuedMs, EndWithinMs);
        }

        // A message from another line reaches this line's caller only.
        if (d.NodeMessage) {
            EXPECT_NE(got.find(NodeMessageText(d.Line, round)), std::string::npos);
        }
        for (int other = 1; other <= Lines; ++other) {
            if (other == d.Line) continue;
            EXPECT_EQ(got.find(NodeMessageText(other, round)), std::string::npos) << other;
        }
    }

    TempDir Dir;
    std::string bbs_;
    std::string baseExitInfo_;
    std::string dorInfo_;
    std::mt19937 random_;
};

TEST_F(MultiLineBbs, EightDoorsAtOnceKeepToTheirOwnLines) {
    const int rounds = EnvNumber("KIVA_MULTILINE_ROUNDS", 3);
    const unsigned seed = unsigned(EnvNumber("KIVA_MULTILINE_SEED", int(std::random_device{}())));
    SCOPED_TRACE("KIVA_MULTILINE_SEED=" + std::to_string(seed));
    random_.seed(seed);

    std::map<int, int> hangUps;  // line: callers who hung up
    long worstPrompt = 0, worstEnd = 0;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Ending> endings = Deal();
        std::vector<Door> doors(Lines);
        for (int i = 0; i < Lines; ++i) {
            doors[i].Line = i + 1;
            doors[i].End = endings[size_t(i)];
            if (doors[i].End == Ending::HangUp || doors[i].End == Ending::HangUpEarly)
                ++hangUps[i + 1];
        }
        for (Door& d : doors) StartDoor(d, round);
        long deadline = NowMs() + TimeOutWithinMs + EndWithinMs;
        while (!Serve(doors) && NowMs() < deadline) usleep(2000);

        for (const Door& d : doors) {
            CheckDoor(d, round);
            if (d.PromptMs >= 0) worstPrompt = std::max(worstPrompt, d.PromptMs - d.StartedMs);
            if (d.CuedMs >= 0 && d.EndedMs >= 0)
                worstEnd = std::max(worstEnd, d.EndedMs - d.CuedMs);
        }
        // Nothing was written in the system directory's place of a line's
        // drop file; every line's activity file is gone, every message shown.
        EXPECT_FALSE(fs::exists(bbs_ + "/EXITINFO.BBS"));
        for (const auto& entry : fs::directory_iterator(bbs_ + "/SEMA"))
            ADD_FAILURE() << "left behind: " << entry.path().filename();
        if (HasFailure()) return;
    }

    // The log: nothing but whole "Carrier lost." lines, one for each caller
    // who hung up, tagged with that caller's line.
    std::string log = ReadFile(bbs_ + "/RA.LOG");
    std::map<int, int> logged;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a line without its end: " << log.substr(at);
        std::string line = log.substr(at, end - at);
        int node = CarrierLostLine(line);
        ASSERT_TRUE(node >= 1 && node <= Lines) << line;
        ++logged[node];
        at = end + 2;
    }
    EXPECT_EQ(logged, hangUps);
    std::printf(
        "[ figures  ] %d rounds of %d doors: worst start to prompt %ld ms, "
        "worst cue to end %ld ms\n",
        rounds, Lines, worstPrompt, worstEnd);
}

}  // namespace
}  // namespace door::test
