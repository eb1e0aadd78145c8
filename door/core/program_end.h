// How the program ends. Halt and RunTimeFailure unwind to the program's entry
// (RunProgram, door_main.h), which runs the registered exit handler exactly
// once, then the platform's end steps, and returns the exit code. Nothing
// else catches ProgramEnd.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/platform/dos_errors.h"  // the failure numbers

namespace door {

// What unwinds the stack when the program ends. Only RunProgram catches it.
struct ProgramEnd {
    int Code;
    bool ByFailure = false;  // thrown by RunTimeFailure, not by Halt
};

// The failure being reported, if the program is ending by a run-time failure.
struct FailureState {
    bool Failed = false;
    int Number = 0;
    uint16_t Segment = 0;
    uint16_t Offset = 0;
    // What an exception of the C++ library (or the door's own) said, for
    // the log; empty for the kit's own failures.
    std::string What;
    // The full path of the file the failing operation worked on, for the
    // log; empty when it worked on none.
    std::string File;
};
extern FailureState Failure;

using ExitProc = void (*)();

// Program-begin registration: the procedure to run once at program end.
void RegisterExitHandler(ExitProc handler);
// The procedure that logs a failure that ends the exit handler itself (the
// handler logs a failure of the program's body on its own).
void RegisterFailureLogger(ExitProc logger);

// True once the program's body has been left: the end steps are running.
bool ProgramEnding();
void SetProgramEnding(bool ending);
// The exit handler, taken out so that it runs once; and the failure logger.
ExitProc TakeExitHandler();
ExitProc FailureLogger();

// Ends the program with the exit code; the exit handler runs first.
[[noreturn]] void Halt(int code);

// Ends the program with a failure number as exit code, reported with a
// location in the form SSSS:OOOO.
[[noreturn]] void RunTimeFailure(int number);
// The same for an operation on a file, named by its full path.
[[noreturn]] void RunTimeFailure(int number, std::string_view file);
// The same, reported at a given code address (the place in a door's code
// that called the kit's function that failed).
[[noreturn]] void RunTimeFailureAt(int number, const void* address, std::string_view file = {});

// "SSSS:OOOO" of the current failure.
std::string FailureLocationText();

}  // namespace door
