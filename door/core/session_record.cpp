// The one instance of the door's shared state, and the floors' resets.
#include "door/core/session_record.h"

#include <cstdlib>

namespace door {

SessionRecord Session;

namespace {

// One slot a floor that keeps state of its own; filled before main runs, so
// the table is constant-initialised and a floor's file may add to it first.
constexpr int MostStateResets = 8;
using StateReset = void (*)();
constinit StateReset StateResets[MostStateResets] = {};
constinit int StateResetCount = 0;

}  // namespace

bool AddStateReset(void (*reset)()) {
    if (StateResetCount == MostStateResets) std::abort();  // a floor more than the table holds
    StateResets[StateResetCount++] = reset;
    return true;
}

void ResetSession() {
    Session = SessionRecord{};
    for (int i = 0; i < StateResetCount; ++i) StateResets[i]();
}

}  // namespace door
