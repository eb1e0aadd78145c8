// The program's entry: runs the body, then the steps that follow whatever
// ended it: the exit handler once, the failure report, the view's end, and
// an exit code that agrees with it.
#include "door/session/door_main.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "door/core/program_end.h"
#include "door/line/local_console.h"
#include "door/platform/environment.h"

namespace door {

namespace {

// A failure without a place in the door's code (an exception of the C++
// library or the door's): the location stays 0000:0000.
ProgramEnd FailWithoutLocation(int number, const char* what = "") {
    Failure = FailureState{true, number, 0, 0, what, {}};
    return ProgramEnd{number, true};
}

// Runs one stage of the program and tells how it ended. This is the one
// place that catches every exception: the door's own end (ProgramEnd), and
// anything else C++ may throw (bad_alloc from a huge file, a library's
// error), which would otherwise abort the process without the exit handler,
// leaving the drop file unwritten and the activity file behind.
template <typename Stage>
ProgramEnd RunStage(Stage stage) {
    try {
        return ProgramEnd{stage()};
    } catch (const ProgramEnd& end) {
        return end;
    } catch (const std::bad_alloc&) {
        return FailWithoutLocation(ErrHeapOverflow);
    } catch (const std::exception& e) {
        return FailWithoutLocation(ErrProgramming, e.what());
    } catch (...) {
        return FailWithoutLocation(ErrProgramming);
    }
}

}  // namespace

int RunProgram(int (*body)(int argc, char** argv), int argc, char** argv) {
    // A run starts without a failure (a test runs several in one process).
    Failure = FailureState{};
    SetProgramEnding(false);
    // Before the sysop's view opens its terminal, which would take the
    // lowest free descriptor: the one a drop file (by -D or DOOR32) or
    // KivaLine may name for the caller must be one the door was handed.
    NoteStartDescriptors();
    ConStartView();
    ConSetLocalOnly(true);
    int code = RunStage([&] { return body(argc, argv); }).Code;
    SetProgramEnding(true);
    // A Halt or failure inside the handler ends it at once; it never runs twice.
    if (ExitProc handler = TakeExitHandler()) {
        ProgramEnd end = RunStage([handler] {
            handler();
            return -1;
        });
        if (end.ByFailure) {
            code = end.Code;
            // The handler logged the body's failure before it failed itself.
            if (ExitProc logger = FailureLogger())
                RunStage([logger] {
                    logger();
                    return 0;
                });
        } else if (end.Code >= 0 && !Failure.Failed) {
            // A Halt inside the handler sets the code, unless the program is
            // ending by a failure: the code then stays the failure's number,
            // as the report below says.
            code = end.Code;
        }
    }
    // The failure report is for the sysop: the local console (and standard
    // error when headless), never the caller's line.
    ConSetLocalOnly(true);
    if (Failure.Failed) {
        ConWriteLine("Runtime error " + std::to_string(Failure.Number) + " at " +
                     FailureLocationText() + ".");
    }
    ConEndView();
    std::fflush(nullptr);
    SetProgramEnding(false);  // the run is over (a test may go on in the same process)
    return code & 0xFF;
}

}  // namespace door
