// The chat floor's one instance of its state, put back by ResetSession.
#include "door/chat/chat_state.h"

#include "door/core/session_record.h"

namespace door {

ChatState Chat;

namespace {
[[maybe_unused]] const bool ChatResetAdded = AddStateReset([] { Chat = ChatState{}; });
}  // namespace

}  // namespace door
