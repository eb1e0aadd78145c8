// Which kind of drop file a path names, for a command line that names the
// file alone (-D PATH): the name the BBSs give each kind, and where a host
// chose a name of its own, what the first lines hold. Only the first lines
// are read, so a huge or endless file tells its kind as quickly.
#include <string>
#include <vector>

#include "door/bbsfiles/drop_file_lines.h"
#include "door/bbsfiles/drop_files.h"
#include "door/core/text_helpers.h"
#include "door/platform/dos_files.h"

namespace door {

namespace {

// DORINFO's port (line 4) is its fourth line; DOOR.SYS's is its first.
constexpr size_t LinesLookedAt = 4;

// The name after the last separator, DOS's or Linux's, in upper case.
std::string BaseName(std::string_view path) {
    size_t cut = path.find_last_of("/\\");
    return UpCaseText(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// "COM" and a port number, with or without DOOR.SYS's colon.
bool IsPort(const std::string& line, bool colon) {
    std::string t = UpCaseText(Trim(line));
    if (!t.starts_with("COM")) return false;
    t.erase(0, 3);
    if (colon != t.ends_with(':')) return false;
    if (colon) t.pop_back();
    uint64_t number = 0;
    return !t.empty() && ParseWholeNumber(t, number);
}

bool IsNumber(const std::string& line, uint64_t most) {
    uint64_t value = 0;
    return ParseWholeNumber(line, value) && value <= most;
}

DropFileKind KindByName(std::string_view path) {
    std::string name = BaseName(path);
    if (name == "DOOR32.SYS") return DropFileKind::Door32;
    if (name == "DOOR.SYS") return DropFileKind::DoorSys;
    // DORINFO1.DEF to DORINFO9.DEF, DORINFOA.DEF and so on, or DORINFO.DEF.
    bool dorInfo = name.starts_with("DORINFO") && name.ends_with(".DEF") &&
                   (name.size() == 11 || name.size() == 12);
    return dorInfo ? DropFileKind::DorInfo : DropFileKind::Unknown;
}

}  // namespace

DropFileKind DropFileKindOf(std::string_view path) {
    if (DropFileKind kind = KindByName(path); kind != DropFileKind::Unknown) return kind;
    DosFile file;
    if (file.Open(Trim(path), Access::Read, Sharing::DenyWrite) != 0)
        return DropFileKind::Unreadable;
    std::vector<std::string> lines = ReadDropFileLines(file, LinesLookedAt);
    file.Close();
    lines.resize(LinesLookedAt);
    // DOOR.SYS begins with its port (COM1:), DOOR32.SYS with its comm type
    // (0, 1 or 2) and handle (-1 for none), DORINFO with the BBS's name and has its port
    // (COM1) on the fourth line.
    if (IsPort(lines[0], true)) return DropFileKind::DoorSys;
    bool handle = IsNumber(lines[1], UINT64_MAX) || Trim(lines[1]) == "-1";  // -1: none
    if (IsNumber(lines[0], 2) && handle) return DropFileKind::Door32;
    if (IsPort(lines[3], false)) return DropFileKind::DorInfo;
    return DropFileKind::Unknown;
}

}  // namespace door
