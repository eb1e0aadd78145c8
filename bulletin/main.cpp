// Vorel Last Callers: the BBS starts it for one caller on one line.
#include "bulletin/last_callers.h"
#include "door/core/program_end.h"
#include "door/session/door_main.h"
#include "door/session/exit_handler.h"

int main(int argc, char** argv) {
    door::RegisterDoorExit();
    return door::RunProgram(lastcallers::RunLastCallers, argc, argv);
}
