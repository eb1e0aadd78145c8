// The guessing game, the voting booth and the menu door as a BBS runs them,
// each played as a caller would on a DOOR32.SYS host (the caller's socket)
// and a DOOR.SYS host (standard I/O): a whole game, a caller who hangs up
// in the middle, and several lines writing the shared file at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "support/ansi_render.h"
#include "support/door_test.h"

namespace door::test {
namespace {

constexpr int WithinMs = 10000;

enum class Host { Door32, DoorSys };

// A DOOR.SYS of the long form: the lines the door reads set, the rest "0".
std::string DoorSysFile(const std::string& name, int node) {
    std::vector<std::string> lines(52, "0");
    lines[0] = "COM1:";
    lines[1] = "19200";
    lines[3] = std::to_string(node);
    lines[9] = name;
    lines[10] = "Coldwater";
    lines[14] = "50";
    lines[18] = "30";
    lines[19] = "GR";
    lines[20] = "24";
    lines[34] = "Sam Sysop";
    lines[35] = "";
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

class ExampleDoorGame : public ::testing::TestWithParam<Host> {
  protected:
    // The door for a caller on line node, in its own directory under the
    // BBS's, the shared file's path given.
    std::unique_ptr<ProgramRun> Start(const std::string& program, const std::string& name,
                                      int node, const std::vector<std::string>& args = {}) {
        std::string dir = Dir.Path() + "/node" + std::to_string(node);
        std::filesystem::create_directories(dir);
        if (std::filesystem::exists(Shared("VOTES.INI")))
            WriteFile(dir + "/VOTES.INI", ReadFile(Shared("VOTES.INI")));
        if (GetParam() == Host::Door32) {
            WriteFile(dir + "/door32.sys", "1\r\n3\r\n38400\r\nKiva Test BBS\r\n7\r\n" + name +
                                               "\r\n\r\n100\r\n42\r\n1\r\n" +
                                               std::to_string(node) + "\r\n");
            return std::make_unique<ProgramRun>(
                program, args, std::vector<std::string>{"DOOR32=door32.sys", "KivaLocal=none"}, dir,
                CallerLine::Socket);
        }
        WriteFile(dir + "/DOOR.SYS", DoorSysFile(name, node));
        return std::make_unique<ProgramRun>(
            program, args, std::vector<std::string>{"KivaLocal=none"}, dir, CallerLine::StdioPipes,
            LineVariable::Added);
    }
    // A DOOR.SYS host names its drop file on the command line; then the
    // door's own argument, if any.
    std::vector<std::string> DropFileArgs(const std::string& shared = {}) {
        std::vector<std::string> args;
        if (GetParam() == Host::DoorSys) args = {"-D", "DOOR.SYS"};
        if (!shared.empty()) args.push_back(shared);
        return args;
    }
    std::string Shared(const std::string& name) { return Dir.Path() + "/" + name; }

    TempDir Dir;
};

// Plays one guess by halving what is left; true once the door said so.
struct Guesser {
    int Low = 1, High = 100, Tries = 0;
    bool Won = false;
    // One step: waits for the prompt, answers, reads the door's answer.
    bool Step(ProgramRun& run) {
        std::string prompt = "Guess " + std::to_string(Tries + 1) + ": ";
        if (!run.ReadUntil(prompt, WithinMs)) return false;
        int guess = (Low + High) / 2;
        size_t from = run.Received().size();
        run.Send(std::to_string(guess) + "\r");
        ++Tries;
        for (int wait = 0; wait < 100; ++wait) {
            std::string said = run.Received().substr(from);
            if (said.find("Higher.") != std::string::npos) return Low = guess + 1, true;
            if (said.find("Lower.") != std::string::npos) return High = guess - 1, true;
            if (said.find("Got it in") != std::string::npos) return Won = true;
            run.Collect(100);
        }
        return false;
    }
};

std::string GuessGame() {
    return KIVA_GUESS_GAME;
}
std::string VoteBooth() {
    return KIVA_VOTE_BOOTH;
}
std::string MenuDoor() {
    return KIVA_MENU_DOOR;
}

TEST_P(ExampleDoorGame, GuessingGameWonGoesIntoTheTable) {
    auto run = Start(GuessGame(), "Ann Example", 1, DropFileArgs(Shared("SCORES.TXT")));
    Guesser guesser;
    while (!guesser.Won) ASSERT_TRUE(guesser.Step(*run)) << run->Received() << run->Errors();
    EXPECT_LE(guesser.Tries, 7);
    ASSERT_TRUE(run->ReadUntil("Play again? [y/N] ", WithinMs)) << run->Errors();
    EXPECT_NE(run->Received().find("Fewest tries"), std::string::npos);
    run->Send("n");
    EXPECT_EQ(run->Wait(WithinMs), 0) << run->Errors();
    EXPECT_EQ(ReadFile(Shared("SCORES.TXT")), std::to_string(guesser.Tries) + "\tAnn Example\r\n");
}

TEST_P(ExampleDoorGame, GuessingGameCallerWhoHangsUpLeavesNoScore) {
    WriteFile(Shared("SCORES.TXT"), "3\tKip\r\n");
    auto run = Start(GuessGame(), "Ann Example", 1, DropFileArgs(Shared("SCORES.TXT")));
    // A guess out of range: a real one wins at once one game in a hundred,
    // and that game's score would be written before the hang-up.
    ASSERT_TRUE(run->ReadUntil("Guess 1: ", WithinMs)) << run->Errors();
    run->Send("0\r");
    ASSERT_TRUE(run->ReadUntil("From 1 to 100, please.", WithinMs)) << run->Errors();
    ASSERT_TRUE(run->ReadUntil("Guess 2: ", WithinMs)) << run->Errors();
    run->HangUp();
    EXPECT_EQ(run->Wait(WithinMs), 0) << run->Errors();
    EXPECT_EQ(ReadFile(Shared("SCORES.TXT")), "3\tKip\r\n");
}

TEST_P(ExampleDoorGame, GuessingGamesWonAtOnceOnSeveralLinesAllScore) {
    constexpr int Lines = 4;
    std::vector<std::unique_ptr<ProgramRun>> runs;
    std::vector<Guesser> guessers(Lines);
    for (int n = 0; n < Lines; ++n)
        runs.push_back(Start(GuessGame(), "Caller " + std::to_string(n + 1), n + 1,
                             DropFileArgs(Shared("SCORES.TXT"))));
    // Guess by guess in turn, so the games end within a moment of each other.
    for (bool playing = true; playing;) {
        playing = false;
        for (int n = 0; n < Lines; ++n) {
            if (guessers[n].Won) continue;
            ASSERT_TRUE(guessers[n].Step(*runs[n])) << runs[n]->Errors();
            playing = true;
        }
    }
    for (auto& run : runs) {
        ASSERT_TRUE(run->ReadUntil("Play again?", WithinMs)) << run->Errors();
        run->Send("n");
    }
    for (auto& run : runs) EXPECT_EQ(run->Wait(WithinMs), 0) << run->Errors();
    std::string table = ReadFile(Shared("SCORES.TXT"));
    for (int n = 0; n < Lines; ++n)
        EXPECT_NE(table.find(std::to_string(guessers[n].Tries) + "\tCaller " + std::to_string(n + 1) +
                             "\r\n"),
                  std::string::npos)
            << table;
}

const char* const VotesIni =
    "[1]\r\nquestion = Best colour?\r\nanswers = Red|Green|Blue\r\n"
    "[2]\r\nquestion = More doors?\r\n";

TEST_P(ExampleDoorGame, VotingBoothTakesOneVoteACaller) {
    WriteFile(Shared("VOTES.INI"), VotesIni);
    auto run = Start(VoteBooth(), "Ann Example", 1, DropFileArgs(Shared("VOTES.TXT")));
    ASSERT_TRUE(run->ReadUntil("More doors?", WithinMs))
        << run->Errors() << ::testing::PrintToString(run->Received());
    run->Send("1");
    ASSERT_TRUE(run->ReadUntil("Blue", WithinMs));
    run->Send("c");
    ASSERT_TRUE(run->ReadUntil("Press any key.", WithinMs));
    std::string results = run->Received();
    // Blue's bar: the one vote, the longest bar, in yellow (Blue is the
    // third answer, its colour the third).
    EXPECT_NE(results.find("Blue              1 \x1B[1;33m" + std::string(50, '\xDB')),
              std::string::npos)
        << results;
    EXPECT_NE(results.find("Your vote: Blue"), std::string::npos);
    size_t from = run->Received().size();
    run->Send("x1");  // the same question again: no second vote
    ASSERT_TRUE(run->ReadUntil("Your vote: Blue\r\n\r\nPress any key.", WithinMs));
    EXPECT_EQ(run->Received().find("Green", from), run->Received().find("Green  ", from));
    run->Send("xq");
    EXPECT_EQ(run->Wait(WithinMs), 0) << run->Errors();
    EXPECT_EQ(ReadFile(Shared("VOTES.TXT")), "1\t2\tAnn Example\r\n");
}

TEST_P(ExampleDoorGame, VotingBoothCallerWhoHangsUpCastsNoVote) {
    WriteFile(Shared("VOTES.INI"), VotesIni);
    auto run = Start(VoteBooth(), "Ann Example", 1, DropFileArgs(Shared("VOTES.TXT")));
    ASSERT_TRUE(run->ReadUntil("More doors?", WithinMs)) << run->Errors();
    run->Send("1");
    ASSERT_TRUE(run->ReadUntil("Blue", WithinMs));
    run->HangUp();
    EXPECT_EQ(run->Wait(WithinMs), 0) << run->Errors();
    EXPECT_EQ(ReadFile(Shared("VOTES.TXT")), "");
}

TEST_P(ExampleDoorGame, VotesCastAtOnceOnSeveralLinesAreAllCounted) {
    WriteFile(Shared("VOTES.INI"), VotesIni);
    constexpr int Lines = 5;
    std::vector<std::unique_ptr<ProgramRun>> runs;
    for (int n = 0; n < Lines; ++n) {
        runs.push_back(Start(VoteBooth(), "Caller " + std::to_string(n + 1), n + 1,
                             DropFileArgs(Shared("VOTES.TXT"))));
        // Each caller types ahead: the question, an answer, a key, quit.
        runs.back()->Send(std::string("1") + "abc"[n % 3] + "xq");
    }
    for (auto& run : runs) EXPECT_EQ(run->Wait(WithinMs), 0) << run->Errors();
    std::string votes = ReadFile(Shared("VOTES.TXT"));
    for (int n = 0; n < Lines; ++n)
        EXPECT_NE(votes.find("1\t" + std::to_string(n % 3) + "\tCaller " + std::to_string(n + 1) +
                             "\r\n"),
                  std::string::npos)
            << votes;
    EXPECT_EQ(std::count(votes.begin(), votes.end(), '\n'), Lines);
}

TEST_P(ExampleDoorGame, MenuDoorsWindowGivesTheScreenBack) {
    auto run = Start(MenuDoor(), "Ann Example", 1, DropFileArgs());
    ASSERT_TRUE(run->ReadUntil("uit ", WithinMs)) << run->Errors();
    run->Collect(200);
    std::string menuShown = run->Received();
    EXPECT_NE(menuShown.find("Ann Example"), std::string::npos);
    run->Send("w");
    ASSERT_TRUE(run->ReadUntil("Line:  1", WithinMs));
    std::vector<std::string> withWindow = RenderAnsi(run->Received());
    run->Send("x");
    // The menu comes back: the window's cells given back, then the menu drawn again.
    ASSERT_TRUE(WaitFor(
        [&] {
            run->Collect(50);
            return run->Received().find("uit ", menuShown.size()) != std::string::npos;
        },
        WithinMs));
    run->Collect(200);
    std::vector<std::string> again = RenderAnsi(run->Received());
    std::vector<std::string> first = RenderAnsi(menuShown);
    if (first.empty()) GTEST_SKIP() << "no terminal emulator (python3-pyte)";
    EXPECT_NE(withWindow, first);
    EXPECT_EQ(again, first);
    // The header rows: the BBS's name (DOOR.SYS gives none) and the caller's.
    EXPECT_NE(first[0].find(GetParam() == Host::Door32 ? " Kiva Test BBS " : " The BBS "),
              std::string::npos)
        << first[0];
    EXPECT_EQ(first[1].substr(0, 12), " Ann Example");
    run->Send("\x1B[B\x1B[B\x1B[B\r");
    ASSERT_TRUE(run->ReadUntil("Back to the BBS.", WithinMs));
    EXPECT_EQ(run->Wait(WithinMs), 0) << run->Errors();
}

TEST_P(ExampleDoorGame, MenuDoorCallerWhoHangsUpWithAWindowOpenIsHandedBack) {
    auto run = Start(MenuDoor(), "Ann Example", 1, DropFileArgs());
    ASSERT_TRUE(run->ReadUntil("uit ", WithinMs)) << run->Errors();
    run->Send("t");
    ASSERT_TRUE(run->ReadUntil("minutes left today.", WithinMs));
    run->HangUp();
    EXPECT_EQ(run->Wait(WithinMs), 0) << run->Errors();
}

INSTANTIATE_TEST_SUITE_P(Hosts, ExampleDoorGame, ::testing::Values(Host::Door32, Host::DoorSys),
                         [](const ::testing::TestParamInfo<Host>& host) {
                             return std::string(host.param == Host::Door32 ? "Door32Sys" : "DoorSys");
                         });

}  // namespace
}  // namespace door::test
