// The caller's character set: the UTF-8 converters at the line side of the
// port (charset_choice.cpp makes the choice at start-up). Output is
// converted after the remote encoding, so a sequence the door builds
// (colours, cursor moves) passes as it is; input is decoded before the key
// translation, so the keys reach the program as the code page 437 bytes a
// DOS caller would type.
#include "door/line/caller_charset.h"

#include <algorithm>
#include <array>

#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/cp437.h"
#include "door/line/line_state.h"
#include "door/platform/ticks.h"

namespace door {

namespace {

constexpr uint8_t Esc = 0x1B;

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

void EncodeUtf8ForLine(const uint8_t* bytes, size_t n, std::string& out) {
    const std::array<GlyphBytes, 256>& table = GlyphTable();
    size_t i = 0;
    while (i < n) {
        // ASCII and control bytes, those of sequences among them, go as a run.
        size_t run = i;
        while (run < n && bytes[run] < 0x80) ++run;
        out.append(reinterpret_cast<const char*>(bytes + i), run - i);
        i = run;
        if (i < n) AppendGlyph(table, bytes[i++], out);
    }
}

namespace {

uint8_t ClampColumn(int column) {
    return uint8_t(column < 1 ? 1 : column > 80 ? 80 : column);
}

// A character drawn: past column 80 the CR LF a PC screen makes by itself.
void DrawCharacter(LineWrapState& s, std::string& out) {
    if (s.Column < 80) {
        ++s.Column;
        return;
    }
    out += "\r\n";
    s.Column = 1;
}

void ExecuteControl(LineWrapState& s, uint8_t b) {
    // Every other control moves no column.
    if (b == '\r') s.Column = 1;
    if (b == '\b') s.Column = ClampColumn(s.Column - 1);
    if (b == '\t') s.Column = ClampColumn((s.Column - 1) / 8 * 8 + 9);
}

void FollowCsi(LineWrapState& s) {
    const EscapeTokenizer& e = s.Escape;
    if (!e.Plain()) return;  // private modes and the like move no cursor
    int count = e.Param(0) == 0 ? 1 : e.Param(0);
    switch (e.Final()) {
        case 'C':
            s.Column = ClampColumn(s.Column + count);
            break;
        case 'D':
            s.Column = ClampColumn(s.Column - count);
            break;
        case 'G':
            s.Column = ClampColumn(count);
            break;
        case 'H':
        case 'f':
            s.Column = ClampColumn(e.Param(1) == 0 ? 1 : e.Param(1));
            break;
        case 's':
            s.Saved = s.Column;
            break;
        case 'u':
            s.Column = s.Saved;
            break;
        default:
            break;
    }
}

}  // namespace

void EncodeLateWrapForLine(const uint8_t* bytes, size_t n, LineWrapState& s, std::string& out) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = bytes[i];
        out += char(b);
        switch (s.Escape.Feed(b)) {
            case EscapeAction::Print:
                // DEL draws nothing on such a terminal.
                if (b != 0x7F) DrawCharacter(s, out);
                break;
            case EscapeAction::Execute:
                ExecuteControl(s, b);
                break;
            case EscapeAction::EscDispatch:
                if (!s.Escape.Intermediates().empty()) break;
                if (b == '7') s.Saved = s.Column;
                if (b == '8') s.Column = s.Saved;
                break;
            case EscapeAction::CsiDispatch:
                FollowCsi(s);
                break;
            default:
                break;
        }
    }
}

void EncodeForCallersTerminal(const uint8_t* bytes, size_t n, std::string& out) {
    if (!Line.LineWrapsLate) return EncodeUtf8ForLine(bytes, n, out);
    std::string wrapped;
    EncodeLateWrapForLine(bytes, n, Line.LineWrap, wrapped);
    if (Session.LineCharset != CharsetUtf8) {
        out += wrapped;
        return;
    }
    EncodeUtf8ForLine(reinterpret_cast<const uint8_t*>(wrapped.data()), wrapped.size(), out);
}

Utf8Step FeedUtf8(Utf8InputState& s, uint8_t b, char32_t& codePoint) {
    if (s.Need > 0) {
        if (b < s.Low || b > s.High) {
            s = Utf8InputState{};
            return Utf8Step::Broken;
        }
        s.Code = (s.Code << 6) | (b & 0x3Fu);
        s.Low = 0x80;
        s.High = 0xBF;
        if (--s.Need > 0) return Utf8Step::More;
        codePoint = s.Code;
        s = Utf8InputState{};
        return Utf8Step::Character;
    }
    if (b < 0x80) {
        codePoint = b;
        return Utf8Step::Character;
    }
    if (b >= 0xC2 && b <= 0xDF) {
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
        return Utf8Step::Invalid;  // a stray continuation byte, C0, C1 or F5 to FF
    }
    return Utf8Step::More;
}

void DecodeUtf8Input(Utf8InputState& s, const uint8_t* bytes, size_t n, std::string& out) {
    for (size_t i = 0; i < n;) {
        char32_t cp = 0;
        switch (FeedUtf8(s, bytes[i], cp)) {
            case Utf8Step::More:
                ++i;
                break;
            case Utf8Step::Broken:
                out += '?';  // one "?" for the broken character, and this byte anew
                break;
            case Utf8Step::Invalid:
                ++i;
                out += '?';
                break;
            case Utf8Step::Character: {
                ++i;
                if (cp < 0x80) {
                    out += char(cp);
                    break;
                }
                // The PC's glyphs for control codes (a note for CR, a house
                // for DEL) are typed as characters, never as the controls.
                std::optional<uint8_t> c = UnicodeToCp437(cp);
                out += c && *c >= 0x20 && *c != 0x7F ? char(*c) : '?';
                break;
            }
        }
    }
}

bool CursorReport::Feed(uint8_t b) {
    if (Stage == 4) return true;
    bool done = Step(b);
    // More than an answer can hold is no answer: the bytes kept are capped.
    constexpr size_t RawLimit = 32;
    if (Stage == 0)
        raw_.clear();
    else if (Stage == 1)
        raw_ = "\x1B";
    else if (raw_.size() < RawLimit)
        raw_ += char(b);
    return done;
}

bool CursorReport::Step(uint8_t b) {
    EscapeAction action = escape_.Feed(b);
    const EscapeTokenizer& e = escape_;
    if (action == EscapeAction::CsiDispatch && b == 'R' && e.Plain() && e.ParamCount() == 2) {
        Row = uint16_t(e.Param(0));
        Column = uint16_t(e.Param(1));
        Stage = 4;
        return true;
    }
    // Only ESC "[", digits and one ";" lead to an answer; a byte that does
    // not fit starts the search afresh (an ESC starts a new answer).
    EscapeState state = e.State();
    bool fits = action == EscapeAction::None && b != 0x7F &&
                (state == EscapeState::Escape || state == EscapeState::CsiEntry ||
                 (state == EscapeState::CsiParam && e.Marker() == 0 && e.ParamCount() <= 2));
    if (!fits) {
        escape_.Reset();
        Stage = 0;
        return false;
    }
    Stage = state == EscapeState::Escape ? 1 : e.ParamCount() == 2 ? 3 : 2;
    Row = uint16_t(e.Param(0));
    Column = uint16_t(e.Param(1));
    return false;
}

std::string CursorReport::Begun() const {
    return Stage == 0 || Stage == 4 ? std::string() : raw_;
}

namespace {

// After the probe gives up, an answer is still taken out of the caller's
// keys for about ten seconds (a slow or busy line); later an ESC [ n ; m R
// is the caller's own key (xterm's Shift+F3).
constexpr uint32_t LateAnswerTicks = 182;
// The start of an answer waits about half a second for its rest; the
// pieces of one answer follow each other closely, and a key the caller
// typed (Escape) is theirs again after that.
constexpr uint32_t AnswerRestTicks = 9;

}  // namespace

void DropLateProbeAnswer(std::string& data) {
    if (Line.ProbeAnswerDue == 0) return;
    uint32_t now = BiosTicks();
    std::string held = Line.ProbeAnswerHeld.Str();
    Line.ProbeAnswerHeld = "";
    // Unsigned: a counter that falls back below the probe's end ends it too.
    if (now - Line.ProbeGaveUpAt >= LateAnswerTicks) {
        Line.ProbeAnswerDue = 0;
        data.insert(0, held);
        return;
    }
    if (data.empty()) {
        // Nothing new: a start whose rest is overdue is the caller's keys.
        if (now - Line.ProbeHeldAt >= AnswerRestTicks)
            data = held;
        else
            Line.ProbeAnswerHeld = held;
        return;
    }
    data.insert(0, held);
    CursorReport report;
    size_t start = 0;
    for (size_t i = 0; i < data.size() && Line.ProbeAnswerDue > 0;) {
        auto b = uint8_t(data[i]);
        if (b == Esc) start = i;
        if (!report.Feed(b)) {
            ++i;
            continue;
        }
        data.erase(start, i + 1 - start);
        --Line.ProbeAnswerDue;
        report = CursorReport{};
        i = start;
    }
    // The piece ends in what may be the start of an answer: it waits for
    // the next piece. One longer than an answer can be is no answer.
    size_t begun = data.size() - start;
    if (report.Stage != 0 && begun <= sizeof Line.ProbeAnswerHeld.Chars) {
        Line.ProbeAnswerHeld = std::string_view(data).substr(start);
        Line.ProbeHeldAt = now;
        data.erase(start);
    }
}

const char* CallerCharsetName() {
    return Session.LineCharset == CharsetUtf8 ? "UTF-8" : "CP437";
}

}  // namespace door
