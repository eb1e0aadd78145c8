// The built program for today's BBSs and callers: a DOOR32.SYS host handing
// over its telnet caller on an inherited socket, a caller whose terminal
// speaks UTF-8 (told or found out), and the proof that a BBS using neither
// gets the very bytes it got before they existed.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "e2e/program_run.h"
#include "support/ansi_render.h"
#include "support/door_test.h"

namespace door::test {
namespace {

// Every file of a directory and its bytes.
std::map<std::string, std::string> Files(const std::string& dir) {
    std::map<std::string, std::string> files;
    DIR* d = opendir(dir.c_str());
    if (!d) return files;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") files[name] = ReadFile(dir + "/" + name);
    }
    closedir(d);
    return files;
}

// The caller's bytes up to and including the bulletin's last prompt.
std::string UpToPrompt(const std::string& received) {
    size_t at = received.find("PRESS ENTER");
    return at == std::string::npos ? received : received.substr(0, at + 11);
}

// True when the bytes are whole UTF-8 characters throughout.
bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        auto b = uint8_t(s[i]);
        size_t n = b < 0x80 ? 0 : b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : 3;
        if (b >= 0x80 && (b < 0xC2 || b > 0xF4)) return false;
        if (n > 0 && i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

class ModernCallerRun : public ::testing::Test {
  protected:
    void SetUp() override {
        bbs_ = Dir.Path() + "/bbs";
        ASSERT_EQ(RunCommand({SampleBbsPath(), bbs_, "38400", "ansi"}), 0);
    }

    std::unique_ptr<ProgramRun> Start(std::vector<std::string> env) {
        env.push_back("KivaLocal=none");
        return std::make_unique<ProgramRun>(LastCallersPath(), std::vector<std::string>{}, env,
                                            bbs_, CallerLine::Socket);
    }

    // Runs a remote caller on an RA host to the end; the bytes received.
    std::string CallerBytes(std::vector<std::string> env) {
        auto run = Start(env);
        EXPECT_TRUE(run->ReadUntil("PRESS ENTER", 5000)) << run->Errors();
        run->Send("\r");
        EXPECT_TRUE(run->ReadUntil("Returning to BBS\r\n", 5000));
        EXPECT_EQ(run->Wait(5000), 0) << run->Errors();
        return run->Received();
    }

    TempDir Dir;
    std::string bbs_;
};

// The fixtures are what a caller received from the program as it was before
// DOOR32.SYS and the character sets were added (the same run, recorded with
// tests/tools/capture_caller_bytes.py).
TEST_F(ModernCallerRun, RaAndDorInfoHostsGetTheirBytesAsBefore) {
    const struct {
        const char* Host;
        std::vector<std::string> Env;
        const char* Fixture;
    } hosts[] = {
        {"RA", {"RA=" + bbs_}, "ansi_caller_ra.bin"},
        {"DORINFO", {"DORINFO=" + bbs_ + "/DORINFO1.DEF", "DORNODE=1"}, "ansi_caller_dorinfo.bin"},
    };
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.Host);
        std::string want =
            ReadFile(std::string(KIVA_TEST_SOURCE_DIR) + "/e2e/fixtures/" + host.Fixture);
        ASSERT_FALSE(want.empty());
        std::string got = CallerBytes(host.Env);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want)
            << "first difference at byte "
            << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
    }
}

// An RA or DORINFO host keeps its own history: without KivaHistory the door
// never writes it, whether it is there or not (then the bulletin aborts as
// it always did), and leaves no file of its own beside it.
TEST_F(ModernCallerRun, RaAndDorInfoHostsNeverGetTheHistoryWritten) {
    const struct {
        const char* Host;
        std::vector<std::string> Env;
    } hosts[] = {
        {"RA", {"RA=" + bbs_}},
        {"DORINFO", {"DORINFO=" + bbs_ + "/DORINFO1.DEF", "DORNODE=1"}},
    };
    const std::string history = ReadFile(bbs_ + "/LASTCALL.BBS");
    ASSERT_FALSE(history.empty());
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.Host);
        WriteFile(bbs_ + "/LASTCALL.BBS", history);
        CallerBytes(host.Env);
        EXPECT_EQ(ReadFile(bbs_ + "/LASTCALL.BBS"), history);
        std::map<std::string, std::string> files = Files(bbs_);
        EXPECT_EQ(files.count("LASTCALL.NEW") + files.count("KIVA.LOG"), 0u);

        std::remove((bbs_ + "/LASTCALL.BBS").c_str());
        auto run = Start(host.Env);
        EXPECT_TRUE(run->ReadUntil("\xFE Aborting Vorel Last Callers", 5000)) << run->Errors();
        EXPECT_NE(run->Received().find("\xFE Could not find LASTCALL.BBS"), std::string::npos);
        EXPECT_EQ(run->Wait(5000), 0) << run->Errors();
        EXPECT_EQ(Files(bbs_).count("LASTCALL.BBS"), 0u);
    }
}

// The door set-up of a socket BBS: DOOR32.SYS alone, naming descriptor 3.
TEST_F(ModernCallerRun, Door32TelnetCallerOnAnInheritedSocket) {
    std::string door32 = bbs_ + "/door32.sys";
    std::ofstream(door32, std::ios::binary)
        << "2\r\n3\r\n38400\r\nVorel BBS 1.0\r\n5\r\nJane Caller\r\nJane\r\n50\r\n30\r\n1\r\n2\r\n";
    std::map<std::string, std::string> before = Files(bbs_);
    auto run = Start({"DOOR32=" + door32});
    ASSERT_TRUE(run->ReadUntil("PRESS ENTER", 5000)) << run->Errors();
    // Telnet: the door offers to echo (IAC WILL ECHO) before anything else.
    EXPECT_EQ(run->Received().rfind("\xFF\xFB\x01", 0), 0u);
    std::vector<std::string> screen = RenderAnsi(UpToPrompt(run->Received()));
    if (!screen.empty()) {
        std::vector<std::string> picture = BulletinPicture();
        ASSERT_GE(picture.size(), 3u);
        EXPECT_EQ(screen[1], picture[1]);  // the logo's frame as drawn
    }
    run->Send("\r");
    ASSERT_TRUE(run->ReadUntil("Returning to BBS", 5000));
    EXPECT_EQ(run->Wait(5000), 0) << run->Errors();
    // No drop file written, nor any other file of the BBS touched: only the
    // history the door keeps for a host that keeps none has one record
    // more, the caller's (name at 1, baud at 99).
    std::map<std::string, std::string> after = Files(bbs_);
    std::string history = after["LASTCALL.BBS"];
    std::string was = before["LASTCALL.BBS"];
    ASSERT_EQ(history.size(), was.size() + 118);
    EXPECT_EQ(history.compare(0, was.size(), was), 0);
    std::string record = history.substr(was.size());
    EXPECT_EQ(record.substr(1, 12), "\x0BJane Caller");
    EXPECT_EQ(record.substr(99, 2), std::string("\x00\x96", 2));  // 38400
    after["LASTCALL.BBS"] = was;
    EXPECT_TRUE(after == before);
}

TEST_F(ModernCallerRun, BadDoor32EndsInOrderWithoutTouchingTheLine) {
    std::string door32 = bbs_ + "/door32.sys";
    std::ofstream(door32, std::ios::binary) << "2\r\n9\r\n38400\r\n";
    auto run = Start({"DOOR32=" + door32});
    EXPECT_EQ(run->Wait(5000), 0);
    EXPECT_NE(run->Errors().find("Error in DOOR32.SYS: 3 lines, 11 needed!"), std::string::npos)
        << run->Errors();
    EXPECT_EQ(run->Received(), "");
}

// An independent terminal emulator reading the UTF-8 stream as UTF-8 shows
// the screen a code page 437 caller sees.
TEST_F(ModernCallerRun, Utf8CallerSeesTheSameScreen) {
    std::string cp437 = UpToPrompt(CallerBytes({"RA=" + bbs_}));
    std::string utf8 = UpToPrompt(CallerBytes({"RA=" + bbs_, "KivaCharset=utf8"}));
    EXPECT_NE(utf8, cp437);
    EXPECT_TRUE(IsUtf8(utf8));
    EXPECT_NE(utf8.find("\u2502"), std::string::npos);  // box drawing as Unicode
    std::vector<std::string> want = RenderAnsi(cp437);
    if (want.empty()) GTEST_SKIP() << "python3-pyte is not installed";
    std::vector<std::string> got = RenderAnsi(utf8, "utf-8");
    ASSERT_EQ(got.size(), want.size());
    for (size_t row = 0; row < want.size(); ++row) EXPECT_EQ(got[row], want[row]) << "row " << row;
}

// Terminals that wrap late (pyte's own screen, as xterm and the emulators
// built like it) and at once (as a PC screen) answer the door's start-up
// probe themselves, each position request as it comes; a late one that
// cannot be asked is named by KivaWrap. Each shows, whole, the screen a
// PC shows a code page 437 caller: the sysop's screen, cell for cell.
TEST_F(ModernCallerRun, TerminalsThatWrapLateOrAtOnceShowThePcScreen) {
    std::vector<std::string> want = RenderAnsi(UpToPrompt(CallerBytes({"RA=" + bbs_})));
    if (want.empty()) GTEST_SKIP() << "python3-pyte is not installed";
    const struct {
        const char* Name;
        bool Late;
        std::vector<std::string> Env;
    } terminals[] = {
        {"wraps late, asked", true, {"RA=" + bbs_, "KivaCharset=auto"}},
        {"wraps at once, asked", false, {"RA=" + bbs_, "KivaCharset=auto"}},
        {"wraps late, named", true, {"RA=" + bbs_, "KivaCharset=utf8", "KivaWrap=late"}},
    };
    for (const auto& terminal : terminals) {
        SCOPED_TRACE(terminal.Name);
        auto run = Start(terminal.Env);
        size_t answered = 0;
        for (int i = 0; i < 250 && run->Received().find("PRESS ENTER") == std::string::npos; ++i) {
            run->ReadUntil("\x1B[6n", 20);
            const std::string& got = run->Received();
            size_t asked = 0;
            for (size_t at = got.find("\x1B[6n"); at != std::string::npos;
                 at = got.find("\x1B[6n", at + 1))
                ++asked;
            if (asked == answered) continue;
            std::string answers = TerminalAnswers(got, "utf-8", terminal.Late);
            // Each answer ends in "R": those not yet given go now.
            size_t from = 0;
            for (size_t k = 0; k < answered; ++k) from = answers.find('R', from) + 1;
            ASSERT_NE(answers.size(), from);
            run->Send(answers.substr(from));
            answered = asked;
        }
        ASSERT_TRUE(run->ReadUntil("PRESS ENTER", 5000)) << run->Errors();
        std::vector<std::string> shown =
            RenderAnsi(UpToPrompt(run->Received()), "utf-8", terminal.Late);
        ASSERT_EQ(shown.size(), want.size());
        for (size_t row = 0; row < want.size(); ++row)
            EXPECT_EQ(shown[row], want[row]) << "row " << row + 1;
        run->Send("\r");
        ASSERT_TRUE(run->ReadUntil("Returning to BBS", 5000));
        EXPECT_EQ(run->Wait(5000), 0) << run->Errors();
    }
}

// Three fake terminals answer the door's position request: as a UTF-8
// terminal, as a code page 437 terminal, and not at all.
TEST_F(ModernCallerRun, AutoFollowsWhatTheTerminalAnswers) {
    enum Fake { Utf8, Cp437, Silent };
    for (Fake fake : {Utf8, Cp437, Silent}) {
        SCOPED_TRACE(fake == Utf8 ? "UTF-8" : fake == Cp437 ? "code page 437" : "silent");
        auto run = Start({"RA=" + bbs_, "KivaCharset=auto"});
        const std::string request = "\x1B[6n";
        ASSERT_TRUE(run->ReadUntil(request, 5000)) << run->Errors();
        std::string shown = run->Received().substr(0, run->Received().find(request));
        if (fake != Silent) run->Send(PositionReport(shown, fake == Utf8));
        ASSERT_TRUE(run->ReadUntil("PRESS ENTER", 5000)) << run->Errors();
        std::string screen = UpToPrompt(run->Received());
        screen = screen.substr(screen.find("\r\x1B[K") + 4);  // what came after the erase
        bool utf8 = screen.find("\u2502") != std::string::npos;
        EXPECT_EQ(utf8, fake == Utf8);
        EXPECT_EQ(screen.find('\xB3') != std::string::npos, fake != Utf8);
        // The answer was no key: the bulletin still waits for one.
        EXPECT_FALSE(run->ReadUntil("Returning to BBS", 300));
        run->Send("\r");
        ASSERT_TRUE(run->ReadUntil("Returning to BBS", 5000));
        EXPECT_EQ(run->Wait(5000), 0) << run->Errors();
    }
}

}  // namespace
}  // namespace door::test
