// Output through the public API (kiva/output.h): the door's write calls,
// colours, cursor and clears, and the display files.
#include "kiva/output.h"

#include <string>
#include <vector>

#include "door/core/format_text.h"
#include "door/output/door_output.h"
#include "door/output/remote_encoding.h"
#include "door/sysop/text_display.h"

namespace kiva {

namespace {

// The display's results as the public API names them; only a stop key's
// result carries its key.
struct ShowRow {
    door::TextResult Door;
    ShowResult Api;
    // Off unless a row says otherwise, so a row that leaves it out has its key reported as zero.
    bool TakesKey = false;
};
// ShowFile searches these rows for the display's result. A result that has no row here is reported
// as StoppedByKey together with its key, so a new door::TextResult needs a row of its own.
constexpr ShowRow ShowResults[] = {
    {door::TextResult::Shown, ShowResult::Shown},
    {door::TextResult::NotFound, ShowResult::NotFound},
    {door::TextResult::StoppedAtPrompt, ShowResult::StoppedAtPrompt},
    {door::TextResult::StoppedByKey, ShowResult::StoppedByKey, true},
};

}  // namespace

// Each argument is turned, in order, into the kit's own value type according to its kind, then a
// single FormatText call fills in the whole format.
std::string FormatList(std::string_view format, std::initializer_list<FormatArgument> values) {
    std::vector<door::FormatValue> filled;
    for (const FormatArgument& value : values) {
        switch (value.GetKind()) {
            case FormatArgument::Kind::Bool:
                // The flag is carried as an integer; the comparison makes it a bool again, so the
                // value is built from a bool and not from a number.
                filled.emplace_back(value.Integer() != 0);
                break;
            case FormatArgument::Kind::Char:
                // Narrowed back to char for the same reason: without the cast, 'A' would be handed
                // on as the number 65.
                filled.emplace_back(static_cast<char>(value.Integer()));
                break;
            case FormatArgument::Kind::Signed:
                filled.emplace_back(value.Integer());
                break;
            case FormatArgument::Kind::Unsigned:
                filled.emplace_back(value.Unsigned());
                break;
            case FormatArgument::Kind::Floating:
                filled.emplace_back(value.Floating());
                break;
            case FormatArgument::Kind::Text:
                filled.emplace_back(value.Text());
                break;
            case FormatArgument::Kind::Pointer:
                filled.emplace_back(value.Pointer());
                break;
        }
    }
    return door::FormatText(format, filled);
}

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
    // Only printable stop keys count.
    std::string stops;
    // The cast keeps bytes from 0x80 up. Where char is signed, 0xE4 would compare as -28 and be
    // dropped, but as 228 it stays. Stop keys of "Q" and a carriage return leave just "Q".
    for (char c : stopKeys)
        if (static_cast<uint8_t>(c) >= ' ') stops += c;
    door::TextOutcome outcome = door::ShowTextFile(name, stops, paging);
    // The key is passed on only for a row that takes it; the other results carry a zero, whatever
    // the display left in its outcome.
    for (const ShowRow& row : ShowResults)
        if (row.Door == outcome.Result) return {row.Api, row.TakesKey ? outcome.Key : char(0)};
    return {ShowResult::StoppedByKey, outcome.Key};
}

}  // namespace kiva
