// Synchronet's logon.jsonl in its data directory: one JSON object a line
// for each log-on, appended (today's file; the days before rotated to
// logon.0.jsonl ... logon.9.jsonl). Each holds time (Unix seconds),
// protocol, node ("Web" for a web log-on) and user (alias, location). When
// today holds fewer callers than the table, the rotated files are read too,
// as Synchronet's own list does. Log-off times come from logs/MMDDYY.lol
// (named by the log-on date), a line at each log-off (none for sysops):
//   %-25.25s %-2u %-8.8s HH:MM HH:MM ...   alias, node, connection, on, off
// matched by alias, node and log-on time. No first call.
//
// Synchronet's strings are bytes (code page 437): every byte of a line is
// taken as one character, so a high byte in a name comes out as it went in.
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "door/bbsfiles/host_callers.h"
#include "door/bbsfiles/steady_read.h"
#include "door/core/text_helpers.h"
#include "door/platform/dos_errors.h"

namespace door {

namespace {

using nlohmann::json;

// Today's log-ons on a busy BBS; older ones than this tail holds are never
// among the newest eight.
constexpr size_t TailBytes = 1024 * 1024;
constexpr int RotatedFiles = 10;

struct LogOn {
    HostCaller Caller;
    int64_t Time = 0;
    std::string Alias;  // as the .lol writes it, for the match
};

// Each byte as the code point of the same number, for the JSON parser.
std::string BytesAsUtf8(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        auto b = static_cast<uint8_t>(c);
        if (b < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | b >> 6);
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

// And back: code points up to 255 are the bytes; any other is "?".
std::string Utf8AsBytes(std::string_view text) {
    std::string bytes;
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<uint8_t>(text[i]);
        size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (length == 2 && i + 1 < text.size()) {
            bytes +=
                static_cast<char>((b & 0x1F) << 6 | (static_cast<uint8_t>(text[i + 1]) & 0x3F));
        } else {
            bytes += length == 1 ? text[i] : '?';
        }
        i += length;
    }
    return bytes;
}

std::string StringAt(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return {};
    return Utf8AsBytes(found->get_ref<const std::string&>());
}

// One line as a log-on; false for a line that is none.
bool ParseLogOn(std::string_view line, LogOn& logOn) {
    json entry = json::parse(BytesAsUtf8(line), nullptr, false);
    if (!entry.is_object()) return false;
    auto time = entry.find("time");
    if (time == entry.end() || !time->is_number()) return false;
    double seconds = time->get<double>();
    if (!(seconds > -1e15 && seconds < 1e15)) return false;
    logOn.Time = static_cast<int64_t>(seconds);
    HostCaller& caller = logOn.Caller;
    caller.LogOn = LocalClockText(logOn.Time);
    caller.Speed = StringAt(entry, "protocol");
    auto user = entry.find("user");
    if (user != entry.end() && user->is_object()) {
        logOn.Alias = StringAt(*user, "alias");
        caller.Name = logOn.Alias;
        caller.Location = StringAt(*user, "location");
    }
    auto node = entry.find("node");
    if (node != entry.end() && node->is_number_unsigned() && node->get<uint64_t>() < 65536)
        caller.Line = static_cast<int>(node->get<uint64_t>());
    else if (caller.Speed.empty() && node != entry.end() && node->is_string())
        caller.Speed = StringAt(entry, "node");  // "Web"
    return true;
}

struct ParsedLines {
    std::vector<LogOn> LogOns;
    int Others = 0;
};

ParsedLines ParseLines(std::string_view lines) {
    ParsedLines parsed;
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('\n', at);
        if (end == lines.npos) end = lines.size();
        std::string_view line = lines.substr(at, end - at);
        at = end + 1;
        if (Trim(line).empty()) continue;
        LogOn logOn;
        if (ParseLogOn(line, logOn))
            parsed.LogOns.push_back(logOn);
        else
            ++parsed.Others;
    }
    return parsed;
}

// The log-off times of one day: alias, node and log-on time to log-off.
using LogOffs = std::multimap<std::string, std::string>;

std::string LogOffKey(std::string_view alias, int node, std::string_view on) {
    return UpCaseText(Trim(alias)) + '\n' + std::to_string(node) + '\n' + std::string(on);
}

LogOffs ReadLogOffs(const std::string& path) {
    LogOffs offs;
    SteadyRead steady = ReadWholeRecords(path, 0, TailBytes);
    std::string_view text = steady.Bytes;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == text.npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() < 26) continue;
        char connection[16], on[8], off[8];
        unsigned node = 0;
        std::string rest(line.substr(26));
        if (std::sscanf(rest.c_str(), "%u %15s %7s %7s", &node, connection, on, off) != 4) continue;
        offs.emplace(LogOffKey(line.substr(0, 25), static_cast<int>(node), on), off);
    }
    return offs;
}

// The .lol file of a log-on's date: logs/MMDDYY.lol.
std::string LogOffFileName(int64_t seconds) {
    time_t at = static_cast<time_t>(seconds);
    struct tm local {};
    if (localtime_r(&at, &local) == nullptr) return {};
    char name[32];
    std::snprintf(name, sizeof name, "logs/%02d%02d%02d.lol", local.tm_mon + 1, local.tm_mday,
                  local.tm_year % 100);
    return name;
}

void JoinLogOffs(std::string_view dataDir, std::vector<LogOn>& logOns) {
    std::map<std::string, LogOffs> days;
    for (LogOn& logOn : logOns) {
        if (logOn.Caller.Line == 0 || logOn.Caller.LogOn.empty()) continue;
        std::string name = LogOffFileName(logOn.Time);
        if (name.empty()) continue;
        auto day = days.find(name);
        if (day == days.end())
            day = days.emplace(name, ReadLogOffs(HostFilePath(dataDir, name))).first;
        auto found =
            day->second.find(LogOffKey(logOn.Alias, logOn.Caller.Line, logOn.Caller.LogOn));
        if (found == day->second.end()) continue;
        logOn.Caller.LogOff = found->second.substr(0, 5);
        day->second.erase(found);  // two calls in one minute take one line each
    }
}

void RemarkOthers(HostCallers& read, int others, int absurd) {
    if (others > 0) AddRemark(read, std::to_string(others) + " lines that are no log-on");
    if (absurd > 0)
        AddRemark(read, std::to_string(absurd) + " log-ons with a time before 1980 or after 2100");
}

int Absurd(const std::vector<LogOn>& logOns) {
    int absurd = 0;
    for (const LogOn& logOn : logOns) absurd += logOn.Caller.LogOn.empty();
    return absurd;
}

}  // namespace

HostCallers SynchronetCallersFromLines(std::string_view jsonLines) {
    HostCallers read;
    ParsedLines parsed = ParseLines(jsonLines);
    for (const LogOn& logOn : parsed.LogOns) read.Callers.push_back(logOn.Caller);
    RemarkOthers(read, parsed.Others, Absurd(parsed.LogOns));
    KeepNewest(read.Callers);
    return read;
}

HostCallers ReadSynchronetCallers(std::string_view dataDir) {
    HostCallers read;
    read.File = HostFilePath(dataDir, "logon.jsonl");
    std::vector<LogOn> logOns;
    int others = 0;
    bool anyFile = false;
    for (int day = -1; day < RotatedFiles && logOns.size() < HostCallersShown; ++day) {
        std::string name = day < 0 ? "logon.jsonl" : "logon." + std::to_string(day) + ".jsonl";
        SteadyRead steady = ReadWholeRecords(HostFilePath(dataDir, name), 0, TailBytes);
        if (steady.Error == ErrFileNotFound)
            continue;  // no log-on that day, or a rotation under way
        if (steady.Error != 0) {
            read.Failure = name + ": " + OpenFailure(steady.Error);
            return read;
        }
        anyFile = true;
        if (day < 0) NoteSteadyRead(read, steady.Dropped, steady.Settled);
        ParsedLines parsed = ParseLines(steady.Bytes);
        others += parsed.Others;
        // A file rotated while this read went from one to the next is read
        // twice: only log-ons older than those taken already count.
        std::vector<LogOn> older;
        for (LogOn& logOn : parsed.LogOns)
            if (logOns.empty() || logOn.Time < logOns.front().Time) older.push_back(logOn);
        logOns.insert(logOns.begin(), older.begin(), older.end());
    }
    if (!anyFile) {
        read.Failure = OpenFailure(2) + " (nor logon.0.jsonl to logon.9.jsonl beside it)";
        return read;
    }
    if (logOns.size() > HostCallersShown)
        logOns.erase(logOns.begin(), logOns.end() - HostCallersShown);
    JoinLogOffs(dataDir, logOns);
    for (const LogOn& logOn : logOns) read.Callers.push_back(logOn.Caller);
    RemarkOthers(read, others, Absurd(logOns));
    return read;
}

}  // namespace door
