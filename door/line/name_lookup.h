// The name lookup of a tcp: line, bounded in time and ended by the door's
// end signals, so that a name no server answers for never holds the door.
#pragma once

#include <netdb.h>

#include <cstdint>
#include <string>

namespace door {

enum class LookupEnd : uint8_t {
    Found,        // found holds the addresses: the caller frees them (freeaddrinfo)
    Failed,       // the resolver's answer: error holds its EAI_ code
    TimedOut,     // no answer by the deadline
    Interrupted,  // SIGTERM or SIGHUP came first
};

// Looks host up for a TCP stream to port, until deadline (on the monotonic
// clock, MonotonicMicroseconds). An address in numbers is taken at once.
LookupEnd LookUpHost(const std::string& host, uint16_t port, uint64_t deadline, addrinfo*& found,
                     int& error);

}  // namespace door
