// The one place that tells which kind of host started the door and which
// reader takes its caller: a table, one row a host, tried in order. Only
// this file looks at the variables that name drop files. A new drop file is
// a reader in door/bbsfiles/ and one row here.
#include "door/session/drop_file_choice.h"

#include <string>

#include "door/bbsfiles/drop_files.h"
#include "door/core/hooks.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/platform/dos_files.h"
#include "door/platform/environment.h"
#include "door/session/start_up.h"

namespace door {

namespace {

struct HostKind {
    bool (*StartedTheDoor)();
    // The host keeps CONFIG.RA and the files beside it.
    bool RaHost;
    DropFileProc Read;
    // DORNODE gives the line number.
    bool LineFromDorNode = false;
};

// A host that names a DORINFO file keeps no EXITINFO.BBS; the DORINFO file
// then gives the caller, else it only adds the port and the system's names.
void ReadRaDropFiles() {
    std::string named = GetEnv("DORINFO");
    if (named.empty()) ReadExitInfo();
    ReadDorInfo(named, GetEnv("DORNODE"));
}

// Each row: what marks the host, whether it keeps CONFIG.RA, its reader.
// A DOOR32.SYS host (DOOR32 names the file) hands over its caller in that
// file alone, even where CONFIG.RA lies about; then an RA host (CONFIG.RA);
// then a DORINFO host (DORNODE).
const HostKind Hosts[] = {
    {[] { return !GetEnv("DOOR32").empty(); }, false, [] { ReadDoor32(GetEnv("DOOR32")); }},
    {[] { return FileExistsOnEnvPath("Config.RA", "RA"); }, true, ReadRaDropFiles},
    {[] { return !GetEnv("DORNODE").empty(); }, false, ReadRaDropFiles, true},
};

// The line number is one byte in the BBS's files (the log's line tag,
// USERDOES.n, USERON.BBS): a DORNODE past 255 would take another line's
// files. It ends the door before anything of the caller's is read or written.
void RefuseLineBeyondByte() {
    std::string value = Trim(GetEnv("DORNODE"));
    std::string_view digits = value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    bool number = !digits.empty() && digits.find_first_not_of("0123456789") == digits.npos;
    // Anything else is no line number: it stands for line 1.
    if (!number || (digits.size() <= 3 && TextToInt(digits) <= 255)) return;
    ShowLine("\xFE DORNODE=" + value +
             " names a line the BBS's files cannot hold (1 to 255). Halting!");
    ShowText("\a\a\a");
    Halt(0);
}

// For the sysop: where CONFIG.RA was looked for, and that no variable names
// another kind of host.
std::string NoHostNote() {
    std::string note = "No BBS found: CONFIG.RA looked for as " + DosFullPath("Config.RA");
    std::string ra = GetEnv("RA");
    if (ra.empty()) {
        note += " (RA is not set)";
    } else {
        note += " and as " + DosFullPath(DirPath(ra) + "Config.RA") + " (RA=" + ra;
        note += DosEntryExists(DirPath(ra)) ? ")" : ", a directory that does not exist)";
    }
    return note + "; DOOR32 and DORNODE are not set";
}

}  // namespace

bool FileExistsOnEnvPath(std::string_view name, std::string_view variable) {
    if (DosEntryExists(name)) return true;
    return DosEntryExists(DirPath(GetEnv(variable)) + std::string(name));
}

void DetectHost() {
    for (const HostKind& host : Hosts) {
        if (!host.StartedTheDoor()) continue;
        if (host.LineFromDorNode) RefuseLineBeyondByte();
        Session.NoRaHost = !host.RaHost;
        Session.DropFileReader = host.Read;
        return;
    }
    ShowLine("\xFE NO BBS SYSTEM DETECTED. Halting!");
    ShowSysopNote(NoHostNote());
    ShowText("\a\a\a");
    Halt(0);
}

void ReadDropFiles() {
    if (Session.DropFileReader) Session.DropFileReader();
}

}  // namespace door
