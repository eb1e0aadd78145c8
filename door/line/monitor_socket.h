// The monitor socket: with KivaMonitor naming a directory, the door listens
// there on a Unix-domain socket named after its line, and one monitor
// program at a time may attach to it as the sysop's view. The local console
// drives it beside the terminal view: it sends the screen memory and takes
// the monitor's keys into the same key queue. It never makes the door wait:
// a monitor that stops reading is dropped.
#pragma once

#include <poll.h>

#include <vector>

#include "door/line/key_decoder.h"

namespace door {

// Starts listening for Session.Node when KivaMonitor is set. A directory
// that cannot be used gives one log line, and the door runs on without it.
void MonitorOpen();
bool MonitorListening();
// A monitor has attached (said hello and was welcomed).
bool MonitorAttached();

// Accepts, reads and writes what is ready, never waiting. Throttled unless
// forced (the key poll calls it for every piece of output).
void MonitorService(bool force);
// Sends the screen memory and cursor when they changed since the last
// frame sent; throttled like the terminal view's redraw unless forced.
void MonitorDraw(bool force);
void MonitorBell();
// The keys the monitor has sent since the last call.
std::vector<DecodedKey> MonitorTakeKeys();

// The descriptors to wait on (at most MonitorMaxFds), for poll().
constexpr int MonitorMaxFds = 2;
int MonitorPollFds(pollfd* fds);

// Drops the monitor and removes the socket (when it is still the door's).
void MonitorClose();

}  // namespace door
