// The one place that tells which kind of host started the door and which
// reader takes its caller: a table, one row a host, tried in order. Only
// this file looks at the variables and the command line's -D that name drop
// files, and at the settings that follow from the host (KivaHistory and
// KivaLog). A new drop file is a reader in door/bbsfiles/ and one row here.
#include "door/session/drop_file_choice.h"

#include <optional>
#include <string>

#include "door/bbsfiles/config_files.h"
#include "door/bbsfiles/drop_files.h"
#include "door/bbsfiles/host_record_dir.h"
#include "door/core/hooks.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/output/door_output.h"
#include "door/platform/dos_files.h"
#include "door/platform/environment.h"
#include "door/session/start_up_state.h"

namespace door {

namespace {

struct HostKind {
    bool (*StartedTheDoor)();
    // The host keeps CONFIG.RA and the files beside it.
    bool RaHost = false;
    // The host keeps RA's history of callers, LASTCALL.BBS. For one that
    // keeps none (a DOOR.SYS or DOOR32.SYS host) the door keeps it, and
    // its own log, in the current directory.
    bool KeepsHistory = false;
    DropFileProc Read = nullptr;
    // DORNODE gives the line number.
    bool LineFromDorNode = false;
};

// The kind of the drop file the command line names, once DetectHost has
// looked at it.
DropFileKind namedKind = DropFileKind::Unknown;

std::string Named() {
    return StartUp.NamedDropFile.Str();
}

bool NamedIs(DropFileKind kind) {
    return !StartUp.NamedDropFile.Empty() && namedKind == kind;
}

// A host that names a DORINFO file keeps no EXITINFO.BBS; the DORINFO file
// then gives the caller, else it only adds the port and the system's names.
void ReadRaDropFiles() {
    std::string named = GetEnv("DORINFO");
    if (named.empty()) ReadExitInfo();
    ReadDorInfo(named, GetEnv("DORNODE"));
}

// Each row: what marks the host, whether it keeps CONFIG.RA and the
// history, its reader; what a row leaves out is false. A drop file the command line names (-D) comes
// first, whatever else lies about; then a DOOR32.SYS or DOOR.SYS host
// (DOOR32 or DOORSYS names the file), which hands over its caller in that
// file alone, even where CONFIG.RA lies about; then an RA host (CONFIG.RA);
// then a DORINFO host (DORNODE).
const HostKind Hosts[] = {
    {.StartedTheDoor = [] { return NamedIs(DropFileKind::Door32); },
     .Read = [] { ReadDoor32(Named()); }},
    {.StartedTheDoor = [] { return NamedIs(DropFileKind::DoorSys); },
     .Read = [] { ReadDoorSys(Named()); }},
    {.StartedTheDoor = [] { return NamedIs(DropFileKind::DorInfo); },
     .KeepsHistory = true,
     .Read = [] { ReadDorInfo(Named(), GetEnv("DORNODE")); },
     .LineFromDorNode = true},
    {.StartedTheDoor = [] { return !GetEnv("DOOR32").empty(); },
     .Read = [] { ReadDoor32(GetEnv("DOOR32")); }},
    {.StartedTheDoor = [] { return !GetEnv("DOORSYS").empty(); },
     .Read = [] { ReadDoorSys(GetEnv("DOORSYS")); }},
    {.StartedTheDoor = [] { return FileExistsOnEnvPath("Config.RA", "RA"); },
     .RaHost = true,
     .KeepsHistory = true,
     .Read = ReadRaDropFiles},
    {.StartedTheDoor = [] { return !GetEnv("DORNODE").empty(); },
     .KeepsHistory = true,
     .Read = ReadRaDropFiles,
     .LineFromDorNode = true},
};

// A drop file named on the command line that the door cannot take ends it
// before anything is read, as a missing host does.
void CheckNamedDropFile() {
    if (StartUp.NamedDropFile.Empty()) return;
    namedKind = DropFileKindOf(Named());
    if (namedKind == DropFileKind::Unreadable)
        ShowLine("\xFE Error opening " + Named() + "!");
    else if (namedKind == DropFileKind::Unknown)
        ShowLine("\xFE Not a DOOR32.SYS, DOOR.SYS or DORINFO file: " + Named() + "!");
    else
        return;
    ShowText("\a\a\a");
    Halt(0);
}

// KivaHistory=KIND or KIND:DIR: the host's own record of its callers
// (KIND synchronet, enigma, wwiv, magicka, talisman, mystic or maximus) is
// read from DIR, or from where the host tells a door; the door keeps none.
// The drop file the host named, as the host table tries them: -D's, else
// DOOR32's, else DOORSYS's; a host's record may lie beside it.
std::string DropFileNamed() {
    if (!StartUp.NamedDropFile.Empty()) return Named();
    std::string door32 = GetEnv("DOOR32");
    return door32.empty() ? GetEnv("DOORSYS") : door32;
}

// False when the setting names no kind.
bool TakeHostRecordSetting(std::string_view setting) {
    size_t colon = setting.find(':');
    std::optional<HostRecordKind> kind = HostRecordKindNamed(Trim(setting.substr(0, colon)));
    if (!kind) return false;
    Session.HostRecordKind = std::string(HostRecordKindWord(*kind));
    Session.HostRecordProblem.clear();
    if (colon != setting.npos)
        Session.HostRecordDir = Trim(setting.substr(colon + 1));
    else
        Session.HostRecordDir =
            FindHostRecordDir(*kind, DropFileNamed(), Session.HostRecordProblem);
    if (Session.HostRecordDir.empty() && Session.HostRecordProblem.empty())
        Session.HostRecordProblem = "the setting names no directory after its colon";
    return true;
}

// KivaHistory: "on" (or "alias", naming callers by their alias) has the door
// keep the history for any host, "off" for none, a host's kind has the
// host's own record read; unset, the door keeps it for a host that keeps
// none when the door asked to (KeepHistory).
void TakeHistorySetting(bool hostKeepsHistory) {
    std::string value = GetEnv("KivaHistory");
    Session.HostRecordKind.clear();
    Session.HostRecordDir.clear();
    if (TakeHostRecordSetting(value)) {
        Session.HistoryByAlias = false;
        Session.DoorKeepsHistory = false;
        return;
    }
    std::string setting = UpCaseText(Trim(value));
    Session.HistoryByAlias = setting == "ALIAS";
    bool on = setting == "ON" || Session.HistoryByAlias;
    bool off = setting == "OFF";
    if (!setting.empty() && !on && !off)
        ShowLine("\xFE KivaHistory=" + value +
                 " is not on, off, alias or a BBS's kind: taken as unset.");
    Session.DoorKeepsHistory = on || (!off && !hostKeepsHistory && Session.HistoryAsked);
}

// The door's own log on a host without CONFIG.RA: the file KivaLog names (a
// directory when it ends in a separator); unset, KIVA.LOG in the current
// directory (beside the history the door keeps) for a host that keeps no
// history, and for a DORINFO host ConfigRa's KIVA.LOG beside the program.
// A program directory the door's user may not write (the package's
// /usr/bin) has the DORINFO host's log in the current directory too.
std::string DoorLogPath(bool hostKeepsHistory) {
    std::string named = Trim(GetEnv("KivaLog"));
    if (!named.empty()) {
        bool directory = named.back() == '/' || named.back() == '\\';
        return directory ? named + "KIVA.LOG" : named;
    }
    if (hostKeepsHistory && DosDirectoryWritable(Session.ProgramDir.Str())) return {};
    return DosCurrentDirectory() + "/KIVA.LOG";
}

// The setting that named the drop file, for the sysop's notes: the rows
// above take -D first, then DOOR32, then DOORSYS.
std::string DropFileSetting() {
    if (!StartUp.NamedDropFile.Empty()) return "-D " + Named();
    for (const char* variable : {"DOOR32", "DOORSYS"})
        if (std::string value = GetEnv(variable); !value.empty())
            return std::string(variable) + "=" + value;
    return {};
}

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
    return note + "; no -D, and DOOR32, DOORSYS and DORNODE are not set";
}

}  // namespace

std::string ProgramDirectory() {
    std::string path = ProgramPath();
    size_t end = path.size();
    while (end > 0 && path[end - 1] != '\\' && path[end - 1] != '/') --end;
    return path.substr(0, end);
}

std::string ConfigRaNote() {
    std::string ra = GetEnv("RA");
    std::string note = "CONFIG.RA looked for as " + DosFullPath("Config.Ra");
    if (!ra.empty()) note += " and as " + DosFullPath(DirPath(ra) + "Config.RA") + " (RA=" + ra + ")";
    return note + ": it could not be read; the log is " + DosFullPath(Session.ConfigRa.LogFileName.Str());
}

bool FileExistsOnEnvPath(std::string_view name, std::string_view variable) {
    if (DosEntryExists(name)) return true;
    return DosEntryExists(DirPath(GetEnv(variable)) + std::string(name));
}

void NameDropFile(std::string_view path) {
    StartUp.NamedDropFile = path;
}

std::vector<char*> TakeDropFileArgument(int argc, char** argv) {
    std::vector<char*> rest(argv, argv + argc);
    if (argc > 1 && std::string_view(argv[1]) == "-D") {
        if (argc < 3) {
            DoorWriteLine("\xFE -D names no drop file");
            Halt(0);
        }
        NameDropFile(argv[2]);
        rest.erase(rest.begin() + 1, rest.begin() + 3);
    }
    rest.push_back(nullptr);
    return rest;
}

std::string KitArgumentsHelp() {
    return "  -D PATH  the drop file (DOOR32.SYS, DOOR.SYS or DORINFOn.DEF); without it the BBS\n"
           "           is found through DOOR32, DOORSYS, RA, DORINFO or DORNODE, the caller's\n"
           "           line through KivaLine\n";
}

bool FindLogBeforeStart() {
    if (StartUp.LogKnown) return true;
    if (Session.KitStarted) return false;
    namedKind = StartUp.NamedDropFile.Empty() ? DropFileKind::Unknown : DropFileKindOf(Named());
    // A drop file -D names that is no drop file at all: the log of a host
    // that keeps no history, where the sysop of a DOOR.SYS host looks.
    bool unknownNamed = !StartUp.NamedDropFile.Empty() && (namedKind == DropFileKind::Unknown ||
                                                           namedKind == DropFileKind::Unreadable);
    const HostKind* found = nullptr;
    for (const HostKind& host : Hosts)
        if (!found && !unknownNamed && host.StartedTheDoor()) found = &host;
    if (!found && !unknownNamed) return false;
    // Start-up sets every one of these afresh.
    Session.ProgramDir = ProgramDirectory();
    Session.TodaysHost = !found || (!found->RaHost && !found->KeepsHistory);
    if (found && found->RaHost)
        Session.DoorLogPath = ConfiguredLogFile();
    else if (std::string path = DoorLogPath(found && found->KeepsHistory); !path.empty())
        Session.DoorLogPath = path;
    else
        Session.DoorLogPath = Session.ProgramDir.Str() + "KIVA.LOG";
    StartUp.LogKnown = true;
    return true;
}

void DetectHost() {
    StartUp.LogKnown = false;
    CheckNamedDropFile();
    Session.DoorLogPath = "";
    Session.DropFileSetting = DropFileSetting();
    for (const HostKind& host : Hosts) {
        if (!host.StartedTheDoor()) continue;
        if (host.LineFromDorNode) RefuseLineBeyondByte();
        Session.NoRaHost = !host.RaHost;
        // A host without CONFIG.RA that keeps no history is a DOOR.SYS or
        // DOOR32.SYS one; a DORINFO host may keep RA's files beside it.
        Session.TodaysHost = !host.RaHost && !host.KeepsHistory;
        StartUp.DropFileReader = host.Read;
        TakeHistorySetting(host.KeepsHistory);
        if (!host.RaHost) Session.DoorLogPath = DoorLogPath(host.KeepsHistory);
        // A host without CONFIG.RA has its log now; an RA host once
        // CONFIG.RA is read.
        StartUp.LogKnown = !host.RaHost;
        return;
    }
    ShowLine("\xFE NO BBS SYSTEM DETECTED. Halting!");
    SysopNote(NoHostNote());
    ShowText("\a\a\a");
    Halt(0);
}

void ReadDropFiles() {
    // The caller came on now, unless the drop file tells when.
    Session.CallTimeOn = TimeText(false, false);
    if (!StartUp.DropFileReader) return;
    StartUp.DropFileReader();
    Session.CallerTaken = true;
}

}  // namespace door
