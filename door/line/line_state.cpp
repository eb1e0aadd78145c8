// The line floor's one instance of its state, put back by ResetSession.
#include "door/line/line_state.h"

#include "door/core/session_record.h"

namespace door {

LineState Line;

namespace {
[[maybe_unused]] const bool LineResetAdded = AddStateReset([] { Line = LineState{}; });
}  // namespace

}  // namespace door
