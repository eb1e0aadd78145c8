// The slots through which a floor reaches the floor above it, where the door's
// work runs both ways: the BBS-file readers show their messages and the line
// writes its log lines without knowing the screens or the log, and the key
// reads run the key poll without knowing the clock and hot keys it serves;
// the status line lists the hot keys the floors above it run.
// Start-up fills every slot (InstallDoorHooks); an empty slot is not called.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace door {

// One of the door's own hot keys: its scan code, what it runs, whether it
// ends the session (then it acts even while the door waits for room on the
// caller's line), and its label on the status line's help page, on the
// page's first or second row.
struct HotKey {
    uint8_t Scan;
    void (*Run)();
    bool EndsSession = false;
    const char* Label;
    int HelpRow = 1;
};

struct DoorHooks {
    // Text for both screens, as one write call of the door's output (the
    // local console only before the caller's line is open).
    void (*Show)(std::string_view text) = nullptr;
    // A moment for the sysop to read what was just shown, when someone
    // watches the local screen.
    void (*PauseToRead)() = nullptr;
    // A line for the BBS's log.
    void (*Log)(std::string_view line) = nullptr;
    // A line for the sysop's side only, under a message that both screens
    // showed: what was looked for and which setting chose it. Never sent
    // to the caller.
    void (*SysopNote)(std::string_view line) = nullptr;
    // The key poll: serves the session (clock, keyboards, hot keys,
    // inactivity) and says whether a key waits.
    bool (*PollKeys)() = nullptr;
    // The door's own hot keys, in the order the help page lists them. The
    // status line, below the floors that run them, draws their labels.
    std::span<const HotKey> HotKeys;
};

extern DoorHooks Hooks;

// The slots, each a no-op while empty.
void ShowText(std::string_view text);
void ShowLine(std::string_view text);
void PauseToRead();
void LogLine(std::string_view line);
void SysopNote(std::string_view line);

}  // namespace door
