// Text drop files: their lines, and the strict reader of their numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace door
