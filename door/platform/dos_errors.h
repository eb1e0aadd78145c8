// The failure numbers the door reports as DOS and its run-time library gave
// them: the DOS error numbers of a file operation (below 100) and the
// run-time failures (100 and up). Every file operation answers with one, the
// program ends with one as its exit code, and the public API gives the
// same numbers to a door's code (include/kiva/door.h, checked against these
// where the API is built).
#pragma once

namespace door {

enum : int {
    ErrFileNotFound = 2,
    ErrPathNotFound = 3,
    ErrTooManyFiles = 4,
    ErrAccessDenied = 5,
    ErrInvalidHandle = 6,
    ErrNotEnoughMemory = 8,
    ErrNotSameDevice = 17,
    ErrSeek = 25,
    ErrReadFault = 30,
    ErrReadPastEnd = 100,
    ErrWriteFailure = 101,
    ErrFileNotOpen = 103,
    ErrNotOpenForInput = 104,
    ErrBadNumber = 106,
    ErrRange = 201,
    ErrHeapOverflow = 203,  // memory exhausted
    ErrOverflow = 215,
    ErrProgramming = 255,
};

}  // namespace door
