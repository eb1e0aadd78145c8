// Fixtures for the chat tests: a started door with a caller of the chosen
// terminal, and a script of turns in which the sysop and the caller type.
// Each turn is given only once the chat has read everything before it and
// waits for a key, so the order of both sides' keys is the script's, as in a
// real conversation. The EMSI tests add a caller's terminal program on a
// thread of its own that answers what the door sends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/key_test_support.h"
#include "output/output_fixture.h"

namespace door::test {

// A turn: keys the sysop types, bytes the caller sends, or a look at the
// door's state while the chat waits for the next key.
struct Turn {
    enum Kind { SysopKeys, CallerBytes, Look } What;
    std::string Keys;
    std::function<void()> Check;
};
inline Turn Sysop(std::string keys) {
    return {Turn::SysopKeys, std::move(keys), {}};
}
inline Turn Caller(std::string bytes) {
    return {Turn::CallerBytes, std::move(bytes), {}};
}
inline Turn Look(std::function<void()> check) {
    return {Turn::Look, {}, std::move(check)};
}

class ChatTest : public OutputTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A door started for a caller with this terminal, the sysop and caller
    // named, the chat texts set and the hot keys armed.
    void StartChatSession(Terminal terminal, bool statusLine = true);
    // The turns are played while the chat waits for keys. Unless the
    // caller's program reads the line itself, the caller reads what arrives
    // at every turn, as a caller's terminal does (ReadCaller returns it).
    void Play(std::vector<Turn> turns, bool callerReads = true);
    std::string ReadCaller();
    // All 25 rows of the screen, each 80 characters, joined by "\n".
    std::string Screen() const;

    HangWatchdog Guard;
};

// The caller's terminal program: reads the line on a thread of its own and,
// each time the next expected text has arrived, sends its answer.
class CallerProgram {
  public:
    struct Answer {
        std::string After;
        std::string Reply;
        bool Terminate = false;  // instead of replying, the BBS asks the door to end
    };
    CallerProgram(int fd, std::vector<Answer> answers);
    ~CallerProgram();
    // Hands the door's held output to the line, stops the thread and
    // returns everything the program received.
    std::string Finish();

  private:
    struct State;
    State* state_;
};

}  // namespace door::test
