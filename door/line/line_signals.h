// The signals that concern the caller's line. SIGPIPE is ignored (a write to
// a line that is gone fails and counts as carrier lost); SIGHUP means the
// line hung up; SIGTERM asks the door to end in order. The handlers only set
// flags; the line's carrier test and the key poll act on them.
#pragma once

namespace door {

// Installs the handlers (once is enough; again is harmless). FossilOpen
// calls it; start-up may call it earlier so that a local session is covered.
void InstallLineSignals();

// A SIGHUP arrived since the flags were last cleared.
bool HangupSignalled();

// A SIGTERM arrived: the key poll ends the door in order (exit handler,
// drop file written back, exit code 0).
bool TerminateRequested();

// Clears both flags (FossilClose, tests).
void ResetLineSignals();

}  // namespace door
