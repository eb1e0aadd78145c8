// Output through the public API (kiva/output.h): the door's write calls,
// colours, cursor and clears, and the display files.
#include "kiva/output.h"

#include <string>

#include "door/output/door_output.h"
#include "door/output/remote_encoding.h"
#include "door/sysop/text_display.h"

namespace kiva {

void Write(std::string_view text) {
    door::DoorWrite(text);
}

void WriteLine(std::string_view text) {
    door::DoorWriteLine(text);
}

void WriteTyped(std::string_view typed) {
    door::DoorWriteTyped(typed);
}

void SetColour(int colour) {
    door::DoorTextColor(colour);
}

void SetBackground(int colour) {
    door::DoorTextBackground(colour);
}

void GotoXY(int column, int row) {
    door::DoorGotoXY(column, row);
}

void ClearScreen() {
    door::DoorClrScr();
}

void ClearToEndOfLine() {
    door::DoorClrEol();
}

ShowOutcome ShowFile(std::string_view name, bool paging, std::string_view stopKeys) {
    // The display's results 1 and 2 share their numbers with ^A and ^B: only
    // printable stop keys can be told from them.
    std::string stops;
    for (char c : stopKeys)
        if (static_cast<uint8_t>(c) >= ' ') stops += c;
    uint8_t result = door::ShowTextFile(name, stops, paging);
    switch (result) {
        case door::TextShown:
            return {ShowResult::Shown, 0};
        case door::TextNotFound:
            return {ShowResult::NotFound, 0};
        case door::TextStoppedAtPrompt:
            return {ShowResult::StoppedAtPrompt, 0};
        default:
            return {ShowResult::StoppedByKey, static_cast<char>(result)};
    }
}

}  // namespace kiva
