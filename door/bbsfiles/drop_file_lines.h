// Text drop files: their lines, the strict reader of their numbers, and
// what every reader of one does alike (the caller's defaults, the ends).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "door/core/record_images.h"
#include "door/platform/dos_files.h"

namespace door {

// The first count lines of a drop file, each cut to 80 characters. Every
// buffer the reading used is wiped and no line is ever moved, so that the
// lines returned are the only copy of what was read (a password among them
// is the caller's to wipe).
std::vector<std::string> ReadDropFileLines(DosFile& file, size_t count);

// A whole decimal number between blanks; false for anything else. A number
// of more than 18 digits reads as UINT64_MAX.
bool ParseWholeNumber(std::string_view text, uint64_t& value);

// "line N (name) what", for the sysop.
std::string LineProblem(size_t line, std::string_view name, std::string_view what);

// For the sysop: a drop file of a kind ("DOOR.SYS") by its full path and
// the setting that named it.
std::string DropFileNote(std::string_view kind, std::string_view path);

// A number field of a drop file: its line (from 1), its name for the
// sysop, and where the number goes.
struct NumberField {
    size_t Line;
    const char* Name;
    uint64_t* Into;
};

// Reads every field: "" when each line holds a whole number, else the first
// that does not, as "line N (name) is not a number". A line past the end of
// the file holds none.
std::string ReadNumberFields(const std::vector<std::string>& lines,
                             std::initializer_list<NumberField> fields);

// A number in the width of a field: the largest value the field holds
// stands for any larger one.
template <typename T>
T AtMost(uint64_t value, T largest) {
    return value < uint64_t(largest) ? T(value) : largest;
}

// A drop file of a kind ("DOOR.SYS") at path, opened for reading; one that
// cannot be opened ends the door (exit code 0), saying so on both screens
// and, for the sysop, which file was looked for and why it could not be.
void OpenDropFile(DosFile& file, std::string_view kind, std::string_view path);

// Ends the door (exit code 0) over a drop file that cannot be taken: the
// problem on both screens and in the log, and for the sysop the file and
// where its set-up is told.
[[noreturn]] void FailDropFile(std::string_view kind, std::string_view path,
                               const std::string& problem);

// What a caller from a text drop file has that the file does not say, as
// a DORINFO caller: clear-screen codes, the more prompt and hot keys, a
// page of 23 lines, the first language and date format.
void TakeDropFileDefaults(ExitInfoImage& info);

}  // namespace door
