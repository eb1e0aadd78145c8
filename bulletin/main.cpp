// Vorel Last Callers: the BBS starts it for one caller on one line.
#include <cstdio>
#include <string_view>

#include "kiva/door.h"
#include "kiva/version.h"
#include "last_callers.h"

namespace {

constexpr const char* Usage =
    "usage: lastcallers [-D PATH] [PREFIX]\n"
    "       lastcallers --help | --version\n"
    "Shows a caller the last callers of the BBS; the BBS starts it as a door.\n"
    "  -D PATH  the drop file (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF)\n"
    "  PREFIX   put in front of LAST.CTL, so a directory needs its trailing /\n"
    "The BBS's files are found through -D, RA, DORINFO, DORNODE, DOOR32 or DOORSYS, the\n"
    "caller's line through KivaLine; README.md names every setting.\n";

enum class Asked { Door, Help, Version, Wrong };

// What a person at a shell asked for: a BBS passes only -D PATH and the
// prefix. Any other word that begins with "-", or -D without its file, is a
// mistake, answered before the door touches a file.
Asked WhatAsked(int argc, char** argv) {
    std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") return Asked::Help;
    if (first == "--version") return Asked::Version;
    int next = 1;
    if (first == "-D") {
        if (argc < 3 || std::string_view(argv[2]).empty()) return Asked::Wrong;
        next = 3;
    }
    if (argc > next && argv[next][0] == '-') return Asked::Wrong;
    return Asked::Door;
}

}  // namespace

int main(int argc, char** argv) {
    switch (WhatAsked(argc, argv)) {
        case Asked::Help: return std::fputs(Usage, stdout) < 0 ? 1 : 0;
        case Asked::Version: return std::printf("lastcallers %s\n", KIVA_VERSION) < 0 ? 1 : 0;
        case Asked::Wrong: std::fputs(Usage, stderr); return 2;
        case Asked::Door: break;
    }
    return kiva::Run(argc, argv, lastcallers::RunLastCallers);
}
