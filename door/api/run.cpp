// The door's life through the public API (kiva/door.h): the program's entry
// over RunProgram, start-up, the two ends, the log and the delay. Each Run
// begins with a fresh session record, as a new process would.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "door/bbsfiles/log_records.h"
#include "door/console/session_clock.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/line_signals.h"
#include "door/platform/dos_errors.h"
#include "door/session/door_main.h"
#include "door/session/drop_file_choice.h"
#include "door/session/exit_handler.h"
#include "door/session/start_up.h"
#include "kiva/door.h"

namespace kiva {

// The public header keeps its own copy of the failure numbers, so that it
// stands alone; each must be the kit's.
static_assert(ErrFileNotFound == door::ErrFileNotFound);
static_assert(ErrPathNotFound == door::ErrPathNotFound);
static_assert(ErrTooManyFiles == door::ErrTooManyFiles);
static_assert(ErrAccessDenied == door::ErrAccessDenied);
static_assert(ErrReadPastEnd == door::ErrReadPastEnd);
static_assert(ErrWriteFailure == door::ErrWriteFailure);
static_assert(ErrFileNotOpen == door::ErrFileNotOpen);
static_assert(ErrBadNumber == door::ErrBadNumber);
static_assert(ErrRange == door::ErrRange);

namespace {

// RunProgram takes a plain function; it reaches the body through this.
const Body* runningBody = nullptr;

// A drop file named before Run, which Run's fresh session then takes.
std::string namedBeforeRun;

// The door's own handler of the kit's notices, and the hooks that reach it.
NoticeHandler noticeHandler;

void TimeNotice(uint16_t minutesLeft) {
    if (minutesLeft >= 1 && minutesLeft <= 3) noticeHandler(Notice::TimeLeft, minutesLeft);
    if (minutesLeft == 0) {
        noticeHandler(Notice::TimeUp, 0);
        door::FossilWaitDrained();
    }
}

bool InactivityNotice(int16_t stage) {
    if (stage == 3) noticeHandler(Notice::Inactive, stage);
    if (stage == 4) {
        noticeHandler(Notice::InactivityTimeOut, stage);
        door::FossilWaitDrained();
    }
    return stage >= 4;
}

// The hooks for the door's handler, or the kit's own texts; start-up puts
// the kit's in, so this follows it.
void InstallNoticeHooks() {
    door::Session.TimeWarningHook = noticeHandler ? TimeNotice : door::WarnTimeLeft;
    door::Session.InactivityHook = noticeHandler ? InactivityNotice : door::WarnInactivity;
}

int RunBody(int argc, char** argv) {
    std::vector<char*> args = door::TakeDropFileArgument(argc, argv);
    return (*runningBody)(static_cast<int>(args.size()) - 1, args.data());
}

bool HelpAsked(int argc, char** argv) {
    std::string_view first = argc > 1 ? argv[1] : "";
    return first == "--help" || first == "-h";
}

// What --help writes: the door's own description, or a usage line made of
// the program's name, then the arguments the kit takes.
std::string HelpText(char* program, std::string_view help) {
    std::string text(help);
    if (text.empty()) {
        std::string_view name = program ? program : "door";
        if (size_t slash = name.rfind('/'); slash != name.npos) name.remove_prefix(slash + 1);
        text = "usage: " + std::string(name) + " [-D PATH] [ARGUMENT]...\n";
    }
    if (text.back() != '\n') text += '\n';
    return text + door::KitArgumentsHelp();
}

// DoorDelay counts its ticks in 16 bits; a longer wait is taken in pieces.
constexpr int LongestDelayPiece = 60000;

}  // namespace

int Run(int argc, char** argv, const Body& body, std::string_view help) {
    if (HelpAsked(argc, argv))
        return std::fputs(HelpText(argc > 0 ? argv[0] : nullptr, help).c_str(), stdout) < 0 ? 1 : 0;
    door::ResetSession();
    door::NameDropFile(std::exchange(namedBeforeRun, {}));
    noticeHandler = nullptr;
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
    if (runningBody)
        door::NameDropFile(path);
    else
        namedBeforeRun = path;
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
    door::StartDoor();
    if (noticeHandler) InstallNoticeHooks();
}

void HandleNotices(NoticeHandler handler) {
    noticeHandler = std::move(handler);
    if (door::Session.KitStarted) InstallNoticeHooks();
}

void NoticesOnLastRow(bool on) {
    door::Session.NoticesOnLastRow = on;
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
