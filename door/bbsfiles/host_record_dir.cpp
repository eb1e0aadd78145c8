// KivaHistory=KIND without a directory: each host's own way of telling a
// door where its files are, or why there is none.
#include "door/bbsfiles/host_record_dir.h"

#include "door/core/text_helpers.h"
#include "door/platform/dos_files.h"
#include "door/platform/environment.h"

namespace door {

namespace {

// CHAIN.TXT holds about thirty short lines.
constexpr size_t ChainTxtLimit = 64 * 1024;
// Counted from 1, as the loop in ChainTxtGfiles counts. The message for an empty line spells out
// 17 as well, so the two change together.
constexpr size_t ChainTxtGfilesLine = 17;

// The directory part of a path, with its separator ("" when it has none).
std::string DirectoryOf(std::string_view path) {
    // Either separator ends the directory, so DOS and Unix paths both work: "/bbs/node3/door.sys"
    // gives "/bbs/node3/", and a bare "door.sys" gives "".
    size_t cut = path.find_last_of("/\\");
    return cut == path.npos ? std::string() : std::string(path.substr(0, cut + 1));
}

// The text of the gfiles line in the CHAIN.TXT beside the drop file. Each failure returns "" with
// its reason in problem; a success leaves problem as it was, so the caller clears it first.
std::string ChainTxtGfiles(std::string_view dropFile, std::string& problem) {
    std::string chain = DirectoryOf(dropFile) + "CHAIN.TXT";
    DosFile file;
    std::string text;
    if (dropFile.empty()) {
        problem = "no drop file is named (-D, DOOR32 or DOORSYS), so no CHAIN.TXT beside it";
        return {};
    }
    if (file.Open(chain, Access::Read, Sharing::Compatibility) != 0 ||
        file.ReadAll(text, ChainTxtLimit) != 0) {
        problem =
            "WWIV's CHAIN.TXT could not be read beside the drop file, as " + DosFullPath(chain);
        return {};
    }
    size_t at = 0;
    for (size_t line = 1; line < ChainTxtGfilesLine && at != text.npos; ++line) {
        at = text.find('\n', at);
        if (at != text.npos) ++at;
    }
    std::string gfiles;
    if (at != text.npos) {
        std::string_view line = std::string_view(text).substr(at, text.find('\n', at) - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        gfiles = Trim(line);
    }
    if (gfiles.empty()) problem = DosFullPath(chain) + " has no gfiles directory on line 17";
    return gfiles;
}

// The caller puts its "not set" reason in problem beforehand: a variable that is unset or blank
// leaves it standing, and a usable one clears it.
std::string FromVariable(std::string_view variable, std::string_view below, std::string& problem) {
    std::string value = Trim(GetEnv(variable));
    if (value.empty()) return {};
    problem.clear();
    return DirPath(value) + std::string(below);
}

}  // namespace

std::string FindHostRecordDir(HostRecordKind kind, std::string_view dropFile,
                              std::string& problem) {
    problem.clear();
    std::string dir;
    switch (kind) {
        case HostRecordKind::Synchronet:
            problem = "SBBSDATA is not set (Synchronet sets it for a native door)";
            dir = FromVariable("SBBSDATA", "", problem);
            break;
        case HostRecordKind::Maximus:
            problem =
                "neither MAXIMUS nor MAX_INSTALL_PATH is set (Maximus's telnet supervisor sets "
                "them)";
            dir = FromVariable("MAXIMUS", "data/users/", problem);
            // MAXIMUS wins when both are set. The reason set above names both variables, so it
            // still holds if this second try fails too.
            if (dir.empty()) dir = FromVariable("MAX_INSTALL_PATH", "data/users/", problem);
            break;
        case HostRecordKind::Magicka: {
            // node<N>/door.sys in the BBS path: the directory above the drop file's.
            std::string nodeDir = DirectoryOf(dropFile);
            // Without its last separator the path is cut one level higher: "/bbs/node3/" becomes
            // "/bbs/node3", then "/bbs/". A drop file given as "node3/door.sys" leaves nothing
            // above it and ends in the problem below.
            if (!nodeDir.empty()) nodeDir.pop_back();
            dir = DirectoryOf(nodeDir);
            if (dir.empty())
                problem = dropFile.empty() ? "no drop file is named (-D, DOOR32 or DOORSYS)"
                                           : "the drop file " + std::string(dropFile) +
                                                 " is not in a node directory of the BBS path";
            break;
        }
        case HostRecordKind::Wwiv:
            dir = ChainTxtGfiles(dropFile, problem);
            break;
        case HostRecordKind::Enigma:
            // dir stays empty here and in the two cases below, so the caller gets only the reason.
            problem = "ENiGMA\xAB tells a door no directory: name its db directory";
            break;
        case HostRecordKind::Talisman:
            problem = "Talisman tells a door no directory: name its data directory";
            break;
        case HostRecordKind::Mystic:
            problem = "Mystic tells a door no directory: name its data path";
            break;
    }
    return dir;
}

}  // namespace door
