// Door runs for the public API's tests, built on the installed headers
// alone: a BBS directory that is the current directory while a test runs,
// drop files written byte by byte, a caller on a socket pair whose end a
// thread reads (so the door never waits on a full line), and the door run
// in process through kiva::Run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kiva_test {

// A caller as DOOR32.SYS gives it.
struct Door32Caller {
    int CommType = 1;  // 0 local, 1 a terminal or raw socket, 2 telnet
    std::string RealName = "Ann Example";
    std::string Alias = "annie";
    int Security = 100;
    int Minutes = 42;
    int Emulation = 1;  // 0 ASCII, 1 ANSI, 2 AVATAR
    int Node = 3;
};

// A caller of an RA host, in EXITINFO.BBS.
struct RaCaller {
    uint16_t Baud = 38400;
    std::string Name = "Rob Example";
    std::string Location = "Coldwater Bay";
    std::string Handle = "robbie";
    uint16_t Security = 20;
    uint16_t Minutes = 30;
    int16_t Elapsed = 10;
    bool Ansi = true;
};

class DoorRun : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Files of the BBS directory, bytes as given.
    void WriteFile(const std::string& name, std::string_view bytes) const;
    std::string ReadFile(const std::string& name) const;
    const std::string& Dir() const { return dir_; }

    // The caller's line, and a host that names it: DOOR32.SYS (door32.sys in
    // the directory, DOOR32 naming it), or an RA host (CONFIG.RA with its
    // log file BBS.LOG, EXITINFO.BBS and DORINFO1.DEF on COM1, KivaLine
    // naming the line). A local caller has no line.
    void Door32Host(const Door32Caller& caller = {});
    void RaHost(const RaCaller& caller = {});
    // The EXITINFO.BBS image RaHost writes, to compare a write-back with.
    static std::string ExitInfoImage(const RaCaller& caller);

    // Bytes from the caller, sent before or while the door runs.
    void Send(std::string_view bytes);
    // From the door's body: the caller sends the bytes, and the body waits
    // until the first has reached the door's keys (the door looks at the
    // line only now and then).
    void TypeAhead(std::string_view bytes);
    // The caller hangs up: the door finds the line gone once it has read
    // what was sent.
    void HangUp();

    // Runs the body as the door's (kiva::Run with argv {"apitest", args});
    // returns the exit code. Everything the caller received is in Received.
    // The exit code does not tell a finished body from one the door's end cut
    // short, whose later checks never ran: Run fails the test unless the body
    // ran to its end, RunEndingEarly unless the door ended inside it.
    int Run(const std::function<void()>& body, const std::vector<std::string>& args = {});
    int RunEndingEarly(const std::function<void()>& body,
                       const std::vector<std::string>& args = {});
    std::string Received() const;
    // The arguments the body got in the last Run (none when it did not run).
    const std::vector<std::string>& BodyArguments() const { return bodyArguments_; }
    // What the door wrote to standard error (the sysop's messages when no
    // screen is watched) during the last Run.
    const std::string& SysopErrors() const { return errors_; }
    // The RA host's log.
    std::string Log() const { return ReadFile("BBS.LOG"); }

  private:
    int RunBody(const std::function<void()>& body, const std::vector<std::string>& args,
                bool& reached);
    void OpenLine();
    void CloseLine();

    std::string dir_;
    std::string previousDir_;
    int callerFd_ = -1;
    int doorFd_ = -1;
    unsigned long doorInode_ = 0;
    std::thread reader_;
    mutable std::mutex receivedLock_;
    std::string received_;
    std::string errors_;
    std::vector<std::string> bodyArguments_;
};

// Little-endian numbers and length-prefixed texts, for fixtures.
void PutU16(std::string& image, size_t offset, uint16_t value);
void PutText(std::string& image, size_t offset, std::string_view text);

}  // namespace kiva_test
