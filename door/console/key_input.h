// The key poll, the door's heartbeat: the clock, both keyboards, the status
// pages, the hot keys and the caller's inactivity. Key reads run it through
// the PollKeys slot (door/core/hooks.h); nothing calls it directly.
#pragma once

namespace door {

// Serves the session once; true when a key waits in either buffer.
bool PollKeys();

}  // namespace door
