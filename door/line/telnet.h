// The telnet layer of the caller's line: a parser that takes the caller's
// raw bytes and gives back the data bytes and the door's answers to option
// negotiation, and the escaping of what the door sends. Pure over bytes (no
// I/O); fossil.cpp runs it on every read when the line speaks telnet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "door/line/line_state.h"

namespace door {

using TelnetState = LineState::TelnetState;

namespace telnet {
constexpr uint8_t Se = 240, Sb = 250, Will = 251, Wont = 252, Do = 253, Dont = 254, Iac = 255;
constexpr uint8_t OptBinary = 0, OptEcho = 1, OptSga = 3;
// Per-option state of one side (RFC 1143 without the "want no" states,
// since the door never switches an option off by itself).
constexpr uint8_t No = 0, WantYes = 1, Yes = 2;
}  // namespace telnet

// The door's offers at open: WILL ECHO, WILL SGA, DO SGA, WILL BINARY,
// DO BINARY. Marks them as asked, so that the caller's agreement is not
// answered again.
std::string TelnetOffer(TelnetState& state);

// Feeds raw bytes from the caller. Data bytes are appended to data (never
// more than were fed); answers to negotiation are appended to replies.
// The state carries a command split between two reads.
void TelnetReceive(TelnetState& state, const uint8_t* bytes, size_t count, std::string& data,
                   std::string& replies);

}  // namespace door
