// Vorel Last Callers: the BBS starts it for one caller on one line.
#include <cstdio>
#include <string_view>

#include "kiva/door.h"
#include "last_callers.h"

namespace {

// --help or -h, asked by a person at a shell: a BBS never passes either.
bool HelpAsked(int argc, char** argv) {
    std::string_view first = argc > 1 ? argv[1] : "";
    return first == "--help" || first == "-h";
}

constexpr const char* Usage =
    "usage: lastcallers [-D PATH] [PREFIX]\n"
    "Shows a caller the last callers of the BBS; the BBS starts it as a door.\n"
    "  -D PATH  the drop file (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)\n"
    "  PREFIX   put in front of LAST.CTL, so a directory needs its trailing /\n"
    "The BBS's files are found through -D, RA, DORINFO, DORNODE, DOOR32 or DOORSYS, the\n"
    "caller's line through KivaLine; README.md names every setting.\n";

}  // namespace

int main(int argc, char** argv) {
    if (HelpAsked(argc, argv)) return std::fputs(Usage, stdout) < 0 ? 1 : 0;
    return kiva::Run(argc, argv, lastcallers::RunLastCallers);
}
