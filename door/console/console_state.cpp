// The console floor's one instance of its state, put back by ResetSession.
#include "door/console/console_state.h"

#include "door/core/session_record.h"

namespace door {

ConsoleState Console;

namespace {
[[maybe_unused]] const bool ConsoleResetAdded = AddStateReset([] { Console = ConsoleState{}; });
}  // namespace

}  // namespace door
