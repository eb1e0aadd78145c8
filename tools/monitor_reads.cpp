// What the monitor program reads (see monitor_reads.h).
#include "tools/monitor_reads.h"

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "door/core/session_record.h"
#include "door/line/terminal_view.h"

namespace monitor_reads {

namespace {

namespace monitor = door::monitor;

constexpr int MostLine = 255;

// The line a socket's name stands for: "node" and its decimal number, as
// SocketName writes it (no sign, no leading zero), ".sock"; -1 for any
// other name.
int LineOf(std::string_view name) {
    constexpr std::string_view prefix = "node", suffix = ".sock";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return -1;
    // The prefix and suffix cannot overlap in a name that passed both tests, so the length does
    // not go below zero; "node.sock" leaves no digits and is refused next.
    std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != digits.npos)
        return -1;
    int line = 0;
    for (char c : digits) line = line * 10 + (c - '0');
    // Building the name again refuses other spellings: "node007.sock" gives 7, but SocketName(7)
    // is not that name.
    return line >= 1 && line <= MostLine && monitor::SocketName(line) == name ? line : -1;
}

// The payload is the cursor's column, its row, then the screen memory. The caller must have
// checked its size, as the copy length comes from it.
void ShowFrame(const std::string& payload) {
    door::Session.CursorX = static_cast<uint8_t>(std::clamp<int>(uint8_t(payload[0]), 1, 80));
    door::Session.CursorY = static_cast<uint8_t>(std::clamp<int>(uint8_t(payload[1]), 1, 25));
    std::memcpy(door::Session.Screen, payload.data() + 2, payload.size() - 2);
}

}  // namespace

// Goes by names alone; whether a door answers there shows only on connecting. Sorted because
// readdir promises no order.
std::vector<int> LinesIn(const std::string& dir) {
    std::vector<int> lines;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return lines;
    while (dirent* entry = readdir(d))
        if (int line = LineOf(entry->d_name); line >= 0) lines.push_back(line);
    closedir(d);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// With several frames waiting, each overwrites the one before, so Watch draws only the newest.
bool TakeDoorMessages(monitor::MessageReader& reader) {
    uint8_t type = 0;
    std::string payload;
    bool drawn = false;
    while (reader.Next(type, payload)) {
        if (type == monitor::Screen && payload.size() == monitor::ScreenPayloadBytes) {
            ShowFrame(payload);
            drawn = true;
        } else if (type == monitor::Bell) {
            door::TermViewBell();
        }
    }
    return drawn;
}

}  // namespace monitor_reads
