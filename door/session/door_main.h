// The program's entry for a door built on the kit.
#pragma once

namespace door {

// Runs the program's body and every end step; returns the process exit code.
// A C++ exception that would escape the body or the exit handler (memory
// exhausted: 203; anything else: 255) ends it as a run-time failure.
int RunProgram(int (*body)(int argc, char** argv), int argc, char** argv);

}  // namespace door
