// The built program handed its caller as today's BBSs hand one over: on
// standard I/O as two pipes (the end of input a hang-up), a DOOR32.SYS
// naming standard I/O (handle 0 or 1) on pipes or a pseudo-terminal, and a
// host that listens on a loopback port for the door to connect
// (KivaLine=tcp:HOST:PORT), or refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "e2e/program_run.h"
#include "support/door_test.h"

namespace door::test {
namespace {

using namespace std::string_literals;

constexpr size_t TimeOfCreationAt = 1307;
// The door's telnet offers at open.
const std::string Offer = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00"s;

std::string UpToPrompt(const std::string& received) {
    size_t at = received.find("PRESS ENTER");
    return at == std::string::npos ? received : received.substr(0, at + 11);
}

class HandoverRun : public ::testing::Test {
  protected:
    void SetUp() override {
        bbs_ = Dir.Path() + "/bbs";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_, "38400", "ansi"}), 0);
        // A creation time the door cannot write, so that a write-back shows.
        std::string exitInfo = ReadFile(bbs_ + "/EXITINFO.BBS");
        exitInfo.replace(TimeOfCreationAt + 1, 5, "--:--");
        WriteFile(bbs_ + "/EXITINFO.BBS", exitInfo);
    }

    // The sample BBS's own history, never added to, so that each run shows
    // the same table.
    std::unique_ptr<ProgramRun> Start(std::vector<std::string> env, CallerLine line) {
        env.push_back("KivaLocal=none");
        env.push_back("KivaHistory=off");
        return std::make_unique<ProgramRun>(LastCallersPath(), std::vector<std::string>{}, env,
                                            bbs_, line);
    }

    // A DOOR32.SYS of a telnet caller (comm type 2) with the handle given.
    std::string Door32(const std::string& handle) {
        std::string path = bbs_ + "/door32.sys";
        std::ofstream(path, std::ios::binary)
            << "2\r\n"
            << handle
            << "\r\n38400\r\nVorel BBS 1.0\r\n5\r\nJane Caller\r\nJane\r\n50\r\n30\r\n1\r\n2\r\n";
        return path;
    }

    // The bytes a DOOR32.SYS caller on an inherited socket gets up to the
    // prompt, less the telnet offers: what a raw line must carry.
    std::string RawScreenOfASocketCaller() {
        auto run = Start({"DOOR32=" + Door32("3")}, CallerLine::Socket);
        EXPECT_TRUE(run->ReadUntil("PRESS ENTER", 5000)) << run->Errors();
        run->Send("\r");
        EXPECT_TRUE(run->ReadUntil("Returning to BBS", 5000));
        EXPECT_EQ(run->Wait(5000), 0);
        std::string got = UpToPrompt(run->Received());
        EXPECT_EQ(got.rfind(Offer, 0), 0u);
        return got.substr(std::min(got.size(), Offer.size()));
    }

    bool WrittenBack() const {
        return ReadFile(bbs_ + "/EXITINFO.BBS").substr(TimeOfCreationAt + 1, 5) != "--:--";
    }

    TempDir Dir;
    std::string bbs_;
};

// A native stdio door: standard input a read pipe, standard output a write
// pipe. The BBS closing the door's input mid-session is the caller hanging
// up: the door ends in order, the node free again.
TEST_F(HandoverRun, StdioDoorOnTwoPipesEndsWhenItsInputEnds) {
    auto run = Start({"RA=" + bbs_}, CallerLine::StdioPipes);
    ASSERT_TRUE(run->ReadUntil("PRESS ENTER", 5000)) << run->Errors();
    EXPECT_EQ(run->Received().find('\xFF'), std::string::npos);
    run->HangUp();
    EXPECT_EQ(run->Wait(5000), 0) << run->Errors();
    EXPECT_NE(ReadFile(bbs_ + "/RA.LOG").find("Carrier lost.\r\n"), std::string::npos)
        << ReadFile(bbs_ + "/RA.LOG");
    EXPECT_TRUE(WrittenBack());
}

// A DOOR32.SYS whose handle is standard I/O (0 or 1): the host did the
// telnet work, so the caller gets the very bytes a telnet caller gets with
// no negotiation and nothing doubled, on pipes as on a pseudo-terminal.
TEST_F(HandoverRun, Door32OnStandardIoIsARawLine) {
    std::string want = RawScreenOfASocketCaller();
    ASSERT_FALSE(want.empty());
    const struct {
        const char* Name;
        CallerLine Line;
        const char* Handle;
    } cases[] = {
        {"pipes, handle 1", CallerLine::StdioPipes, "1"},
        {"pipes, handle 0", CallerLine::StdioPipes, "0"},
        {"pseudo-terminal, handle 1", CallerLine::StdioPty, "1"},
        {"pseudo-terminal, handle 0", CallerLine::StdioPty, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto run = Start({"DOOR32=" + Door32(c.Handle)}, c.Line);
        ASSERT_TRUE(run->ReadUntil("PRESS ENTER", 5000)) << run->Errors();
        std::string got = UpToPrompt(run->Received());
        EXPECT_EQ(got.find('\xFF'), std::string::npos);
        EXPECT_TRUE(got == want)
            << "first difference at byte "
            << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
        run->Send("\r");
        EXPECT_TRUE(run->ReadUntil("Returning to BBS", 5000));
        EXPECT_EQ(run->Wait(5000), 0) << run->Errors();
    }
}

// A host that listens on a loopback port and waits for the door: the door
// connects to it, raw unless telnet: is asked for, serves the caller and
// ends when they leave.
TEST_F(HandoverRun, TcpLineConnectsToTheListeningHost) {
    std::string raw = RawScreenOfASocketCaller();
    for (bool telnet : {false, true}) {
        SCOPED_TRACE(telnet ? "telnet:tcp:" : "tcp:");
        LoopbackPort host(true);
        ASSERT_NE(host.Port, 0);
        std::string line =
            std::string(telnet ? "telnet:" : "") + "tcp:127.0.0.1:" + std::to_string(host.Port);
        auto run = Start({"DOOR32=" + Door32("0"), "KivaLine=" + line}, CallerLine::None);
        int caller = host.Accept();
        ASSERT_GE(caller, 0) << run->Errors();
        std::string got;
        ASSERT_TRUE(ReadSocketUntil(caller, got, "PRESS ENTER")) << run->Errors();
        EXPECT_EQ(UpToPrompt(got), telnet ? Offer + raw : raw);
        ASSERT_EQ(write(caller, "\r", 1), 1);
        EXPECT_TRUE(ReadSocketUntil(caller, got, "Returning to BBS"));
        EXPECT_EQ(run->Wait(5000), 0) << run->Errors();
        close(caller);
    }
}

// A port on which nothing listens: the door says why on the sysop's side
// and in the log, and ends in order with exit code 0.
TEST_F(HandoverRun, TcpPortThatRefusesEndsInOrder) {
    LoopbackPort bound(false);
    ASSERT_NE(bound.Port, 0);
    auto run = Start({"RA=" + bbs_, "KivaLine=tcp:127.0.0.1:" + std::to_string(bound.Port)},
                     CallerLine::None);
    EXPECT_EQ(run->Wait(10000), 0) << run->Errors();
    std::string reason =
        "Cannot connect to 127.0.0.1 port " + std::to_string(bound.Port) + ": Connection refused";
    EXPECT_NE(run->Errors().find("\u25A0 " + reason + "\n"), std::string::npos) << run->Errors();
    EXPECT_NE(run->Errors().find("Unable to initialize fossil driver!!"), std::string::npos);
    EXPECT_NE(ReadFile(bbs_ + "/RA.LOG").find(reason + "\r\n"), std::string::npos)
        << ReadFile(bbs_ + "/RA.LOG");
    EXPECT_TRUE(WrittenBack());
}

}  // namespace
}  // namespace door::test
