// The door's life through the public API (kiva/door.h): the program's entry
// over RunProgram, start-up, the two ends, the log and the delay. Each Run
// begins with a fresh session record, as a new process would.
#include <algorithm>
#include <utility>

#include "door/bbsfiles/log_records.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/line/key_reads.h"
#include "door/line/line_signals.h"
#include "door/session/door_main.h"
#include "door/session/drop_file_choice.h"
#include "door/session/exit_handler.h"
#include "door/session/start_up.h"
#include "kiva/door.h"

namespace kiva {

static_assert(ErrFileNotFound == door::ErrFileNotFound &&
              ErrPathNotFound == door::ErrPathNotFound &&
              ErrTooManyFiles == door::ErrTooManyFiles &&
              ErrAccessDenied == door::ErrAccessDenied && ErrReadPastEnd == door::ErrReadPastEnd &&
              ErrWriteFailure == door::ErrWriteFailure && ErrBadNumber == door::ErrBadNumber &&
              ErrRange == door::ErrRange);

namespace {

// RunProgram takes a plain function; it reaches the body through this.
const Body* runningBody = nullptr;

int RunBody(int argc, char** argv) {
    return (*runningBody)(argc, argv);
}

// DoorDelay counts its ticks in 16 bits; a longer wait is taken in pieces.
constexpr int LongestDelayPiece = 60000;

}  // namespace

int Run(int argc, char** argv, const Body& body) {
    door::ResetSession();
    // A signal that ended an earlier door of this process ends no new one
    // (the handlers that set the flags are installed just below).
    door::ResetLineSignals();
    door::RegisterDoorExit();
    const Body* outer = std::exchange(runningBody, &body);
    int code = door::RunProgram(RunBody, argc, argv);
    runningBody = outer;
    return code;
}

void NameDropFile(std::string_view path) {
    door::NameDropFile(path);
}

void SysopNote(std::string_view line) {
    door::ShowSysopNote(line);
}

void KeepHistory() {
    door::Session.HistoryAsked = true;
}

bool DoorKeepsHistory() {
    return door::Session.DoorKeepsHistory;
}

void Start() {
    // StartDoor's own guard comes after it has read the BBS's files afresh,
    // which would lose the caller taken the first time.
    if (!door::Session.KitStarted) door::StartDoor();
}

void Exit(int code) {
    door::Halt(code);
}

// The failure is reported at the place that called Fail.
__attribute__((noinline)) void Fail(int number) {
    door::RunTimeFailureAt(number, __builtin_return_address(0));
}

void Log(std::string_view line) {
    // Before Start the BBS, and so its log, is not known.
    if (door::Session.KitStarted) door::WriteLog(line);
}

void Delay(int milliseconds) {
    while (milliseconds > 0) {
        int piece = std::min(milliseconds, LongestDelayPiece);
        door::DoorDelay(static_cast<uint16_t>(piece));
        milliseconds -= piece;
    }
}

}  // namespace kiva
