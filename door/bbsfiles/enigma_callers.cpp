// ENiGMA½'s log-ons, in its database directory: system.sqlite3 keeps a row
// in system_event_log for each (log_name 'user_login_history', log_value
// {"userId":N,"sessionId":"..."}, older rows the user id alone; timestamp
// local ISO text with its offset), user_event_log a 'logoff' row with the
// minutes of the session; user.sqlite3 has the names (user) and locations
// (user_property). Like its own list, this reads the newest 200 log-ons and
// shows a run of the sysop's (user 1) back-to-back log-ons once. No
// connection type, no node, no first call; its text is UTF-8.
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "door/bbsfiles/host_callers.h"
#include "door/bbsfiles/host_database.h"
#include "door/core/text_helpers.h"

namespace door {

namespace {

constexpr int NewestRows = 200;
constexpr int64_t SysopId = 1;

struct LogOnRow {
    int64_t UserId = 0;
    std::string SessionId;
    std::string Timestamp;
};

bool Digits(std::string_view text) {
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == text.npos;
}

// The user and session of a log_value: the JSON object, or the user id
// alone (its older rows). False for anything else.
bool ParseValue(const std::string& value, LogOnRow& row) {
    std::string plain = Trim(value);
    if (Digits(plain)) {
        row.UserId = TextToInt(plain.substr(0, 9));
        return true;
    }
    nlohmann::json parsed = nlohmann::json::parse(value, nullptr, false);
    if (!parsed.is_object()) return false;
    auto user = parsed.find("userId");
    if (user == parsed.end()) return false;
    if (user->is_number_integer())
        row.UserId = user->get<int64_t>();
    else if (user->is_string() && Digits(user->get_ref<const std::string&>()))
        row.UserId = TextToInt(user->get_ref<const std::string&>().substr(0, 9));
    else
        return false;
    auto session = parsed.find("sessionId");
    if (session != parsed.end() && session->is_string())
        row.SessionId = session->get<std::string>();
    return true;
}

// "2024-03-05T14:07:09.123-07:00": the clock as written (the BBS's local
// time), in minutes of the day, or -1.
int MinuteOfDay(std::string_view stamp) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    std::string text(stamp.substr(0, 16));
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%*1[T ]%2d:%2d", &year, &month, &day, &hour,
                    &minute) != 5)
        return -1;
    if (year < 1980 || year >= 2100 || month < 1 || month > 12 || day < 1 || day > 31 ||
        hour > 23 || minute > 59)
        return -1;
    return hour * 60 + minute;
}

std::string Clock(int minuteOfDay) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", minuteOfDay / 60 % 24, minuteOfDay % 60);
    return text;
}

// The newest log-ons, newest first, the sysop's back-to-back ones once.
std::string ReadLogOns(HostDatabase& system, std::vector<LogOnRow>& rows, int& unreadable) {
    return system.Query(
        "SELECT timestamp, log_value FROM system_event_log WHERE log_name = 'user_login_history' "
        "ORDER BY id DESC LIMIT ?",
        {{NewestRows, {}, false}}, [&](sqlite3_stmt* statement) {
            LogOnRow row;
            row.Timestamp = ColumnText(statement, 0);
            if (!ParseValue(ColumnText(statement, 1), row)) {
                ++unreadable;
                return;
            }
            if (row.UserId == SysopId && !rows.empty() && rows.back().UserId == SysopId) return;
            rows.push_back(row);
        });
}

}  // namespace

HostCallers ReadEnigmaCallers(std::string_view dbDir) {
    HostCallers read;
    read.Utf8 = true;
    read.File = HostFilePath(dbDir, "system.sqlite3");
    HostDatabase system;
    if (std::string problem = system.Open(read.File); !problem.empty()) {
        read.Failure = problem;
        return read;
    }
    std::vector<LogOnRow> rows;
    int unreadable = 0;
    if (std::string problem = ReadLogOns(system, rows, unreadable); !problem.empty()) {
        read.Failure = problem;
        return read;
    }
    if (rows.size() > HostCallersShown) rows.resize(HostCallersShown);

    std::string userPath = HostFilePath(dbDir, "user.sqlite3");
    HostDatabase users;
    std::string usersProblem = users.Open(userPath);
    int absurd = 0;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        HostCaller caller;
        int on = MinuteOfDay(row->Timestamp);
        if (on < 0)
            ++absurd;
        else
            caller.LogOn = Clock(on);
        std::vector<HostDatabase::Parameter> user = {{row->UserId, {}, false}};
        if (usersProblem.empty()) {
            usersProblem = users.Query("SELECT user_name FROM user WHERE id = ?", user,
                                       [&](sqlite3_stmt* s) { caller.Name = ColumnText(s, 0); });
        }
        if (usersProblem.empty()) {
            usersProblem = users.Query(
                "SELECT prop_value FROM user_property WHERE user_id = ? AND prop_name = 'location'",
                user, [&](sqlite3_stmt* s) { caller.Location = ColumnText(s, 0); });
        }
        if (!row->SessionId.empty() && on >= 0) {
            // Without a log-off row (or its table) the log-off stays empty.
            system.Query(
                "SELECT log_value FROM user_event_log WHERE log_name = 'logoff' AND user_id = ? "
                "AND session_id = ? LIMIT 1",
                {{row->UserId, {}, false}, {0, row->SessionId, true}}, [&](sqlite3_stmt* s) {
                    std::string minutes = Trim(ColumnText(s, 0));
                    if (Digits(minutes) && minutes.size() <= 6)
                        caller.LogOff = Clock(on + TextToInt(minutes) % 1440);
                });
        }
        read.Callers.push_back(caller);
    }
    if (!usersProblem.empty())
        AddRemark(read, userPath + ": " + usersProblem + "; names and places left out");
    if (unreadable > 0) AddRemark(read, std::to_string(unreadable) + " log-on rows naming no user");
    if (absurd > 0)
        AddRemark(read, std::to_string(absurd) + " log-ons with a time before 1980 or after 2100");
    return read;
}

}  // namespace door
