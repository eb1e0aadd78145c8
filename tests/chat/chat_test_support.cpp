// The chat fixtures: the scripted turns run from a hot key of their own that
// the chat never sees, and the caller's program on a thread.
#include "chat/chat_test_support.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/line_state.h"
#include "door/line/local_console.h"
#include "door/platform/ticks.h"

namespace door::test {

namespace {

// An extended key no part of the door uses: the script's own hot key.
constexpr uint8_t ScriptKey = 150;
// Two bytes, the zero that marks an extended key and its code; the braces keep the zero, at which
// a plain C string would end.
const std::string ScriptKeys = {'\0', char(ScriptKey)};

std::deque<Turn> turns;
// Play copies the fixture's values here, because ScriptStep is called through the hot key table
// and gets no arguments.
int callerFd = -1;
bool callerReads = true;
// What the caller read while the turns were played.
std::string readByCaller;

// The held output is sent first, so that what the door wrote before this turn is part of what is
// read now.
void CallerReads() {
    char buf[4096];
    ssize_t n;
    FossilSendHeld();
    while ((n = read(callerFd, buf, sizeof buf)) > 0) readByCaller.append(buf, size_t(n));
}
// The tick count when the chat was first seen with nothing left to read;
// once a wait has passed a tick since, the chat is waiting for a key.
bool idleSeen = false;
uint32_t idleSince = 0;

bool EverythingRead() {
    return Session.LocalKeyBuffer.Empty() && Session.RemoteKeyBuffer.Empty() &&
           Line.ConKeyCount == 0 && !FossilByteReady();
}

// Runs as the script's hot key and plays at most one turn per call. With idleness first seen at
// tick 5000, calls at 5000 do nothing and the first at 5001 plays the turn; anything unread in
// between starts the wait again.
void ScriptStep() {
    if (turns.empty()) return;
    if (callerReads) CallerReads();
    if (!EverythingRead()) {
        idleSeen = false;
    } else if (!idleSeen) {
        idleSeen = true;
        idleSince = BiosTicks();
    } else if (BiosTicks() != idleSince) {
        idleSeen = false;
        Turn turn = turns.front();
        turns.pop_front();
        if (turn.What == Turn::SysopKeys) {
            ConPushTestKeys(turn.Keys);
        } else if (turn.What == Turn::CallerBytes) {
            ssize_t n = write(callerFd, turn.Keys.data(), turn.Keys.size());
            EXPECT_EQ(n, ssize_t(turn.Keys.size()));
        } else {
            turn.Check();
        }
    }
    // Pushed after the turn's own keys, so the step comes round again; with no turns left the
    // chain of calls ends.
    if (!turns.empty()) ConPushTestKeys(ScriptKeys);
}

}  // namespace

void ChatTest::SetUp() {
    OutputTest::SetUp();
    unsetenv("KivaChat");
}

// The script lives at file scope and would outlast the fixture, so a test that stopped early must
// not leave turns or keys to the next.
void ChatTest::TearDown() {
    turns.clear();
    readByCaller.clear();
    Session.HotKeyTable[ScriptKey] = nullptr;
    while (ConKeyPressed()) ConReadKey();
    OutputTest::TearDown();
}

void ChatTest::StartChatSession(Terminal terminal, bool statusLine) {
    Start(terminal, statusLine);
    Session.ExitInfo.UserName = "JOHN SMITH";
    Session.ConfigRa.SysopName = "THE SYSOP";
    Session.ExitInfo.ScreenLength = 24;
    Session.ChatStartText = "Chat started";
    Session.ChatEndText = "Chat ended";
    Session.HotKeysArmed = true;
    Clock.SetTicks(5000);
}

// Only queues the script: nothing is played until the chat reads its keys, so call it before
// LineChat or SplitChat.
void ChatTest::Play(std::vector<Turn> script, bool reads) {
    turns.assign(script.begin(), script.end());
    callerFd = CallerFd;
    callerReads = reads;
    readByCaller.clear();
    idleSeen = false;
    Session.HotKeyTable[ScriptKey] = ScriptStep;
    ConPushTestKeys(ScriptKeys);
}

// Joined in order of arrival and then forgotten, so a second call returns only newer output.
std::string ChatTest::ReadCaller() {
    std::string got = readByCaller + OutputTest::ReadCaller();
    readByCaller.clear();
    return got;
}

std::string ChatTest::Screen() const {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += ScreenRow(row) + "\n";
    return all;
}

struct CallerProgram::State {
    int Fd;
    std::vector<Answer> Answers;
    std::string Received;
    std::atomic<bool> Stop{false};
    std::thread Thread;
};

CallerProgram::CallerProgram(int fd, std::vector<Answer> answers)
    : state_(new State{fd, std::move(answers), {}, {}, {}}) {
    state_->Thread = std::thread([s = state_] {
        size_t next = 0, searchFrom = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        for (;;) {
            pollfd p{s->Fd, POLLIN, 0};
            int ready = poll(&p, 1, 5);
            char buf[4096];
            ssize_t n = ready > 0 ? read(s->Fd, buf, sizeof buf) : 0;
            if (n > 0) s->Received.append(buf, size_t(n));
            while (next < s->Answers.size()) {
                size_t at = s->Received.find(s->Answers[next].After, searchFrom);
                if (at == std::string::npos) break;
                searchFrom = at + s->Answers[next].After.size();
                const Answer& answer = s->Answers[next++];
                if (answer.Terminate) kill(getpid(), SIGTERM);
                const std::string& reply = answer.Reply;
                if (!reply.empty() && write(s->Fd, reply.data(), reply.size()) < 0) break;
            }
            // Stop counts only on a pass that read nothing, so bytes already waiting are still
            // taken in.
            if (n <= 0 && (s->Stop || std::chrono::steady_clock::now() > deadline)) return;
        }
    });
}

CallerProgram::~CallerProgram() {
    // The thread uses State until it is joined, so it must end before the delete.
    Finish();
    delete state_;
}

std::string CallerProgram::Finish() {
    if (state_->Thread.joinable()) {
        // Sent before Stop is set, or the thread could end without the last output. On a later
        // call the thread is already joined and the same text is returned.
        FossilSendHeld();
        state_->Stop = true;
        state_->Thread.join();
    }
    return state_->Received;
}

}  // namespace door::test
