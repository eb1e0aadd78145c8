// The BBS's own record of its callers, as each host keeps it: Synchronet's
// logon.jsonl (with the log-off times of its .lol files), ENiGMA½'s and
// Talisman's SQLite databases, WWIV's laston.txt, Magicka's last10v2.dat
// (or the older last10.dat), Mystic's callers.dat (the layout of its public
// 1.10 source) and Maximus NG's callers.bbs. For a door's own last-callers
// or who-was-on list. The record is only read: files read-only, databases
// opened read-only and never created, a file the host is rewriting read
// again until it holds still (for at most a fifth of a second), and never a
// torn record. Nothing here waits for the caller, nor ends the door.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiva {

enum class HostRecord { Synchronet, Enigma, Wwiv, Magicka, Talisman, Mystic, Maximus };

// One caller. Text is code page 437 (a host that keeps UTF-8 has it turned
// into code page 437, "?" for what it lacks); a field the host does not
// keep is empty (0 for Line, false for FirstCall).
struct HostCaller {
    std::string Name;
    std::string Location;
    std::string LogOn;   // HH:MM, the host's local time
    std::string LogOff;  // HH:MM
    std::string Speed;   // the speed, or the connection (TELNET, SSH, ...)
    bool FirstCall = false;
    bool StillOn = false;  // the host has the call as not yet ended
    int Line = 0;          // the node
};

struct HostCallers {
    std::vector<HostCaller> Callers;  // the newest eight, oldest first
    std::string File;                 // the record's file, as a full path
    // Why the record could not be read ("" when it was): missing,
    // unreadable, locked past the wait, not the host's layout. No callers then.
    std::string Failure;
    // What a read passed over (torn or bad records, absurd times), for the
    // sysop; "" when nothing was.
    std::string Remark;
};

// Reads the host's record in dir, the directory that holds its file
// (Synchronet's data directory, ENiGMA½'s db, WWIV's gfiles, Magicka's BBS
// path, Talisman's data directory, Mystic's data path, the directory of
// Maximus's callers.bbs). Needs no Start.
HostCallers ReadHostCallers(HostRecord record, std::string_view dir);

// True when the sysop chose the host's own record with KivaHistory=KIND or
// KIND:DIR. Known after Start.
bool HostRecordChosen();

// The KivaHistory setting as the sysop gave it, for a message.
std::string HostRecordSetting();

// Reads the record KivaHistory chose. A directory KivaHistory=KIND could
// not find is a Failure that says why.
HostCallers ReadChosenHostCallers();

}  // namespace kiva
