// Talisman's call log, in its data directory: call_log.sqlite3's calllog
// has a row for each call (username, node, timeon and timeoff in Unix
// seconds), timeoff 0 while the call is on; users.sqlite3 has the
// locations (users, and details with attrib 'location'). Like its own list,
// the newest calls by id. No speed, no first call.
#include <string>
#include <vector>

#include "door/bbsfiles/host_callers.h"
#include "door/bbsfiles/host_database.h"

namespace door {

HostCallers ReadTalismanCallers(std::string_view dataDir) {
    HostCallers read;
    read.Utf8 = true;
    read.File = HostFilePath(dataDir, "call_log.sqlite3");
    HostDatabase calls;
    if (std::string problem = calls.Open(read.File); !problem.empty()) {
        read.Failure = problem;
        return read;
    }
    int absurd = 0;
    std::string problem =
        calls.Query("SELECT username, node, timeon, timeoff FROM calllog ORDER BY id DESC LIMIT ?",
                    {{static_cast<int64_t>(HostCallersShown), {}, false}}, [&](sqlite3_stmt* s) {
                        HostCaller caller;
                        caller.Name = ColumnText(s, 0);
                        int64_t node = ColumnNumber(s, 1);
                        caller.Line = node > 0 && node < 65536 ? static_cast<int>(node) : 0;
                        caller.LogOn = LocalClockText(ColumnNumber(s, 2));
                        int64_t off = ColumnNumber(s, 3);
                        caller.StillOn = off == 0;
                        if (!caller.StillOn) caller.LogOff = LocalClockText(off);
                        if (caller.LogOn.empty() || (!caller.StillOn && caller.LogOff.empty()))
                            ++absurd;
                        read.Callers.insert(read.Callers.begin(), caller);
                    });
    if (!problem.empty()) {
        read.Callers.clear();
        read.Failure = problem;
        return read;
    }
    std::string userPath = HostFilePath(dataDir, "users.sqlite3");
    HostDatabase users;
    std::string usersProblem = users.Open(userPath);
    for (HostCaller& caller : read.Callers) {
        if (!usersProblem.empty()) break;
        usersProblem = users.Query(
            "SELECT details.value FROM users JOIN details ON details.uid = users.id "
            "WHERE users.username = ? AND details.attrib = 'location' LIMIT 1",
            {{0, caller.Name, true}}, [&](sqlite3_stmt* s) { caller.Location = ColumnText(s, 0); });
    }
    if (!usersProblem.empty())
        AddRemark(read, userPath + ": " + usersProblem + "; places left out");
    if (absurd > 0)
        AddRemark(read, std::to_string(absurd) + " calls with a time before 1980 or after 2100");
    return read;
}

}  // namespace door
