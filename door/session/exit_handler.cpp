// The exit handler: hands the caller back to the BBS in good order however the
// program ends (normal end, a stop the door chose, a run-time failure).
// Registered at program begin; RunProgram runs it once. Before start-up has
// passed its run-once guard it only silences the speaker.
#include "door/session/exit_handler.h"

#include <cstdio>
#include <string>

#include "door/bbsfiles/drop_files.h"
#include "door/bbsfiles/history.h"
#include "door/bbsfiles/language_texts.h"
#include "door/bbsfiles/log_records.h"
#include "door/console/status_line.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/fossil.h"
#include "door/line/line_signals.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/platform/dos_files.h"
#include "door/session/drop_file_choice.h"

namespace door {

namespace {

// An exception's own words follow the line, so the sysop learns what went
// wrong and not only where; on a DOOR.SYS or DOOR32.SYS host so do the file
// a failing operation worked on and why ("Read fault on /srv/bbs/DOOR.SYS.").
// The RA family's and DORINFO's log keeps the line as it always was.
void LogRunTimeFailure() {
    std::string line = "Runtime error " + IntToText(Failure.Number) + " at " +
                       FailureLocationText() + " within door, back to the BBS.";
    if (!Failure.What.empty()) line += " " + Failure.What;
    if (Session.TodaysHost && !Failure.File.empty()) {
        std::string reason = DosErrorText(Failure.Number);
        reason[0] = UpCaseChar(reason[0]);
        line += " " + reason + " on " + Failure.File + ".";
    }
    WriteLog(line);
}

}  // namespace

void ExitHandler() {
    if (!Session.KitStarted) {
        // A program's own check before start-up failed: the log has it when
        // a host is there to give one.
        if (Failure.Failed && FindLogBeforeStart()) LogRunTimeFailure();
        ConNoSound();
        return;
    }
    ShowStatusPage(10);
    if (Failure.Failed) LogRunTimeFailure();
    if (FossilCarrier()) {
        // Every write call has already passed through the output pass; what
        // is left is on its way to the caller.
        std::fflush(stdout);
        FossilWaitDrained();
    }
    if (!Session.LocalMode) FossilClose();
    // No caller can see what follows (a write-back failure): it is the
    // sysop's, and reaches standard error too when no one watches the screen.
    ConSetLocalOnly(true);
    // The history the door keeps gets the caller's record once they are
    // gone, so no wait on another line's append keeps them; a record that
    // cannot be written is the sysop's to know and never stops the rest.
    if (std::string problem = RecordCallerInHistory(); !problem.empty()) {
        std::string history = DosFullPath("LASTCALL.BBS");
        ConWriteLine("\xFE The caller could not be recorded in " + history + ": " + problem + ".");
        WriteLog("Caller could not be recorded in " + history + ": " + problem);
    }
    // A failure here ends the program at once; the steps below are skipped.
    WriteExitInfo();
    CloseLanguageFile();
    if (DoorDeviceInstalled()) RemoveDoorDevice();
    RemoveUserDoes();
    ConNoSound();
}

void RegisterDoorExit() {
    // From program begin on, SIGTERM and SIGHUP only set their flags, so
    // that even a door that is still starting ends in order.
    InstallLineSignals();
    RegisterExitHandler(ExitHandler);
    // A failure of the handler itself (the write-back) is logged as well.
    RegisterFailureLogger(LogRunTimeFailure);
}

}  // namespace door
