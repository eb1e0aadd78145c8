// Key reads from both keyboards: the key poll's entry, key reads, stop keys
// and the door's delay. The poll itself (clock, hot keys, the caller's cursor
// sequences, inactivity) stands on the console floor and fills the PollKeys
// slot (door/core/hooks.h) at start-up.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/core/short_text.h"

namespace door {

bool KeyAvailable();
char GetKey();
char GetKeyFrom(std::string_view accepted);
void FlushKeys();
void SetStopKeys(std::string_view keys);
bool StopKeyPressed();
char WaitStopKey();
void DoorDelay(uint16_t milliseconds);

// Keys that wait in either buffer; and keys added to a buffer as far as it holds them.
bool KeysWaiting();
void AppendKeys(ShortText<255>& buffer, std::string_view keys);

}  // namespace door
