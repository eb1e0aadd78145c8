// The traces the door leaves in the BBS's own files: lines in the BBS's log,
// this line's activity text in USERDOES.n on a multi-line BBS, and the
// sysop's page status in PAGESTAT.RA. Start-up, the exit handler, the clock
// (carrier loss, inactivity), the hot keys, the status pages (paging, user
// flags), the control codes (user flags), the language texts (their
// warnings) and the monitor socket (its failures) call these.
#include "door/bbsfiles/log_records.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "door/bbsfiles/bbs_files_state.h"
#include "door/bbsfiles/date_format.h"
#include "door/core/hooks.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/platform/date_time.h"
#include "door/platform/dos_files.h"

namespace door {

namespace {

constexpr size_t UserDoesLength = 70;
constexpr size_t LogTextLength = 255;

std::string LogFilePath() {
    // A host without CONFIG.RA may have the door keep a log of its own.
    if (!Session.DoorLogPath.Empty()) return Session.DoorLogPath.Str();
    std::string path = Session.ConfigRa.LogFileName.Str();
    // A CONFIG.RA that names no log file: the door's own log beside the BBS.
    if (path.empty()) path = Session.RaPath.Str() + "KIVA.LOG";
    return path;
}

std::string UserDoesPath() {
    std::string dir = Session.ConfigRa.SemaphorePath.Empty()
                          ? Session.RaPath.Str()
                          : DirPath(Session.ConfigRa.SemaphorePath.Str());
    return dir + "UserDoes." + IntToText(Session.Node);
}

std::string PageStatusPath() {
    return Session.RaPath.Str() + "PageStat.RA";
}

// The value of a text that is entirely a decimal number (blanks around it
// allowed, a sign too); false for anything else.
bool WholeNumber(const std::string& text, int32_t& value) {
    std::string t = Trim(text);
    size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i == t.size()) return false;
    int64_t v = 0;
    for (size_t k = i; k < t.size(); ++k) {
        if (t[k] < '0' || t[k] > '9') return false;
        v = v * 10 + (t[k] - '0');
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (t[0] == '-') v = -v;
    if (v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// The text of a log line with every control byte (below 0x20, and DEL) in
// caret form, as `cat -v` shows it: ESC is "^[", CR "^M", DEL "^?". A name
// from a drop file or a door's text then can neither act on the terminal of
// a sysop who reads the log nor start a line of its own. At most 255
// characters, and a stand-in is never cut in two.
std::string VisibleLogText(std::string_view text) {
    std::string visible;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        bool control = byte < 0x20 || byte == 0x7F;
        if (visible.size() + (control ? 2 : 1) > LogTextLength) break;
        if (control) {
            visible += '^';
            visible += static_cast<char>(byte ^ 0x40);
        } else {
            visible += c;
        }
    }
    return visible;
}

// A log that cannot be written is named to the sysop once a session, on
// their side only (the note's own try at the log fails again in silence).
void TellLogLost(const std::string& path, int error) {
    if (BbsFiles.LogProblemShown) return;
    BbsFiles.LogProblemShown = true;
    std::string other = Session.NoRaHost ? "KivaLog name" : "CONFIG.RA name";
    SysopNote("The log " + DosFullPath(path) + " cannot be written: " + DosErrorText(error) +
              "; the door's user must be able to write it, or " + other + " one it may");
}

}  // namespace

void WriteLog(std::string_view text) {
    bool shortLines = Session.ConfigRa.ShortLogLines != 0;
    std::string line = "> ";
    // Day, "-" and as much of the month's name as fits in six characters.
    if (!shortLines) line += FormatDate(DateText(), 4).substr(0, 6) + " ";
    line += TimeText(true, false) + " ";
    line += shortLines ? " " : "RA" + PadLeftWith(IntToText(Session.Node), 2, '0') + " ";
    line += VisibleLogText(text);
    line += "\r\n";

    // The log never stops the door: every failure is let go. Other lines of
    // the BBS log at the same moment, so the file is opened for appending
    // (created if missing, never emptied) and the line goes in whole or not
    // at all, in one write; no lock, which a reader of the log could hold.
    std::string path = LogFilePath();
    DosFile log;
    int error = log.OpenLog(path);
    if (error == 0) error = log.AppendWhole(line.data(), line.size());
    log.Close();
    if (error != 0) TellLogLost(path, error);
}

void WriteUserDoes(std::string_view text) {
    if (Session.ConfigRa.MultiNode == 0) return;
    std::string line(text.substr(0, UserDoesLength));
    line += "\r\n";
    DosFile file;
    if (file.Create(UserDoesPath(), Sharing::Compatibility) != 0) return;
    file.Write(line.data(), line.size());
    file.Close();
}

void RemoveUserDoes() {
    DosDeleteFile(UserDoesPath());
}

uint8_t ReadPageStatus() {
    DosFile file;
    if (file.Open(PageStatusPath(), Access::Read, Sharing::DenyWrite) != 0) return 1;
    char buffer[256];
    size_t got = 0;
    if (int err = file.Read(buffer, sizeof buffer, got)) RunTimeFailure(err, file.FullPath());
    if (int err = file.Close()) RunTimeFailure(err, file.FullPath());

    // The first line, up to 255 characters; Ctrl-Z ends a DOS text file.
    std::string line;
    for (size_t i = 0; i < got && line.size() < 255; ++i) {
        char c = buffer[i];
        if (c == '\r' || c == '\n' || c == '\x1A') break;
        line += c;
    }
    int32_t value = 0;
    if (!WholeNumber(line, value)) return 1;
    return static_cast<uint8_t>(value);
}

void WritePageStatus(uint8_t status) {
    std::string line = IntToText(status) + "\r\n";
    DosFile file;
    if (int err = file.Create(PageStatusPath(), Sharing::Compatibility))
        RunTimeFailure(err, file.FullPath());
    if (int err = file.Write(line.data(), line.size())) RunTimeFailure(err, file.FullPath());
    if (int err = file.Close()) RunTimeFailure(err, file.FullPath());
}

bool SysopPageable() {
    int day = GetLocalDateTime().Weekday % 7;
    uint8_t status = ReadPageStatus();
    if (status == 2) return false;
    if (status == 3) return true;
    // Status 1, and any other value the BBS may have written: the paging hours.
    // HH:MM texts compare like the times they stand for.
    std::string start = Session.ConfigRa.PageStart[day].Str();
    std::string end = Session.ConfigRa.PageEnd[day].Str();
    std::string now = TimeText(false, false);
    if (start < end) return now > start && now < end;
    // Hours over midnight, or start equal to end.
    return now > start || now < end;
}

std::string FlagsText(uint8_t flags) {
    std::string text;
    for (; flags != 0; flags >>= 1) text += (flags & 1) ? 'X' : '-';
    return PadRightWith(text, 8, '-');
}

}  // namespace door
