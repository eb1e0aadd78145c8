// The door's upward slots; start-up fills them.
#include "door/core/hooks.h"

#include <string>

namespace door {

DoorHooks Hooks;

void ShowText(std::string_view text) {
    if (Hooks.Show) Hooks.Show(text);
}

void ShowLine(std::string_view text) {
    // The line end joins a copy of the text first, so that both reach Show in one call and nothing
    // can come between them on screen.
    std::string line(text);
    line += "\r\n";
    ShowText(line);
}

void PauseToRead() {
    if (Hooks.PauseToRead) Hooks.PauseToRead();
}

void LogLine(std::string_view line) {
    if (Hooks.Log) Hooks.Log(line);
}

void SysopNote(std::string_view line) {
    if (Hooks.SysopNote) Hooks.SysopNote(line);
}

}  // namespace door
