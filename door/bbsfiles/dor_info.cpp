// DORINFO?.DEF, the generic drop file, read line by line, and USERON.BBS,
// scanned for the caller's line. An RA host has one beside EXITINFO.BBS,
// for the port and the system's names; a host without CONFIG.RA gives the
// caller in it alone.
#include <cstring>
#include <string>
#include <vector>

#include "door/bbsfiles/drop_file_lines.h"
#include "door/bbsfiles/drop_files.h"
#include "door/core/hooks.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/platform/dos_files.h"

namespace door {

namespace {

constexpr size_t UserOnRecordSize = 214;
constexpr size_t UserOnLineOffset = 72;
// One record for each line a byte can number; a longer file holds nothing
// more that the scan could use.
constexpr size_t UserOnRecordsRead = 256;

constexpr size_t DorInfoLines = 12;

void Check(int error, const DosFile& file) {
    if (error != 0) RunTimeFailure(error, file.FullPath());
}

// Line n (from 1) cut to width; a line past the end of the file is empty.
std::string Line(const std::vector<std::string>& lines, size_t n, size_t width = 80) {
    if (n > lines.size()) return {};
    return lines[n - 1].substr(0, width);
}

// The digit in front of ".DEF" in a DORINFO path names the line.
uint8_t NodeFromDorInfoName(const std::string& value) {
    if (value.size() < 5) return 1;
    return static_cast<uint8_t>(value[value.size() - 5] - '0');
}

// The caller's data, field by field, for a caller who has no EXITINFO.BBS.
void TakeCallerFromDorInfo(const std::vector<std::string>& lines) {
    ExitInfoImage& info = Session.ExitInfo;
    std::string speed = Line(lines, 5);
    size_t blank = speed.find(' ');
    // "2400 BAUD,N,8,1": the number before the blank; no blank gives 0.
    info.Baud = static_cast<uint16_t>(
        TextToInt(blank == std::string::npos ? std::string() : speed.substr(0, blank)));
    if (Line(lines, 6) == "1") info.WantChat = 1;
    info.UserName = Trim(Line(lines, 7) + " " + Line(lines, 8, 50));
    info.Location = Line(lines, 9);
    std::string graphics = Line(lines, 10);
    char kind = graphics.empty() ? '\0' : graphics[0];
    if (kind == '1' || kind == '3') {
        Session.AnsiMode = true;
        info.Attribute |= AttrAnsi;
    }
    if (kind == '2' || kind == '3') {
        Session.AvatarMode = true;
        info.Attribute2 |= Attr2Avatar;
    }
    info.Security = static_cast<uint16_t>(TextToInt(Line(lines, 11)));
    info.TimeLimit = static_cast<uint16_t>(TextToInt(Line(lines, 12)));
    TakeDropFileDefaults(info);
}

// The line number of the caller's entry in USERON.BBS; the last match wins.
void TakeNodeFromUserOn() {
    DosFile file;
    if (file.Open(Session.RaPath.Str() + "UserOn.BBS", Access::Read, Sharing::DenyNone) != 0)
        return;
    const ShortText<35>& name = Session.ExitInfo.UserName;
    uint8_t length = static_cast<uint8_t>(name.Str().size());
    uint8_t record[UserOnRecordSize];
    // A short or unreadable record ends the scan quietly.
    for (size_t n = 0; n < UserOnRecordsRead && file.ReadExact(record, sizeof record) == 0; ++n) {
        if (record[0] == length && std::memcmp(record + 1, name.Chars, length) == 0) {
            Session.Node = record[UserOnLineOffset];
        }
    }
    Check(file.Close(), file);
}

// For the sysop: the DORINFO file looked for, and what chose it.
std::string DorInfoNote(const std::string& path, const std::string& named) {
    std::string note = "DORINFO?.DEF looked for as " + DosFullPath(path);
    std::string where = Session.ConfigRa.MultiNode ? "the current directory (a multi-line BBS)"
                        : Session.RaPath.Empty()   ? "the current directory"
                                                   : "the BBS's directory (RA)";
    if (!named.empty() && !Session.ConfigLoaded) return note + " (DORINFO=" + named + ")";
    if (!named.empty())
        return note + ": with CONFIG.RA the drop files are in " + where + ", and DORINFO=" + named +
               " is not used";
    return note + " (" + where + "; DORINFO may name the file)";
}

}  // namespace

void ReadDorInfo(std::string_view named, std::string_view dorNode) {
    Session.ComPort = 0;
    Session.Node = 1;
    std::string value(named.substr(0, 80));
    std::string path;
    if (!value.empty() && !Session.ConfigLoaded) {
        path = Trim(value);
        Session.Node = NodeFromDorInfoName(value);
        std::string node(dorNode);
        if (!node.empty()) Session.Node = static_cast<uint8_t>(TextToInt(Trim(node)));
        if (Session.Node < 1 || Session.Node > 9) Session.Node = 1;
    } else {
        path = DropFileDir() + "DorInfo1.Def";
    }

    DosFile file;
    if (file.Open(path, Access::Read, Sharing::DenyWrite) == 0) {
        std::vector<std::string> lines = ReadDropFileLines(file, DorInfoLines);
        Check(file.Close(), file);
        std::string port = Line(lines, 4);
        // "COM2": the fourth character is the port digit; without one, no port.
        Session.ComPort = port.size() < 4 ? 0 : static_cast<uint8_t>(port[3] - '0');
        if (!Session.ConfigLoaded) {
            Session.ConfigRa.SystemName = Line(lines, 1);
            Session.ConfigRa.SysopName = Trim(Line(lines, 2) + " " + Line(lines, 3, 50));
        }
        if (!Session.ExitInfoRead) TakeCallerFromDorInfo(lines);
    } else if (!Session.ExitInfoRead) {
        ShowLine("\xFE Error opening DORINFO?.DEF!");
        ShowLine("\xFE KIVA requires either EXITINFO.BBS (RA) or DORINFO?.DEF!");
        SysopNote(DorInfoNote(path, Trim(value)));
        ShowText("\a\a\a");
        Halt(0);
    }
    TakeNodeFromUserOn();
}

}  // namespace door
