// Signal handlers of the caller's line: each only sets a flag. SA_RESTART
// keeps other code's system calls undisturbed; no call of the door blocks
// for long (files open without blocking, the line is non-blocking), and the
// waits use poll() or a plain delay, which a signal interrupts regardless, so
// a hang-up or a request to end stops every wait at once.
#include "door/line/line_signals.h"

#include <signal.h>

#include "door/platform/ticks.h"

namespace door {

namespace {

// A signal handler can only touch objects of this kind; the flags cannot
// live in the session record.
volatile sig_atomic_t hangupFlag = 0;
volatile sig_atomic_t terminateFlag = 0;

void OnHangup(int) {
    hangupFlag = 1;
}
void OnTerminate(int) {
    terminateFlag = 1;
}

void Handle(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

bool EndSignalled() {
    return hangupFlag != 0 || terminateFlag != 0;
}

}  // namespace

void InstallLineSignals() {
    SetDelayInterrupt(EndSignalled);
    Handle(SIGPIPE, SIG_IGN);
    // A file-size limit is a failed write, like a full disk, not an end in
    // the middle of a record.
    Handle(SIGXFSZ, SIG_IGN);
    Handle(SIGHUP, OnHangup);
    Handle(SIGTERM, OnTerminate);
}

bool HangupSignalled() {
    return hangupFlag != 0;
}

bool TerminateRequested() {
    return terminateFlag != 0;
}

void ResetLineSignals() {
    hangupFlag = 0;
    terminateFlag = 0;
}

}  // namespace door
