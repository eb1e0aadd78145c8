// The output floor's one instance of its state, put back by ResetSession.
#include "door/output/output_state.h"

#include "door/core/session_record.h"

namespace door {

OutputState Output;

namespace {
[[maybe_unused]] const bool OutputResetAdded = AddStateReset([] { Output = OutputState{}; });
}  // namespace

}  // namespace door
