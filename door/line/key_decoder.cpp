// Key decoding for the terminal view: xterm, VT220, rxvt and Linux console
// escape sequences for function and cursor keys (with their Shift, Ctrl and
// Alt forms), ESC + letter as Alt + letter, and UTF-8 characters back to
// code page 437. Called by the terminal view on every byte it reads.
#include "door/line/key_decoder.h"

#include <optional>

#include "door/core/pc_console.h"
#include "door/line/cp437.h"

namespace door {

namespace {

// clang-format off
enum KeyId : uint8_t {
    Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    BackTab, KeypadEnter, NoKey,
};
// clang-format on

// PC scan codes of each key: plain, with Ctrl, with Alt. Shift gives the
// plain code with the Shift flag, except for the function keys, which have
// codes of their own.
struct ScanCodes {
    uint8_t Plain, Shifted, Ctrl, Alt;
};
// F1 to F10 count up from their first code in each column.
constexpr ScanCodes FunctionKey(int n) {
    return {uint8_t(scan::F1 + n), uint8_t(scan::ShiftF1 + n), uint8_t(scan::CtrlF1 + n),
            uint8_t(scan::AltF1 + n)};
}
constexpr ScanCodes Codes[] = {
    {scan::Up, scan::Up, scan::CtrlUp, scan::AltUp},
    {scan::Down, scan::Down, scan::CtrlDown, scan::AltDown},
    {scan::Left, scan::Left, scan::CtrlLeft, scan::AltLeft},
    {scan::Right, scan::Right, scan::CtrlRight, scan::AltRight},
    {scan::Home, scan::Home, scan::CtrlHome, scan::AltHome},
    {scan::End, scan::End, scan::CtrlEnd, scan::AltEnd},
    {scan::PgUp, scan::PgUp, scan::CtrlPgUp, scan::AltPgUp},
    {scan::PgDn, scan::PgDn, scan::CtrlPgDn, scan::AltPgDn},
    {scan::Ins, scan::Ins, scan::CtrlIns, scan::AltIns},
    {scan::Del, scan::Del, scan::CtrlDel, scan::AltDel},
    FunctionKey(0),
    FunctionKey(1),
    FunctionKey(2),
    FunctionKey(3),
    FunctionKey(4),
    FunctionKey(5),
    FunctionKey(6),
    FunctionKey(7),
    FunctionKey(8),
    FunctionKey(9),
    {scan::F11, scan::ShiftF11, scan::CtrlF11, scan::AltF11},
    {scan::F12, scan::ShiftF12, scan::CtrlF12, scan::AltF12},
    {scan::BackTab, scan::BackTab, scan::CtrlTab, scan::AltTab},
};
static_assert(sizeof Codes / sizeof Codes[0] == KeypadEnter);

// Final letters of CSI and SS3 sequences.
KeyId LetterKey(char final) {
    switch (final) {
        case 'A':
            return Up;
        case 'B':
            return Down;
        case 'C':
            return Right;
        case 'D':
            return Left;
        case 'H':
            return Home;
        case 'F':
            return End;
        case 'P':
            return F1;
        case 'Q':
            return F2;
        case 'R':
            return F3;
        case 'S':
            return F4;
        case 'Z':
            return BackTab;
        case 'M':
            return KeypadEnter;
        default:
            return NoKey;
    }
}

// The number before "~" in VT220-style sequences.
KeyId TildeKey(int n) {
    switch (n) {
        case 1:
        case 7:
            return Home;
        case 2:
            return Ins;
        case 3:
            return Del;
        case 4:
        case 8:
            return End;
        case 5:
            return PgUp;
        case 6:
            return PgDn;
        case 11:
            return F1;
        case 12:
            return F2;
        case 13:
            return F3;
        case 14:
            return F4;
        case 15:
            return F5;
        case 17:
            return F6;
        case 18:
            return F7;
        case 19:
            return F8;
        case 20:
            return F9;
        case 21:
            return F10;
        case 23:
            return F11;
        case 24:
            return F12;
        default:
            return NoKey;
    }
}

// rxvt's lower-case finals: Shift (after CSI) or Ctrl (after SS3) with a cursor key.
KeyId RxvtArrow(char final) {
    switch (final) {
        case 'a':
            return Up;
        case 'b':
            return Down;
        case 'c':
            return Right;
        case 'd':
            return Left;
        default:
            return NoKey;
    }
}

// PC scan codes of the letter keys (Alt + letter reads as NUL and these).
constexpr uint8_t LetterScan[26] = {
    scan::AltA, scan::AltB, scan::AltC, scan::AltD, scan::AltE, scan::AltF, scan::AltG,
    scan::AltH, scan::AltI, scan::AltJ, scan::AltK, scan::AltL, scan::AltM, scan::AltN,
    scan::AltO, scan::AltP, scan::AltQ, scan::AltR, scan::AltS, scan::AltT, scan::AltU,
    scan::AltV, scan::AltW, scan::AltX, scan::AltY, scan::AltZ};
// Alt + 0, Alt + 1 .. Alt + 9.
constexpr uint8_t DigitScan[10] = {scan::Alt0,     scan::Alt1,     scan::Alt1 + 1, scan::Alt1 + 2,
                                   scan::Alt1 + 3, scan::Alt1 + 4, scan::Alt1 + 5, scan::Alt1 + 6,
                                   scan::Alt1 + 7, scan::Alt1 + 8};

// xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
constexpr int ModShift = 1, ModAlt = 2, ModCtrl = 4;

DecodedKey Extended(size_t consumed, uint8_t code, uint8_t shift) {
    return DecodedKey{consumed, std::string{'\0', static_cast<char>(code)}, shift};
}

DecodedKey Dropped(size_t consumed) {
    return DecodedKey{consumed, {}, 0};
}

DecodedKey Special(size_t consumed, KeyId key, int modifiers) {
    if (key == NoKey) return Dropped(consumed);
    if (key == KeypadEnter) return DecodedKey{consumed, "\r", 0};
    const ScanCodes& c = Codes[key];
    uint8_t shift = (modifiers & ModShift) ? ShiftHeldFlag : 0;
    if (key == BackTab) shift = ShiftHeldFlag;
    if (modifiers & ModCtrl) return Extended(consumed, c.Ctrl, shift);
    if (modifiers & ModAlt) return Extended(consumed, c.Alt, shift);
    if (modifiers & ModShift) return Extended(consumed, c.Shifted, shift);
    return Extended(consumed, c.Plain, shift);
}

// Longest escape sequence collected; longer ones are dropped as garbage.
constexpr size_t MaxSequence = 32;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// ESC "[" params final. Parameters are digits and ";"; other parameter and
// intermediate bytes (0x20-0x3F) make the sequence unknown.
DecodedKey DecodeCsi(std::string_view in, bool more) {
    if (in.size() >= 3 && in[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
        if (in.size() < 4) return more ? DecodedKey{} : Dropped(3);
        char f = in[3];
        if (f >= 'A' && f <= 'E') return Special(4, static_cast<KeyId>(F1 + (f - 'A')), 0);
        return Dropped(4);
    }
    int params[2] = {0, 0};
    int count = 0;
    bool odd = false;
    for (size_t i = 2; i < in.size(); ++i) {
        char c = in[i];
        if (i >= MaxSequence) return Dropped(i);
        if (IsDigit(c)) {
            if (count == 0) count = 1;
            if (count <= 2 && params[count - 1] < 1000)
                params[count - 1] = params[count - 1] * 10 + (c - '0');
        } else if (c == ';') {
            count = (count == 0 ? 1 : count) + 1;
        } else if (c >= 0x20 && c <= 0x3F) {
            odd = true;
        } else if (c >= 0x40 && c <= 0x7E) {
            size_t used = i + 1;
            if (odd || count > 2) return Dropped(used);
            int modifiers = count == 2 && params[1] >= 1 ? params[1] - 1 : 0;
            if (c == '~') return Special(used, TildeKey(params[0]), modifiers);
            if (KeyId arrow = RxvtArrow(c); arrow != NoKey) return Special(used, arrow, ModShift);
            if (count == 2 && params[0] != 1) return Dropped(used);
            if (count == 1 && params[0] > 1) return Dropped(used);
            return Special(used, LetterKey(c), modifiers);
        } else {
            return Dropped(i);  // a control byte cuts the sequence short
        }
    }
    return more ? DecodedKey{} : Dropped(in.size());
}

// ESC "O" [modifier digits] final.
DecodedKey DecodeSs3(std::string_view in, bool more) {
    int modifier = 0;
    for (size_t i = 2; i < in.size(); ++i) {
        char c = in[i];
        if (i >= MaxSequence) return Dropped(i);
        if (IsDigit(c)) {
            if (modifier < 1000) modifier = modifier * 10 + (c - '0');
            continue;
        }
        int modifiers = modifier >= 1 ? modifier - 1 : 0;
        if (KeyId arrow = RxvtArrow(c); arrow != NoKey) return Special(i + 1, arrow, ModCtrl);
        return Special(i + 1, LetterKey(c), modifiers);
    }
    return more ? DecodedKey{} : Dropped(in.size());
}

DecodedKey DecodeEscape(std::string_view in, bool more) {
    if (in.size() == 1) return more ? DecodedKey{} : DecodedKey{1, "\x1B", 0};
    char next = in[1];
    if (next == '[') {
        // A bare ESC "[" that nothing follows was Escape, then "[".
        if (in.size() == 2 && !more) return DecodedKey{1, "\x1B", 0};
        return DecodeCsi(in, more);
    }
    if (next == 'O') {
        if (in.size() == 2)
            return more ? DecodedKey{} : Extended(2, LetterScan['O' - 'A'], ShiftHeldFlag);
        return DecodeSs3(in, more);
    }
    if (next >= 'a' && next <= 'z') return Extended(2, LetterScan[next - 'a'], 0);
    if (next >= 'A' && next <= 'Z') return Extended(2, LetterScan[next - 'A'], ShiftHeldFlag);
    if (IsDigit(next)) return Extended(2, DigitScan[next - '0'], 0);
    if (next == '-') return Extended(2, 130, 0);
    if (next == '=') return Extended(2, 131, 0);
    if (next == 0x7F || next == 0x08) return Extended(2, 14, 0);  // Alt + Backspace
    if (next == '\r') return Extended(2, 28, 0);                  // Alt + Enter
    return DecodedKey{1, "\x1B", 0};  // Escape itself; the next byte is a key of its own
}

// One UTF-8 character; its code page 437 byte or nothing.
DecodedKey DecodeUtf8(std::string_view in, bool more) {
    auto lead = static_cast<uint8_t>(in[0]);
    size_t length;
    char32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07;
    } else {
        return Dropped(1);  // a stray continuation byte or an impossible lead
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= in.size()) return more ? DecodedKey{} : Dropped(i);
        auto b = static_cast<uint8_t>(in[i]);
        if ((b & 0xC0) != 0x80) return Dropped(i);
        cp = (cp << 6) | (b & 0x3F);
    }
    std::optional<uint8_t> byte = UnicodeToCp437(cp);
    if (!byte) return Dropped(length);
    return DecodedKey{length, std::string(1, static_cast<char>(*byte)), 0};
}

}  // namespace

DecodedKey DecodeTerminalKey(std::string_view input, bool more) {
    if (input.empty()) return {};
    auto b = static_cast<uint8_t>(input[0]);
    if (b == 0x1B) return DecodeEscape(input, more);
    if (b == 0x7F || b == 0x08) return DecodedKey{1, "\b", 0};  // Backspace
    // Ctrl-@ sends NUL; a PC gives NUL and scan code 3 for it. A NUL alone
    // would take the next key as its scan code.
    if (b == 0x00) return DecodedKey{1, std::string{'\0', '\x03'}, 0};
    if (b < 0x80) return DecodedKey{1, std::string(1, static_cast<char>(b)), 0};
    return DecodeUtf8(input, more);
}

}  // namespace door
