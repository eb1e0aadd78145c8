// Key input from both keyboards: the poll that is the door's heartbeat (clock,
// hot keys, caller's cursor sequences, inactivity), key reads, stop keys and
// the door's delay.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

bool KeyAvailable();
char GetKey();
char GetKeyFrom(std::string_view accepted);
void FlushKeys();
void SetStopKeys(std::string_view keys);
bool StopKeyPressed();
char WaitStopKey();
void DoorDelay(uint16_t milliseconds);

}  // namespace door
