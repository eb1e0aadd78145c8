// The BBS's drop files: EXITINFO.BBS read whole and written back whole,
// DORINFO?.DEF read line by line, USERON.BBS scanned for the caller's line.
// Start-up reads them; the exit handler and the shell write EXITINFO.BBS back
// (the shell also reads it again after the other program).
#include "door/session/drop_files.h"

#include <cstring>
#include <string>
#include <vector>

#include "door/console/text_helpers.h"
#include "door/output/door_output.h"
#include "door/platform/dos_files.h"
#include "door/platform/environment.h"
#include "door/session/door32_sys.h"
#include "door/session/program_end.h"
#include "door/session/session_record.h"

namespace door {

namespace {

constexpr size_t UserOnRecordSize = 214;
constexpr size_t UserOnLineOffset = 72;
// One record for each line a byte can number; a longer file holds nothing
// more that the scan could use.
constexpr size_t UserOnRecordsRead = 256;

// On a multi-line BBS each line runs in its own directory, which holds its
// drop files; a single-line BBS keeps them in its system directory.
std::string DropDir() {
    return Session.ConfigRa.MultiNode ? std::string() : Session.RaPath.Str();
}

void Check(int error) {
    if (error != 0) RunTimeFailure(error);
}

constexpr size_t DorInfoLines = 12;
// A drop file's lines are far shorter than this; what lies beyond it is not
// read, so an endless line cannot keep the door reading.
constexpr size_t DropFileBytesRead = 64 * 1024;

}  // namespace

// The first lines of a DOS text file, each cut to 80 characters (the rest
// of a line is skipped): CR LF, LF or a lone CR ends a line, Ctrl-Z ends
// the file, and so does the end of its first DropFileBytesRead bytes.
std::vector<std::string> ReadDropFileLines(DosFile& file, size_t count) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;     // a line has begun and is not yet ended
    bool afterCr = false;  // an LF right after a CR belongs to that CR
    bool ended = false;    // Ctrl-Z seen
    char chunk[4096];
    size_t got = 0;
    size_t total = 0;
    do {
        Check(file.Read(chunk, sizeof chunk, got));
        total += got;
        for (size_t i = 0; i < got && !ended; ++i) {
            char c = chunk[i];
            if (c == '\n' && afterCr) {
                afterCr = false;
                continue;
            }
            afterCr = c == '\r';
            ended = c == '\x1A';
            if (ended) break;
            if (c == '\r' || c == '\n') {
                lines.push_back(line);
                if (lines.size() == count) return lines;
                line.clear();
                open = false;
                continue;
            }
            if (line.size() < 80) line += c;
            open = true;
        }
    } while (got == sizeof chunk && !ended && total < DropFileBytesRead);
    if (open) lines.push_back(line);
    return lines;
}

namespace {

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
        info.Attribute |= 8;
    }
    if (kind == '2' || kind == '3') {
        Session.AvatarMode = true;
        info.Attribute2 |= 2;
    }
    info.Security = static_cast<uint16_t>(TextToInt(Line(lines, 11)));
    info.TimeLimit = static_cast<uint16_t>(TextToInt(Line(lines, 12)));
    info.Attribute |= 6;
    info.ScreenLength = 23;
    info.Attribute2 |= 1;
    info.Language = 1;
    info.DateFormat = 1;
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
    Check(file.Close());
}

}  // namespace

void ReadExitInfo() {
    if (!GetEnv("DORINFO").empty() || !GetEnv("DOOR32").empty()) return;
    DosFile file;
    if (file.Open(DropDir() + "ExitInfo.BBS", Access::Read, Sharing::DenyWrite) != 0) {
        DoorWriteLine("\xFE Error opening EXITINFO.BBS!");
        Halt(0);
    }
    // A short file fills only the first bytes; the rest keeps what it held.
    uint8_t image[sizeof(ExitInfoImage)];
    size_t got = 0;
    Check(file.Read(image, sizeof image, got));
    std::memcpy(&Session.ExitInfo, image, got);
    Check(file.Close());
    ExitInfoImage& info = Session.ExitInfo;
    if (info.TimeLimit == 0) info.TimeLimit = 1;
    Session.AnsiMode = (info.Attribute & 8) != 0;
    Session.AvatarMode = (info.Attribute2 & 2) != 0;
    Session.ExitInfoRead = true;
}

void ReadDorInfo() {
    Session.ComPort = 0;
    Session.Node = 1;
    if (!GetEnv("DOOR32").empty()) return ReadDoor32();
    std::string value = GetEnv("DORINFO").substr(0, 80);
    std::string path;
    if (!value.empty() && !Session.ConfigLoaded) {
        path = Trim(value);
        Session.Node = NodeFromDorInfoName(value);
        std::string node = GetEnv("DORNODE");
        if (!node.empty()) Session.Node = static_cast<uint8_t>(TextToInt(Trim(node)));
        if (Session.Node < 1 || Session.Node > 9) Session.Node = 1;
    } else {
        path = DropDir() + "DorInfo1.Def";
    }

    DosFile file;
    if (file.Open(path, Access::Read, Sharing::DenyWrite) == 0) {
        std::vector<std::string> lines = ReadDropFileLines(file, DorInfoLines);
        Check(file.Close());
        std::string port = Line(lines, 4);
        // "COM2": the fourth character is the port digit; without one, no port.
        Session.ComPort = port.size() < 4 ? 0 : static_cast<uint8_t>(port[3] - '0');
        if (!Session.ConfigLoaded) {
            Session.ConfigRa.SystemName = Line(lines, 1);
            Session.ConfigRa.SysopName = Trim(Line(lines, 2) + " " + Line(lines, 3, 50));
        }
        if (!Session.ExitInfoRead) TakeCallerFromDorInfo(lines);
    } else if (!Session.ExitInfoRead) {
        DoorWriteLine("\xFE Error opening DORINFO?.DEF!");
        DoorWriteLine("\xFE KIVA requires either EXITINFO.BBS (RA) or DORINFO?.DEF!");
        DoorWrite("\a\a\a");
        Halt(0);
    }
    TakeNodeFromUserOn();
}

void WriteExitInfo() {
    if (Session.ExitInfo.UserName.Empty() || !Session.ExitInfoRead) return;
    std::string path = DropDir() + "ExitInfo.BBS";
    DosFile file;
    // The BBS's file is updated in place, never created or truncated.
    if (file.Open(path, Access::ReadWrite, Sharing::Exclusive) != 0) {
        DoorWrite("Error while opening: ");
        DoorWriteLine(path + " (Write)");
        DoorWriteLine("Please check this out and run again.");
        DoorWrite("\a\a\a");
        Halt(0);
    }
    Session.ExitInfo.TimeOfCreation = TimeText(false, false);
    // The record goes out in one write. Should the disk fail half way, the
    // bytes it replaced are put back, so that the BBS finds its drop file as
    // it was rather than torn between two callers' states.
    uint64_t size = 0;
    uint8_t before[sizeof(ExitInfoImage)];
    size_t had = 0;
    Check(file.Size(size));
    Check(file.Read(before, sizeof before, had));
    Check(file.Seek(0));
    if (int err = file.Write(&Session.ExitInfo, sizeof Session.ExitInfo)) {
        if (file.Seek(0) == 0 && file.Write(before, had) == 0) file.Truncate(size);
        RunTimeFailure(err);
    }
    // On disk before the BBS takes over, so that a crash right after the door
    // cannot lose the caller's minutes.
    Check(file.Flush());
    Check(file.Close());
}

}  // namespace door
