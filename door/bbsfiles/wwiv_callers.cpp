// WWIV's laston.txt: its last eight callers, oldest first, one text line
// each after the colour code |#1 (old lines end LF, the newest CR LF),
// emptied and written anew at every log-on without a lock. Two layouts:
//   default      %-6ld %-25.25s %-10.10s %-5.5s %-5.5s %-20.20s %2d
//                number, "Name #usernum", language, HH:MM, MM/DD, speed, calls today
//   SHOW_CITY_ST %-6ld %-25.25s %-5.5s %-5.5s %-15.15s %-2.2s %-3.3s %-8.8s %2d
//                number, name, HH:MM, MM/DD, city, state, country, speed, calls today
// told apart by where the time's colon stands. No log-off time, no node, no
// first call.
#include <string>

#include "door/bbsfiles/host_callers.h"
#include "door/bbsfiles/steady_read.h"
#include "door/core/text_helpers.h"

namespace door {

namespace {

// Eight lines of under a hundred bytes; a file grown far past that is read
// from its end.
constexpr size_t TailBytes = 256 * 1024;

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// WWIV's colour codes: |#n, |nn (two digits), and Ctrl-C followed by a digit.
std::string WithoutColourCodes(std::string_view line) {
    std::string plain;
    for (size_t i = 0; i < line.size(); ++i) {
        bool twoFollow = i + 2 < line.size();
        if (line[i] == '|' && twoFollow && (line[i + 1] == '#' || Digit(line[i + 1])) &&
            Digit(line[i + 2])) {
            i += 2;
            continue;
        }
        if (line[i] == '\x03' && i + 1 < line.size() && Digit(line[i + 1])) {
            ++i;
            continue;
        }
        plain += line[i];
    }
    return plain;
}

// A field as printf padded it (colour codes in a name count in its width),
// its colour codes then taken out.
std::string Field(std::string_view line, size_t at, size_t width) {
    if (at >= line.size()) return {};
    return Trim(WithoutColourCodes(line.substr(at, width)));
}

// The line without the colour code it begins with.
std::string_view WithoutLeadingCode(std::string_view line) {
    if (line.size() >= 3 && line[0] == '|' && (line[1] == '#' || Digit(line[1])) && Digit(line[2]))
        line.remove_prefix(3);
    return line;
}

bool IsClock(std::string_view line, size_t at) {
    return line.size() >= at + 5 && Digit(line[at]) && Digit(line[at + 1]) && line[at + 2] == ':' &&
           Digit(line[at + 3]) && Digit(line[at + 4]);
}

// "Name #12": the name without its user number.
std::string WithoutUserNumber(std::string name) {
    size_t hash = name.rfind(" #");
    if (hash != std::string::npos && hash + 2 < name.size() &&
        name.find_first_not_of("0123456789", hash + 2) == std::string::npos)
        name.erase(hash);
    return Trim(name);
}

}  // namespace

HostCallers WwivCallersFromText(std::string_view lastOn) {
    HostCallers read;
    int unknown = 0;
    for (size_t at = 0; at < lastOn.size();) {
        size_t end = lastOn.find('\n', at);
        if (end == lastOn.npos) end = lastOn.size();
        std::string_view raw = lastOn.substr(at, end - at);
        at = end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        if (Trim(raw).empty()) continue;
        std::string line(WithoutLeadingCode(raw));
        HostCaller caller;
        if (IsClock(line, 44)) {
            caller.Name = WithoutUserNumber(Field(line, 7, 25));
            caller.LogOn = line.substr(44, 5);
            caller.Speed = Field(line, 56, 20);
        } else if (IsClock(line, 33)) {
            caller.Name = WithoutUserNumber(Field(line, 7, 25));
            caller.LogOn = line.substr(33, 5);
            std::string city = Field(line, 45, 15), state = Field(line, 61, 2);
            caller.Location = city.empty() || state.empty() ? city + state : city + ", " + state;
            caller.Speed = Field(line, 68, 8);
        } else {
            ++unknown;
            continue;
        }
        if (caller.LogOn > "23:59" || caller.LogOn.substr(3) > "59") caller.LogOn.clear();
        read.Callers.push_back(caller);
    }
    if (unknown > 0) AddRemark(read, std::to_string(unknown) + " lines in neither of its layouts");
    KeepNewest(read.Callers);
    return read;
}

HostCallers ReadWwivCallers(std::string_view gfilesDir) {
    std::string path = HostFilePath(gfilesDir, "laston.txt");
    return CallersOfRead(path, ReadSteadily(path, 0, TailBytes), WwivCallersFromText);
}

}  // namespace door
