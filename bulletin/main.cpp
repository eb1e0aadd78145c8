// Vorel Last Callers: the BBS starts it for one caller on one line.
#include <cstdio>
#include <string_view>

#include "bulletin/last_callers.h"
#include "door/core/program_end.h"
#include "door/session/door_main.h"
#include "door/session/exit_handler.h"

namespace {

// --help or -h, asked by a person at a shell: a BBS never passes either.
bool HelpAsked(int argc, char** argv) {
    std::string_view first = argc > 1 ? argv[1] : "";
    return first == "--help" || first == "-h";
}

constexpr const char* Usage =
    "usage: lastcallers [PREFIX]\n"
    "Shows a caller the last callers of the BBS; the BBS starts it as a door.\n"
    "  PREFIX  put in front of LAST.CTL, so a directory needs its trailing /\n"
    "The BBS's files are found through RA, DORINFO, DORNODE or DOOR32, the\n"
    "caller's line through KivaLine; README.md names every setting.\n";

}  // namespace

int main(int argc, char** argv) {
    if (HelpAsked(argc, argv)) return std::fputs(Usage, stdout) < 0 ? 1 : 0;
    door::RegisterDoorExit();
    return door::RunProgram(lastcallers::RunLastCallers, argc, argv);
}
