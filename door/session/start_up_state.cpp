// The session floor's one instance of its state, put back by ResetSession.
#include "door/session/start_up_state.h"

#include "door/core/session_record.h"

namespace door {

StartUpState StartUp;

namespace {
[[maybe_unused]] const bool StartUpResetAdded = AddStateReset([] { StartUp = StartUpState{}; });
}  // namespace

}  // namespace door
