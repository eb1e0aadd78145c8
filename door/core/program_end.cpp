// Program end: the unwinding Halt and RunTimeFailure, the failure being
// reported, and the procedures registered to run once the program's body is
// left (the program's entry, door_main.cpp, runs them).
#include "door/core/program_end.h"

#include "door/core/text_helpers.h"

extern "C" char __executable_start;  // start of the program image (GNU ld)

namespace door {

FailureState Failure;

namespace {

ExitProc registeredHandler = nullptr;
ExitProc registeredLogger = nullptr;
bool ending = false;

}  // namespace

void RegisterExitHandler(ExitProc handler) {
    registeredHandler = handler;
}

void RegisterFailureLogger(ExitProc logger) {
    registeredLogger = logger;
}

bool ProgramEnding() {
    return ending;
}

void SetProgramEnding(bool value) {
    ending = value;
}

ExitProc TakeExitHandler() {
    ExitProc handler = registeredHandler;
    registeredHandler = nullptr;
    return handler;
}

ExitProc FailureLogger() {
    return registeredLogger;
}

void Halt(int code) {
    throw ProgramEnd{code};
}

// The location is the caller's address within the program image, split as a
// segment and an offset: stable for one build, and enough to find the place.
__attribute__((noinline)) void RunTimeFailure(int number) {
    RunTimeFailureAt(number, __builtin_return_address(0));
}

__attribute__((noinline)) void RunTimeFailure(int number, std::string_view file) {
    RunTimeFailureAt(number, __builtin_return_address(0), file);
}

void RunTimeFailureAt(int number, const void* address, std::string_view file) {
    auto at =
        reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(&__executable_start);
    Failure.Failed = true;
    Failure.Number = number;
    Failure.Segment = static_cast<uint16_t>(at >> 16);
    Failure.Offset = static_cast<uint16_t>(at);
    Failure.File = file;
    throw ProgramEnd{number, true};
}

std::string FailureLocationText() {
    return HexByte(Failure.Segment >> 8) + HexByte(Failure.Segment & 0xFF) + ":" +
           HexByte(Failure.Offset >> 8) + HexByte(Failure.Offset & 0xFF);
}

}  // namespace door
