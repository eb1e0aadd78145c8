// The example doors as a BBS runs them: the hello door for a DOOR32.SYS
// caller and for an RA caller, and the one-liner wall, read and written by
// one caller, held by another line, and written by several lines at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "door/platform/dos_files.h"
#include "e2e/program_run.h"
#include "support/door_test.h"

namespace door::test {
namespace {

constexpr int WithinMs = 10000;
// EXITINFO.BBS: the creation time the door writes back. CONFIG.RA: the
// multi-line switch.
constexpr size_t TimeOfCreationAt = 1307, MultiNodeAt = 1538;

class ExampleDoor : public ::testing::Test {
  protected:
    void SetUp() override {
        bbs_ = Dir.Path() + "/bbs";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_, "38400", "ansi"}), 0);
    }

    // A door on the sample RA BBS, its caller on a socket pair.
    std::unique_ptr<ProgramRun> StartRa(const std::string& program,
                                        const std::vector<std::string>& args = {}) {
        return std::make_unique<ProgramRun>(
            program, args, std::vector<std::string>{"RA=" + bbs_, "KivaLocal=none"}, bbs_,
            CallerLine::Socket);
    }

    TempDir Dir;
    std::string bbs_;
};

std::string HelloDoor() {
    return KIVA_HELLO_DOOR;
}
std::string OneLinerWall() {
    return KIVA_ONELINER_WALL;
}

TEST_F(ExampleDoor, HelloGreetsADoor32CallerAndWaitsForAKey) {
    WriteFile(
        Dir.Path() + "/door32.sys",
        "1\r\n3\r\n38400\r\nKiva Test BBS\r\n7\r\nAnn Example\r\nannie\r\n100\r\n42\r\n1\r\n2\r\n");
    ProgramRun run(HelloDoor(), {}, {"DOOR32=" + Dir.Path() + "/door32.sys", "KivaLocal=none"},
                   Dir.Path(), CallerLine::Socket);
    ASSERT_TRUE(run.ReadUntil("Press any key to return to the BBS.", WithinMs)) << run.Errors();
    EXPECT_NE(run.Received().find("Hello, Ann Example!\r\n"), std::string::npos);
    EXPECT_NE(run.Received().find("You have 42 minutes left today.\r\n"), std::string::npos);
    run.Send("x");
    EXPECT_EQ(run.Wait(WithinMs), 0) << run.Errors();
}

TEST_F(ExampleDoor, HelloHandsAnRaCallerBack) {
    std::string before = ReadFile(bbs_ + "/EXITINFO.BBS");
    auto run = StartRa(HelloDoor());
    ASSERT_TRUE(run->ReadUntil("Press any key", WithinMs)) << run->Errors();
    EXPECT_NE(run->Received().find("Hello, Rowan Tallis!"), std::string::npos);
    EXPECT_NE(run->Received().find("You have 45 minutes left today."), std::string::npos);
    run->HangUp();
    EXPECT_EQ(run->Wait(WithinMs), 0) << run->Errors();
    // The drop file went back to the BBS, and the log says why the door ended.
    std::string after = ReadFile(bbs_ + "/EXITINFO.BBS");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, TimeOfCreationAt), before.substr(0, TimeOfCreationAt));
    EXPECT_NE(ReadFile(bbs_ + "/RA.LOG").find("Carrier lost."), std::string::npos);
}

class OneLinerWallRun : public ExampleDoor {
  protected:
    std::string Wall() { return ReadFile(bbs_ + "/ONELINER.TXT"); }
};

TEST_F(OneLinerWallRun, ACallerReadsTheWallAndAddsALine) {
    auto run = StartRa(OneLinerWall());
    ASSERT_TRUE(run->ReadUntil("Add a one-liner? [y/N] ", WithinMs)) << run->Errors();
    EXPECT_NE(run->Received().find("Nobody has written on the wall yet."), std::string::npos);
    run->Send("y");
    ASSERT_TRUE(run->ReadUntil("Your line: ", WithinMs));
    run->Send("Hello `f12:all\x01!\r");
    ASSERT_TRUE(run->ReadUntil("Press any key", WithinMs));
    run->Send("\r");
    EXPECT_EQ(run->Wait(WithinMs), 0) << run->Errors();
    // Signed with the caller's alias; ^A is no key of a line.
    EXPECT_EQ(Wall(), "Tallis\tHello `f12:all!\r\n");
    // The wall shown again holds the line as typed, its codes inert.
    EXPECT_NE(run->Received().find("Hello `f12:all!"), std::string::npos);
    EXPECT_NE(ReadFile(bbs_ + "/RA.LOG").find("Added a one-liner to the wall."), std::string::npos);
}

TEST_F(OneLinerWallRun, OnlyTheLastTenAreShown) {
    std::string wall;
    for (int n = 1; n <= 15; ++n)
        wall += "caller " + std::to_string(n) + "\tline " + std::to_string(n) + "\r\n";
    wall += "half a line being writ";  // not ended: not whole yet
    WriteFile(bbs_ + "/WALL.TXT", wall);
    auto run = StartRa(OneLinerWall(), {bbs_ + "/WALL.TXT"});
    ASSERT_TRUE(run->ReadUntil("Add a one-liner?", WithinMs)) << run->Errors();
    run->Send("n");
    ASSERT_TRUE(run->ReadUntil("Press any key", WithinMs));
    run->Send("\r");
    EXPECT_EQ(run->Wait(WithinMs), 0);
    const std::string& got = run->Received();
    EXPECT_EQ(got.find("line 5\x1B"), std::string::npos);
    EXPECT_EQ(got.find("half a line"), std::string::npos);
    size_t at = 0;
    for (int n = 6; n <= 15; ++n) {
        size_t next = got.find("caller " + std::to_string(n), at);
        ASSERT_NE(next, std::string::npos) << n;
        EXPECT_NE(got.find("line " + std::to_string(n) + "\r\n", next), std::string::npos) << n;
        at = next;
    }
    EXPECT_EQ(ReadFile(bbs_ + "/WALL.TXT"), wall);  // nothing was added
}

TEST_F(OneLinerWallRun, AWriterWaitsWhileAnotherLineReadsTheWall) {
    WriteFile(bbs_ + "/ONELINER.TXT", "Kip\tfirst\r\n");
    auto run = StartRa(OneLinerWall());
    ASSERT_TRUE(run->ReadUntil("Add a one-liner?", WithinMs)) << run->Errors();
    // Another line is reading the wall: the writer must not get in.
    DosFile reader;
    ASSERT_EQ(reader.Open(bbs_ + "/ONELINER.TXT", Access::Read, Sharing::DenyWrite), 0);
    run->Send("y");
    ASSERT_TRUE(run->ReadUntil("Your line: ", WithinMs));
    run->Send("second\r");
    // The door keeps trying while the reader holds the wall.
    EXPECT_FALSE(run->ReadUntil("Press any key", 300));
    EXPECT_EQ(Wall(), "Kip\tfirst\r\n");
    reader.Close();
    ASSERT_TRUE(run->ReadUntil("Press any key", WithinMs));
    run->Send("\r");
    EXPECT_EQ(run->Wait(WithinMs), 0);
    EXPECT_EQ(Wall(), "Kip\tfirst\r\nTallis\tsecond\r\n");
}

TEST_F(OneLinerWallRun, LinesAddingAtOnceEachGetTheirLineInWhole) {
    // A multi-line BBS: each line's drop files in a directory of its own,
    // where its door runs; the wall is the BBS's, one for every line.
    std::string config = ReadFile(bbs_ + "/CONFIG.RA");
    config[MultiNodeAt] = 1;
    WriteFile(bbs_ + "/CONFIG.RA", config);
    constexpr int Doors = 6;
    std::vector<std::unique_ptr<ProgramRun>> runs;
    for (int n = 0; n < Doors; ++n) {
        std::string line = bbs_ + "/line" + std::to_string(n + 1);
        std::filesystem::create_directory(line);
        for (const char* file : {"EXITINFO.BBS", "DORINFO1.DEF"})
            WriteFile(line + "/" + file, ReadFile(bbs_ + "/" + file));
        runs.push_back(std::make_unique<ProgramRun>(
            OneLinerWall(), std::vector<std::string>{bbs_ + "/ONELINER.TXT"},
            std::vector<std::string>{"RA=" + bbs_, "KivaLocal=none"}, line, CallerLine::Socket));
        // Each caller types ahead: yes, a line, Enter, and a key to leave.
        runs.back()->Send("y" + std::string(40, char('a' + n)) + "\r\r");
    }
    for (auto& run : runs) EXPECT_EQ(run->Wait(WithinMs), 0) << run->Errors();
    std::string wall = Wall();
    for (int n = 0; n < Doors; ++n)
        EXPECT_NE(wall.find("Tallis\t" + std::string(40, char('a' + n)) + "\r\n"),
                  std::string::npos)
            << wall;
    EXPECT_EQ(wall.size(), size_t(Doors) * (7 + 40 + 2));
}

}  // namespace
}  // namespace door::test
