// Key decoding for the terminal view: xterm, VT220, rxvt and Linux console
// escape sequences for function and cursor keys (with their Shift, Ctrl and
// Alt forms), ESC + letter as Alt + letter, and UTF-8 characters back to
// code page 437. Sequences are read by the escape tokenizer and looked up in
// one table of key sequences, which the caller's key step uses too. Called
// by the terminal view on every byte it reads.
#include "door/line/key_decoder.h"

#include <algorithm>
#include <optional>
#include <string>

#include "door/core/pc_console.h"
#include "door/line/caller_charset.h"
#include "door/line/cp437.h"
#include "door/line/escape_tokenizer.h"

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

// Which key reader takes a row's form: the sysop's terminal view (and the
// rest of a caller's sequence, which the caller's key step hands over), or
// the caller's key step itself, which takes ESC "[" and a letter at once.
enum Reader : uint8_t { View = 1, CallerAtOnce = 2 };

// One key sequence. "_" stands for xterm's modifier parameter
// (1 + Shift 1, Alt 2, Ctrl 4), which the terminal may also leave out
// together with its ";"; a form without "_" carries its own modifiers.
struct KeyRow {
    std::string_view Form;
    KeyId Key;              // a key of Codes, or NoKey for the scan code below
    uint8_t Modifiers = 0;  // the form's own (rxvt sends Shift and Ctrl so)
    uint8_t Readers = View;
    uint8_t Scan = 0;  // an Alt key's own code
};

// clang-format off
constexpr KeyRow KeyRows[] = {
    // xterm and VT100 cursor keys, CSI and SS3 (application mode) forms;
    // the caller's key step takes the CSI forms of the cursor keys at once.
    {"\x1B[1;_A", Up, 0, View | CallerAtOnce},    {"\x1BO_A", Up},
    {"\x1B[1;_B", Down, 0, View | CallerAtOnce},  {"\x1BO_B", Down},
    {"\x1B[1;_C", Right, 0, View | CallerAtOnce}, {"\x1BO_C", Right},
    {"\x1B[1;_D", Left, 0, View | CallerAtOnce},  {"\x1BO_D", Left},
    {"\x1B[1;_H", Home, 0, View | CallerAtOnce},  {"\x1BO_H", Home},
    {"\x1B[1;_F", End, 0, View | CallerAtOnce},   {"\x1BO_F", End},
    {"\x1B[1;_K", End, 0, CallerAtOnce},  // End, as some callers' terminals send it
    {"\x1B[1;_P", F1},      {"\x1BO_P", F1},
    {"\x1B[1;_Q", F2},      {"\x1BO_Q", F2},
    {"\x1B[1;_R", F3},      {"\x1BO_R", F3},
    {"\x1B[1;_S", F4},      {"\x1BO_S", F4},
    {"\x1B[1;_Z", BackTab}, {"\x1BO_Z", BackTab},
    {"\x1B[1;_M", KeypadEnter}, {"\x1BO_M", KeypadEnter},
    // VT220 editing and function keys (rxvt's Home and End are 7 and 8).
    {"\x1B[1;_~", Home},  {"\x1B[7;_~", Home}, {"\x1B[2;_~", Ins},  {"\x1B[3;_~", Del},
    {"\x1B[4;_~", End},   {"\x1B[8;_~", End},  {"\x1B[5;_~", PgUp}, {"\x1B[6;_~", PgDn},
    {"\x1B[11;_~", F1},   {"\x1B[12;_~", F2},  {"\x1B[13;_~", F3},  {"\x1B[14;_~", F4},
    {"\x1B[15;_~", F5},   {"\x1B[17;_~", F6},  {"\x1B[18;_~", F7},  {"\x1B[19;_~", F8},
    {"\x1B[20;_~", F9},   {"\x1B[21;_~", F10}, {"\x1B[23;_~", F11}, {"\x1B[24;_~", F12},
    // rxvt: Shift (after CSI) or Ctrl (after SS3) with a cursor key.
    {"\x1B[a", Up, ModShift},   {"\x1B[b", Down, ModShift},
    {"\x1B[c", Right, ModShift}, {"\x1B[d", Left, ModShift},
    {"\x1BOa", Up, ModCtrl},    {"\x1BOb", Down, ModCtrl},
    {"\x1BOc", Right, ModCtrl}, {"\x1BOd", Left, ModCtrl},
    // The Linux console's F1 to F5.
    {"\x1B[[A", F1}, {"\x1B[[B", F2}, {"\x1B[[C", F3}, {"\x1B[[D", F4}, {"\x1B[[E", F5},
    // ESC and a key is Alt with it (the letters and digits below the table).
    {"\x1B-", NoKey, 0, View, scan::AltMinus},
    {"\x1B=", NoKey, 0, View, scan::AltEquals},
    {"\x1B\x7F", NoKey, 0, View, scan::AltBackspace},
    {"\x1B\b", NoKey, 0, View, scan::AltBackspace},
    {"\x1B\r", NoKey, 0, View, scan::AltEnter},
};
// clang-format on

const KeyRow* FindRow(std::string_view form, uint8_t reader) {
    for (const KeyRow& row : KeyRows)
        if ((row.Readers & reader) && row.Form == form) return &row;
    return nullptr;
}

DecodedKey FromRow(const KeyRow* row, size_t consumed, int modifiers) {
    if (!row) return Dropped(consumed);
    if (row->Key == NoKey) return Extended(consumed, row->Scan, 0);
    return Special(consumed, row->Key, row->Modifiers ? row->Modifiers : modifiers);
}

// Longest escape sequence collected; longer ones are dropped as garbage.
constexpr size_t MaxSequence = 32;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The form of a whole CSI key sequence as the table writes it: the key's
// number and "_" for "~" keys, "1;_" before a letter, which takes no number
// but 1 (an empty or 0 one, when alone, is the 1 left out). rxvt's
// lower-case letters carry their modifier and read any parameters as none.
// Empty when the sequence is no key form at all.
std::string CsiForm(const EscapeTokenizer& e) {
    char final = char(e.Final());
    int count = e.ParamCount();
    if (!e.Plain() || count > 2) return {};
    if (final == '~') return "\x1B[" + std::to_string(e.Param(0)) + ";_~";
    if (final >= 'a' && final <= 'd') return std::string("\x1B[") + final;
    if (count == 2 && e.Param(0) != 1) return {};
    if (count == 1 && e.Param(0) > 1) return {};
    return std::string("\x1B[1;_") + final;
}

int ModifiersOf(const EscapeTokenizer& e) {
    return e.ParamCount() == 2 && e.Param(1) >= 1 ? e.Param(1) - 1 : 0;
}

// ESC "[" [ESC "[" "[" and a letter: the Linux console's function keys].
DecodedKey LinuxKey(std::string_view in, bool more) {
    if (in.size() < 4) return more ? DecodedKey{} : Dropped(3);
    return FromRow(FindRow(in.substr(0, 4), View), 4, 0);
}

// ESC "[" parameters, intermediates and a final byte, read by the
// tokenizer. DEL (the Backspace key) and ESC (a key of its own) cut the
// sequence short, as every other control and a byte above ASCII do.
DecodedKey DecodeCsi(std::string_view in, bool more) {
    EscapeTokenizer e;
    e.Feed(0x1B);
    e.Feed('[');
    for (size_t i = 2; i < in.size(); ++i) {
        if (i >= MaxSequence) return Dropped(i);
        auto b = static_cast<uint8_t>(in[i]);
        if (b == 0x7F || b == 0x1B) return Dropped(i);
        switch (e.Feed(b)) {
            case EscapeAction::None:
                if (e.InSequence()) continue;
                return Dropped(i + 1);  // a malformed sequence ended
            case EscapeAction::CsiDispatch:
                if (b == '[' && i == 2) return LinuxKey(in, more);
                return FromRow(FindRow(CsiForm(e), View), i + 1, ModifiersOf(e));
            default:
                return Dropped(i);
        }
    }
    return more ? DecodedKey{} : Dropped(in.size());
}

// ESC "O" [modifier digits] and one byte: SS3 is a single shift, so the
// byte after it (and xterm's modifier digits before that) is the key's own.
DecodedKey DecodeSs3(std::string_view in, bool more) {
    int modifier = 0;
    for (size_t i = 2; i < in.size(); ++i) {
        char c = in[i];
        if (i >= MaxSequence) return Dropped(i);
        if (IsDigit(c)) {
            modifier = std::min(modifier * 10 + (c - '0'), int(EscapeTokenizer::MaxParam));
            continue;
        }
        int modifiers = modifier >= 1 ? modifier - 1 : 0;
        if (const KeyRow* row = FindRow(std::string{'\x1B', 'O', c}, View))
            return FromRow(row, i + 1, modifiers);
        return FromRow(FindRow(std::string{'\x1B', 'O', '_', c}, View), i + 1, modifiers);
    }
    return more ? DecodedKey{} : Dropped(in.size());
}

// ESC and one byte: Alt with a letter or a digit (an upper-case letter adds
// Shift), Alt with a key of the table, or else Escape itself, the next byte
// being a key of its own.
DecodedKey AltKey(char next) {
    if (next >= 'a' && next <= 'z') return Extended(2, LetterScan[next - 'a'], 0);
    if (next >= 'A' && next <= 'Z') return Extended(2, LetterScan[next - 'A'], ShiftHeldFlag);
    if (IsDigit(next)) return Extended(2, DigitScan[next - '0'], 0);
    if (const KeyRow* row = FindRow(std::string{'\x1B', next}, View)) return FromRow(row, 2, 0);
    return DecodedKey{1, "\x1B", 0};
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
        if (in.size() == 2) return more ? DecodedKey{} : AltKey('O');
        return DecodeSs3(in, more);
    }
    return AltKey(next);
}

// One UTF-8 character, read by the strict decoder both key streams share;
// its code page 437 byte or nothing.
DecodedKey DecodeUtf8(std::string_view in, bool more) {
    Utf8InputState state;
    for (size_t i = 0;; ++i) {
        if (i >= in.size()) return more ? DecodedKey{} : Dropped(i);
        char32_t cp = 0;
        switch (FeedUtf8(state, static_cast<uint8_t>(in[i]), cp)) {
            case Utf8Step::More:
                continue;
            case Utf8Step::Invalid:
                return Dropped(1);  // a stray continuation byte or an impossible lead
            case Utf8Step::Broken:
                return Dropped(i);  // the byte that broke it is read afresh
            case Utf8Step::Character: {
                std::optional<uint8_t> byte = UnicodeToCp437(cp);
                if (!byte) return Dropped(i + 1);
                return DecodedKey{i + 1, std::string(1, static_cast<char>(*byte)), 0};
            }
        }
    }
}

}  // namespace

std::string CallerCursorKey(char final) {
    const KeyRow* row = FindRow(std::string("\x1B[1;_") + final, CallerAtOnce);
    return row ? FromRow(row, 3, 0).Keys : std::string();
}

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
