// The environment, the running program's own path, and the descriptors it
// was started with.
#pragma once

#include <string>
#include <string_view>

namespace door {

// The value of an environment variable; empty when unset.
std::string GetEnv(std::string_view name);

// The full path of the running program file (from /proc/self/exe).
std::string ProgramPath();

// Notes which descriptors are open now, before the program opens any of its
// own, so that a descriptor the host names can be told from one the program
// opened itself on the same number.
void NoteStartDescriptors();
// Forgets what was noted: any open descriptor counts again.
void ForgetStartDescriptors();
// True when fd was open when NoteStartDescriptors ran (and is still open);
// when nothing is noted, any open descriptor counts.
bool OpenAtStart(int fd);

}  // namespace door
