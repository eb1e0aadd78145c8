// Shared pieces of the fuzz targets: a fresh door for every input (state
// reset, files of the last input gone, test clock and fixed date, headless
// console), the input's files in a private work directory, a caller on a
// socket pair, and running a body as the program so that a Halt or a
// run-time failure is a legal end.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "door/platform/ticks.h"

namespace door::fuzz {

// While an input runs: the work directory is the current directory (the
// door looks for bare file names there); the directory the fuzzer was
// started in comes back at the end, so that its corpus and artifact paths
// keep their meaning.
class InputScope {
  public:
    InputScope();
    ~InputScope();
    InputScope(const InputScope&) = delete;
    InputScope& operator=(const InputScope&) = delete;

  private:
    int previous_ = -1;
};

// Starts an input: on the first call the process is set up (work directory,
// headless console, test clock, fixed date); on every call the door's state,
// line, signal flags, environment and the work directory's files are put
// back to their start. Keep the scope for the whole input.
[[nodiscard]] InputScope BeginInput();

// The clock every wait of the door advances instead of sleeping.
TestClock& Clock();

// The work directory (absolute, ends without a slash).
const std::string& WorkDir();

// Writes a file in the work directory, bytes as given.
void PutFile(const std::string& name, std::string_view bytes);
// A file of the work directory, or "" when it does not exist.
std::string FileBytes(const std::string& name);

// Runs body as the program's body: a Halt or a run-time failure ends it in
// order. With exitHandler the door's exit handler runs once at the end, as
// in the real program. Returns the exit code.
int RunAsProgram(const std::function<void()>& body, bool exitHandler = true);

// The next file of a multi-file input: bytes up to an unescaped "\" plus
// any other character, with "\\" standing for one backslash.
std::string TakeFile(FuzzedDataProvider& data, size_t maxLength = 65536);

// Keeps a length-prefixed path of the given capacity at offset inside the
// work directory: leading separators are dropped and ".." is broken, so a
// fuzzed path can never name a file elsewhere (the door writes and deletes
// files at paths from its BBS files). Images shorter than the field are
// left alone.
void ConfinePath(std::string& image, size_t offset, size_t capacity);
// The paths CONFIG.RA names (system directory, log file, semaphore directory).
void ConfineConfigRa(std::string& image);
// The two paths of every 466-byte LANGUAGE.RA record.
void ConfineLanguageRa(std::string& file);

// A caller on a socket pair: the door's end is handed over with KivaLine
// (fd:N, or telnet:fd:N) and port 0 is selected; the door opens it. The
// caller's end is non-blocking.
class Caller {
  public:
    explicit Caller(bool telnet);
    ~Caller();
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    // Sends what fits into the socket now; the rest is dropped.
    void Send(std::string_view bytes);
    // Reads and drops what the door sent, so that the door never stalls.
    void Drain();
    // Reads what the door sent since the last read or drain.
    std::string Received();
    // The caller hangs up.
    void HangUp();
    // The caller sends nothing more: once the door has read what was sent
    // it finds the line hung up, while what it sends still arrives.
    void StopSending();
    bool Connected() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
    int doorFd_ = -1;
    unsigned long doorInode_ = 0;
};

// A started door writing for one kind of caller (0 ANSI, 1 AVATAR, 2 plain,
// 3 a local session) with two minutes left. The keys, then Enter many times,
// answer the codes that wait for a key (should such a wait outlast them, the
// two minutes end it): sent on the line, or typed at the local keyboard.
// Returns the caller, none for a local session.
std::unique_ptr<Caller> StartWriting(int kind, bool telnet, const std::string& keys);

}  // namespace door::fuzz
