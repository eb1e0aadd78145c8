// The exit handler. Before start-up has passed its run-once guard it only
// silences the speaker.
#include "door/session/exit_handler.h"

#include "door/line/local_console.h"
#include "door/session/program_end.h"
#include "door/session/session_record.h"

namespace door {

void ExitHandler() {
    if (!Session.KitStarted) {
        ConNoSound();
        return;
    }
    ConNoSound();
}

void RegisterDoorExit() { RegisterExitHandler(ExitHandler); }

}  // namespace door
