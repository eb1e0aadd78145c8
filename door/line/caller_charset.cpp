// The caller's character set: the UTF-8 converters at the line side of the
// port, and the choice made at start-up. Output is converted after the
// remote encoding, so a sequence the door builds (colours, cursor moves)
// passes as it is; input is decoded before the key translation, so the keys
// reach the program as the code page 437 bytes a DOS caller would type.
#include "door/line/caller_charset.h"

#include <array>

#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/cp437.h"
#include "door/line/fossil.h"
#include "door/platform/environment.h"
#include "door/platform/ticks.h"

namespace door {

namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint8_t Can = 0x18, Sub = 0x1A;  // cancel a sequence on a terminal

// The UTF-8 of each byte's glyph (all of them lie below U+10000).
struct GlyphBytes {
    uint8_t Length = 0;
    char Bytes[3]{};
};

const std::array<GlyphBytes, 256>& GlyphTable() {
    static const std::array<GlyphBytes, 256> table = [] {
        std::array<GlyphBytes, 256> t{};
        for (int b = 0; b < 256; ++b) {
            std::string utf8;
            AppendCp437AsUtf8(utf8, uint8_t(b));
            t[size_t(b)].Length = uint8_t(utf8.size());
            for (size_t i = 0; i < utf8.size() && i < 3; ++i) t[size_t(b)].Bytes[i] = utf8[i];
        }
        return t;
    }();
    return table;
}

void AppendGlyph(const std::array<GlyphBytes, 256>& table, uint8_t b, std::string& out) {
    const GlyphBytes& g = table[b];
    out.append(g.Bytes, g.Length);
}

}  // namespace

void EncodeUtf8ForLine(const uint8_t* bytes, size_t n, uint8_t& escape, std::string& out) {
    const std::array<GlyphBytes, 256>& table = GlyphTable();
    size_t i = 0;
    while (i < n) {
        if (escape == EscNone) {
            // Plain ASCII and control bytes go as a run.
            size_t run = i;
            while (run < n && bytes[run] < 0x80 && bytes[run] != Esc) ++run;
            out.append(reinterpret_cast<const char*>(bytes + i), run - i);
            i = run;
            if (i == n) break;
            uint8_t b = bytes[i++];
            if (b == Esc) {
                out += char(b);
                escape = EscSeen;
            } else {
                AppendGlyph(table, b, out);
            }
            continue;
        }
        uint8_t b = bytes[i];
        // A byte above ASCII belongs to no sequence: it ends one as text.
        if (b >= 0x80) {
            escape = EscNone;
            continue;
        }
        ++i;
        out += char(b);
        if (b == Esc) {
            escape = EscSeen;
        } else if (b == Can || b == Sub) {
            escape = EscNone;
        } else if (escape == EscSeen) {
            escape = b == '[' ? EscCsi : b < 0x20 ? EscSeen : EscNone;
        } else if (b >= 0x40) {  // the final byte of ESC [
            escape = EscNone;
        }
    }
}

void DecodeUtf8Input(Utf8InputState& s, const uint8_t* bytes, size_t n, std::string& out) {
    for (size_t i = 0; i < n;) {
        uint8_t b = bytes[i];
        if (s.Need > 0) {
            if (b < s.Low || b > s.High) {
                // The sequence is broken: one "?" for it, and this byte anew.
                s = Utf8InputState{};
                out += '?';
                continue;
            }
            ++i;
            s.Code = (s.Code << 6) | (b & 0x3Fu);
            s.Low = 0x80;
            s.High = 0xBF;
            if (--s.Need > 0) continue;
            // The PC's glyphs for control codes (a note for CR, a house for
            // DEL) are typed as characters, never as the controls.
            std::optional<uint8_t> c = UnicodeToCp437(s.Code);
            out += c && *c >= 0x20 && *c != 0x7F ? char(*c) : '?';
            s = Utf8InputState{};
            continue;
        }
        ++i;
        if (b < 0x80) {
            out += char(b);
        } else if (b >= 0xC2 && b <= 0xDF) {
            s.Need = 1;
            s.Code = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            // E0 would be overlong below A0, ED a surrogate from A0 on.
            s.Need = 2;
            s.Code = b & 0x0Fu;
            if (b == 0xE0) s.Low = 0xA0;
            if (b == 0xED) s.High = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            // F0 would be overlong below 90, F4 past U+10FFFF from 90 on.
            s.Need = 3;
            s.Code = b & 0x07u;
            if (b == 0xF0) s.Low = 0x90;
            if (b == 0xF4) s.High = 0x8F;
        } else {
            out += '?';  // a stray continuation byte, C0, C1 or F5 to FF
        }
    }
}

bool CursorReport::Feed(uint8_t b) {
    if (Stage == 4) return true;
    constexpr uint16_t Cap = 9999;
    auto digit = [b](uint16_t& v) { v = uint16_t(v < Cap ? v * 10 + (b - '0') : Cap); };
    bool isDigit = b >= '0' && b <= '9';
    switch (Stage) {
        case 1:
            if (b == '[') {
                Stage = 2;
                Row = Column = 0;
                return false;
            }
            break;
        case 2:
            if (isDigit) return digit(Row), false;
            if (b == ';') return Stage = 3, false;
            break;
        case 3:
            if (isDigit) return digit(Column), false;
            if (b == 'R') return Stage = 4, true;
            break;
        default:
            break;
    }
    Stage = b == Esc ? 1 : 0;
    return false;
}

namespace {

// About one second: a terminal answers a position request at once, so a
// line that says nothing in that time is taken for code page 437.
constexpr uint32_t ProbeTicks = 18;

// A box-drawing line (U+2500) in UTF-8 and a position request, written from
// the start of the row: a UTF-8 terminal draws one character and answers
// column 2, a code page 437 terminal draws three and answers column 4.
constexpr std::string_view ProbeText = "\r\xE2\x94\x80\x1B[6n";
// What the probe drew is erased before the first screen.
constexpr std::string_view ProbeErase = "\r\x1B[K";

// Asks the terminal; true when it answered as a UTF-8 terminal does. What
// arrives meanwhile, the answer or anything else, never reaches the keys.
bool TerminalDrawsUtf8() {
    FossilSendText(ProbeText);
    FossilSendHeld();
    CursorReport report;
    uint32_t start = BiosTicks();
    bool answered = false;
    while (!answered && FossilCarrier() && !TerminateRequested()) {
        while (!answered && FossilByteReady()) answered = report.Feed(FossilReceiveByte());
        // Unsigned: a counter that falls back below the start ends it too.
        if (answered || BiosTicks() - start >= ProbeTicks) break;
        ReleaseTimeSlice();
    }
    FossilSendText(ProbeErase);
    FossilSendHeld();
    Session.ProbeAnswerDue = !answered;
    return answered && report.Column == 2;
}

}  // namespace

void DropLateProbeAnswer(std::string& data) {
    CursorReport report;
    size_t start = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        auto b = uint8_t(data[i]);
        if (b == Esc) start = i;
        if (report.Feed(b)) {
            data.erase(start, i + 1 - start);
            Session.ProbeAnswerDue = false;
            return;
        }
    }
}

void ChooseCallerCharset() {
    Session.LineCharset = CharsetCp437;
    std::string wanted = UpCaseText(Trim(GetEnv("KivaCharset")));
    Session.CharsetChosen = !wanted.empty();
    // AVATAR commands carry binary parameters that must reach the caller as
    // they are; a local session has no caller's terminal.
    if (Session.AvatarMode || Session.LocalMode || FossilLineFd() < 0) return;
    if (wanted == "UTF8" || wanted == "UTF-8") {
        Session.LineCharset = CharsetUtf8;
    } else if (wanted == "AUTO" && Session.AnsiMode && TerminalDrawsUtf8()) {
        Session.LineCharset = CharsetUtf8;
    }
}

const char* CallerCharsetName() {
    return Session.LineCharset == CharsetUtf8 ? "UTF-8" : "CP437";
}

}  // namespace door
