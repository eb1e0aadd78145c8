// What the monitor program reads: the monitor directory, for the lines that
// have a door's socket in it, and the door's messages, into the screen
// memory the terminal view draws.
#pragma once

#include <string>
#include <vector>

#include "door/line/monitor_protocol.h"

namespace monitor_reads {

// The lines (1 to 255, the line numbers a door's socket can carry and the
// monitor can watch) that have a socket named as the door names it in dir,
// in order; none when dir cannot be read.
std::vector<int> LinesIn(const std::string& dir);

// Takes the whole messages the reader holds: a screen frame of the right
// size goes into the screen memory (Session.Screen and the cursor, kept on
// the screen), a bell rings the terminal view's bell, anything else is
// passed over. True when a frame came.
bool TakeDoorMessages(door::monitor::MessageReader& reader);

}  // namespace monitor_reads
