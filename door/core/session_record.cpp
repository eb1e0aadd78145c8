// The one instance of the door's shared state.
#include "door/core/session_record.h"

namespace door {

SessionRecord Session;

void ResetSession() {
    Session = SessionRecord{};
}

}  // namespace door
