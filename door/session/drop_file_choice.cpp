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

namespace door {

namespace {

struct HostKind {
    bool (*StartedTheDoor)();
    // The host keeps CONFIG.RA and the files beside it.
    bool RaHost;
    DropFileProc Read;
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
    {[] { return !GetEnv("DORNODE").empty(); }, false, ReadRaDropFiles},
};

}  // namespace

bool FileExistsOnEnvPath(std::string_view name, std::string_view variable) {
    if (DosEntryExists(name)) return true;
    return DosEntryExists(DirPath(GetEnv(variable)) + std::string(name));
}

void DetectHost() {
    for (const HostKind& host : Hosts) {
        if (!host.StartedTheDoor()) continue;
        Session.NoRaHost = !host.RaHost;
        Session.DropFileReader = host.Read;
        return;
    }
    ShowLine("\xFE NO BBS SYSTEM DETECTED. Halting!");
    ShowText("\a\a\a");
    Halt(0);
}

void ReadDropFiles() {
    if (Session.DropFileReader) Session.DropFileReader();
}

void NoteHostDescriptors() {
    bool byDescriptor = GetEnv("KivaLine").find("fd:") != std::string::npos;
    if (GetEnv("DOOR32").empty() && !byDescriptor)
        ForgetStartDescriptors();
    else
        NoteStartDescriptors();
}

}  // namespace door
