// The in-process door session for tests: all door state reset, a test clock
// and a fixed date, a temporary working directory, the headless console, and
// on request a caller on a socket pair (KivaLine=fd:N), so that whole door
// sessions run through the real code paths, fast and deterministic.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "door/platform/date_time.h"
#include "door/platform/ticks.h"

namespace door::test {

// The two bytes of an extended key: NUL and its PC key code (door/core/pc_console.h).
inline std::string ExtendedKey(uint8_t code) {
    return std::string{'\0', char(code)};
}

// A fresh directory that is the current directory while it lives.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }
    // Writes a file (bytes as given) relative to the directory.
    void Write(const std::string& name, std::string_view bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // The names of its entries, sorted.
    std::vector<std::string> Names() const;

  private:
    std::string path_;
    std::string previous_;
};

// Whether a door's body is meant to run to its end or the door to end inside it.
enum class BodyEnd { Reached, Early };

// A read lock (deny-write) on a file, held by another process that may
// only read it: opened read-only, as nobody when the tests run as root. It
// holds the lock from construction until destruction; Held() says whether
// the lock was taken.
class ReaderLock {
  public:
    explicit ReaderLock(const std::string& path);
    ~ReaderLock();
    ReaderLock(const ReaderLock&) = delete;
    ReaderLock& operator=(const ReaderLock&) = delete;
    bool Held() const { return held_; }

  private:
    int pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// Makes the directories from path up to the root passable for every user
// (the test's own temporary directory is its owner's alone), so that a file
// there that others may read is one every local user can open.
void OpenToEveryone(const std::string& dir);

// Registers the door's exit handler and runs body as the program's body: a Halt or RunTimeFailure
// inside it ends it, the registered exit handler runs once, and the exit code is returned. The exit
// code alone does not tell a finished body from one a Halt(0) cut short, whose later checks never
// ran; so the test fails when the body did not end as the call says: run to its end (Reached), or
// left by the door's end (Early).
// A failure names the call's place (the compilers' call-site builtins:
// clang 14 has no std::source_location over GCC 12's library).
int RunDoor(const std::function<void()>& body, BodyEnd end = BodyEnd::Reached,
            const char* file = __builtin_FILE(), int line = __builtin_LINE());
inline int RunDoorEndingEarly(const std::function<void()>& body,
                              const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return RunDoor(body, BodyEnd::Early, file, line);
}

class DoorTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Gives the door a caller on a socket pair and opens port 0 on it.
    void ConnectCaller();
    // The caller hangs up: the far end of the line is closed.
    void HangUpCaller();
    // Every byte the caller has received and not yet read (never blocks).
    std::string ReadCaller();
    void SendFromCaller(std::string_view bytes);

    // The 80 characters of a screen row (1..25), and a cell's attribute.
    std::string ScreenRow(int row) const;
    uint8_t ScreenAttr(int column, int row) const;

    TestClock Clock;
    LocalDateTime Now;
    TempDir Dir;
    int CallerFd = -1;
};

}  // namespace door::test
