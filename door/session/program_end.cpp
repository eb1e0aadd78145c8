// Program end: the unwinding Halt and RunTimeFailure, and the steps that run
// once the program's body is left, whatever ended it.
#include "door/session/program_end.h"

#include <cstdio>

#include "door/console/text_helpers.h"
#include "door/line/local_console.h"

extern "C" char __executable_start;  // start of the program image (GNU ld)

namespace door {

FailureState Failure;

namespace {
ExitProc registeredHandler = nullptr;
}

void RegisterExitHandler(ExitProc handler) {
    registeredHandler = handler;
}

void Halt(int code) {
    throw ProgramEnd{code};
}

// The location is the caller's address within the program image, split as a
// segment and an offset: stable for one build, and enough to find the place.
__attribute__((noinline)) void RunTimeFailure(int number) {
    auto at = reinterpret_cast<uintptr_t>(__builtin_return_address(0)) -
              reinterpret_cast<uintptr_t>(&__executable_start);
    Failure.Failed = true;
    Failure.Number = number;
    Failure.Segment = static_cast<uint16_t>(at >> 16);
    Failure.Offset = static_cast<uint16_t>(at);
    throw ProgramEnd{number};
}

std::string FailureLocationText() {
    return HexByte(Failure.Segment >> 8) + HexByte(Failure.Segment & 0xFF) + ":" +
           HexByte(Failure.Offset >> 8) + HexByte(Failure.Offset & 0xFF);
}

int RunProgram(int (*body)(int argc, char** argv), int argc, char** argv) {
    // A run starts without a failure (a test runs several in one process).
    Failure = FailureState{};
    ConStartView();
    ConSetLocalOnly(true);
    int code = 0;
    try {
        code = body(argc, argv);
    } catch (const ProgramEnd& end) {
        code = end.Code;
    }
    if (registeredHandler) {
        // A Halt or failure inside the handler ends it at once; it never runs twice.
        ExitProc handler = registeredHandler;
        registeredHandler = nullptr;
        try {
            handler();
        } catch (const ProgramEnd& end) {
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
    return code & 0xFF;
}

}  // namespace door
