// Which kind of host started the door, decided once at start-up from the
// environment, and the reader of that host's drop files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace door {

// True when the file is in the current directory or in the directory the
// environment variable names.
bool FileExistsOnEnvPath(std::string_view name, std::string_view variable);

// The drop file the program's command line names (-D PATH), of any kind:
// the host is then the one that wrote it. The main flow hands it over before
// StartDoor; an empty path names none.
void NameDropFile(std::string_view path);

// Takes "-D PATH" from the front of the program's arguments and names that
// drop file; returns the arguments left (the program's name first, then
// what followed, and a null pointer), as the door's body gets them. A "-D"
// that names no file ends the door with "■ -D names no drop file".
std::vector<char*> TakeDropFileArgument(int argc, char** argv);

// The lines of a door's --help that tell the arguments and settings the kit
// takes itself.
std::string KitArgumentsHelp();

// Finds the host (the first row of the host table whose mark is there) and
// whether it has CONFIG.RA; without any, ends the door with
// "■ NO BBS SYSTEM DETECTED. Halting!".
void DetectHost();

// The log, found before start-up as start-up will find it (the host's
// setting, or CONFIG.RA's log read quietly) when a program's own check
// has something for the sysop; true when it is known. No host: no log.
bool FindLogBeforeStart();

// The program's directory, with its last separator; empty when its path
// has none.
std::string ProgramDirectory();

// For the sysop, when CONFIG.RA could not be read: where it was looked for
// and the log the door writes instead.
std::string ConfigRaNote();

// Reads the caller from the drop files of the host DetectHost found, and
// notes when they came on.
void ReadDropFiles();


}  // namespace door
