// The bulletin's screen. The art carries its own ANSI sequences and is
// written as text for every caller; the door's local interpreter shows it
// locally and its encoders give each caller the table and prompt in their
// own terminal language. The art relies on the terminal wrapping to the next
// row as soon as column 80 is written, as a PC console does.
#include "last_callers_screen.h"

#include <string>
#include <string_view>

#include "kiva/door.h"
#include "kiva/input.h"
#include "kiva/output.h"
#include "last_callers.h"

namespace lastcallers {

namespace {

// The art is kept readable in the source: box-drawing characters are
// written as their Unicode forms here and turned into code page 437.
std::string Cp437(std::string_view utf8) {
    static constexpr struct {
        std::string_view Glyph;
        char Code;
    } boxChars[] = {{"─", '\xC4'}, {"│", '\xB3'}, {"┬", '\xC2'}, {"┐", '\xBF'}, {"┌", '\xDA'},
                    {"└", '\xC0'}, {"┘", '\xD9'}, {"┤", '\xB4'}, {"├", '\xC3'}, {"┴", '\xC1'}};
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        // An ASCII byte (most of the art: its escape sequences) begins no
        // glyph; only the others are looked up.
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        bool matched = false;
        for (const auto& box : boxChars) {
            if (utf8.substr(i, box.Glyph.size()) == box.Glyph) {
                out += box.Code;
                i += box.Glyph.size();
                matched = true;
                break;
            }
        }
        if (!matched) out += utf8[i++];
    }
    return out;
}

std::string Rule(int count) {
    std::string rule;
    for (int i = 0; i < count; ++i) rule += "─";
    return rule;
}

const std::string ArtLines[] = {
    "\x1B[24C\x1B[0;34m┐ ┬┐┌┐┌┬┐\x1B[8C┬┐┬┐┐ ┐ ┬┐┬┐┌┐",
    "\x1B[24C\x1B[1m│ │┤└┐ │\x1B[9C│ ├││ │ ├ ││└┐",
    "\x1B[24C\x1B[36m││││ │ │\x1B[9C│ │││││││││┘ │",
    "\x1B[24C\x1B[37m┴┘│┘ │ ┘\x1B[5C\x1B[36m.   \x1B[37m┴┘│┘┴┘┴┘┴┘┘┘ │\x1B[30mn\x1B[34mS",
    "\x1B[26C\x1B[37m┘  │ \x1B[30mVor\x1B[0me\x1B[1;30ml \x1B[37m│\x1B[5C│\x1B[9C┐│",
    "\x1B[28C┌│───┌───┘─────│┐\x1B[8C││",
    "\x1B[28C└┘   │\x1B[30mPres\x1B[0me\x1B[1;30mnts \x1B[37m└┘\x1B[8C└┘",
    "\x1B[33C\x1B[36m.",
    "\x1B[22CH\x1B[0;36me\x1B[1mr\x1B[0;36me\x1B[1m  Th\x1B[0;36me \x1B[1m8 L\x1B[0;36ma\x1B[1mst "
    "\x1B[A",
    "\x1B[40CC\x1B[0;36ma\x1B[1mll\x1B[0;36me\x1B[1mrs T\x1B[0;36mo \x1B[1mBBS",
    "\x1B[37m" + Rule(28) + "┬" + Rule(27) + "┬" + Rule(5) + "\x1B[A",
    "\x1B[62C──┬───────┬───────\x1B[6C\x1B[0;36mUser "
    "Name\x1B[13C\x1B[1;37m│\x1B[9C\x1B[0;36m\x1B[A",
    "\x1B[38CLocation\x1B[10C\x1B[1;37m│  \x1B[0;36mOn   \x1B[1;37m│  \x1B[0;36mOff  \x1B[A",
    "\x1B[72C\x1B[1;37m│ \x1B[0;36mBauds",
    "\x1B[1;34m" + Rule(56) + "\x1B[A",
    "\x1B[56C\x1B[37m│\x1B[34m" + Rule(15) + "\x1B[37m│\x1B[34m" + Rule(7) +
        "\x1B[28C\x1B[37m│\x1B[27C│\x1B[A",
    "\x1B[57C\x1B[7C│\x1B[7C│",
    "\x1B[28C│\x1B[27C│\x1B[7C│\x1B[7C│",
    "\x1B[28C│\x1B[27C│\x1B[7C│\x1B[7C│",
    "\x1B[28C│\x1B[27C│\x1B[7C│\x1B[7C│",
    "\x1B[28C│\x1B[27C│\x1B[7C│\x1B[7C│",
    "\x1B[28C|\x1B[27C|\x1B[7C|\x1B[7C|",
    "\x1B[28C:\x1B[27C:\x1B[7C:\x1B[7C:",
    "\x1B[28C.\x1B[27C.\x1B[7C.\x1B[7C.",
    "\x1B[34m" + Rule(62) + "\x1B[A",
    "\x1B[62C" + Rule(18),
};

// Colours are PC text colours; anything outside a byte is a range failure.
void SetColour(int16_t colour) {
    if (colour < 0 || colour > 255) kiva::Fail(kiva::ErrRange);
    kiva::SetColour(colour);
}

void DrawTable() {
    SetColour(Bulletin.NormalColour);
    for (int i = 1; i <= TableRows; ++i) {
        const CallerRow& row = Bulletin.CallerTable[i - 1];
        int r = 12 + i;
        kiva::GotoXY(1, r);
        if (row.TimesCalled == 1) SetColour(Bulletin.FirstTimeColour);
        // Every field comes from a file others write (names and locations as
        // callers typed them): shown, never acting.
        kiva::WriteTyped(row.Name);
        SetColour(Bulletin.NormalColour);
        kiva::GotoXY(31, r);
        kiva::WriteTyped(row.Location);
        kiva::GotoXY(59, r);
        kiva::WriteTyped(row.LogOn);
        kiva::GotoXY(67, r);
        kiva::WriteTyped(row.LogOff);
        kiva::GotoXY(75, r);
        kiva::WriteTyped(row.FromHost ? row.Speed : std::to_string(row.Baud));
    }
}

// "PRESS ENTER" in three phases until a key waits; the key stays unread.
void BlinkPrompt() {
    static constexpr struct {
        int Colour;
        uint16_t Wait;
    } phases[] = {{7, 60}, {15, 60}, {11, 30}};
    for (int p = 0;; p = (p + 1) % 3) {
        kiva::GotoXY(34, 22);
        kiva::SetColour(phases[p].Colour);
        kiva::Write("PRESS ENTER");
        kiva::Delay(phases[p].Wait);
        if (kiva::KeyWaiting()) return;
    }
}

}  // namespace

void DrawLastCallersScreen() {
    for (const std::string& line : ArtLines) kiva::WriteLine(Cp437(line));
    DrawTable();
    BlinkPrompt();
}

void ShowClosingBanner() {
    kiva::SetBackground(0);
    kiva::ClearScreen();
    kiva::SetColour(7);
    kiva::WriteLine("\xFE Vorel Last Callers v1.10");
    kiva::WriteLine("\xFE Wait... Returning to BBS");
}

}  // namespace lastcallers
