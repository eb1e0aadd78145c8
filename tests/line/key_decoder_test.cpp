// The terminal key decoder as a table: what a terminal sends, and the PC key
// characters, shift flags and bytes consumed that it must give.
#include "door/line/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "door/line/caller_charset.h"

namespace door {
namespace {

std::string Ext(int code) {
    return std::string{'\0', static_cast<char>(code)};
}

struct KeyCase {
    const char* Name;
    std::string Input;
    bool More;  // more input may still arrive
    size_t Consumed;
    std::string Keys;
    uint8_t Shift;
};

const KeyCase Cases[] = {
    // Function keys, in the xterm, VT220 and Linux console forms.
    {"F1 ss3", "\x1BOP", true, 3, Ext(59), 0},
    {"F4 ss3", "\x1BOS", true, 3, Ext(62), 0},
    {"F1 vt220", "\x1B[11~", true, 5, Ext(59), 0},
    {"F5", "\x1B[15~", true, 5, Ext(63), 0},
    {"F6", "\x1B[17~", true, 5, Ext(64), 0},
    {"F9", "\x1B[20~", true, 5, Ext(67), 0},
    {"F10", "\x1B[21~", true, 5, Ext(68), 0},
    {"F1 linux", "\x1B[[A", true, 4, Ext(59), 0},
    {"F5 linux", "\x1B[[E", true, 4, Ext(63), 0},
    {"Shift F1", "\x1B[1;2P", true, 6, Ext(84), ShiftHeldFlag},
    {"Ctrl F10", "\x1B[21;5~", true, 7, Ext(103), 0},
    {"Alt F2", "\x1B[1;3Q", true, 6, Ext(105), 0},
    {"F11", "\x1B[23~", true, 5, Ext(133), 0},
    // Cursor block.
    {"Up", "\x1B[A", true, 3, Ext(72), 0},
    {"Down", "\x1B[B", true, 3, Ext(80), 0},
    {"Right", "\x1B[C", true, 3, Ext(77), 0},
    {"Left", "\x1B[D", true, 3, Ext(75), 0},
    {"Up application mode", "\x1BOA", true, 3, Ext(72), 0},
    {"Home", "\x1B[H", true, 3, Ext(71), 0},
    {"Home vt220", "\x1B[1~", true, 4, Ext(71), 0},
    {"Home rxvt", "\x1B[7~", true, 4, Ext(71), 0},
    {"End", "\x1B[F", true, 3, Ext(79), 0},
    {"End ss3", "\x1BOF", true, 3, Ext(79), 0},
    {"End vt220", "\x1B[4~", true, 4, Ext(79), 0},
    {"PgUp", "\x1B[5~", true, 4, Ext(73), 0},
    {"PgDn", "\x1B[6~", true, 4, Ext(81), 0},
    {"Ins", "\x1B[2~", true, 4, Ext(82), 0},
    {"Del", "\x1B[3~", true, 4, Ext(83), 0},
    {"Ctrl Left", "\x1B[1;5D", true, 6, Ext(115), 0},
    {"Shift Up", "\x1B[1;2A", true, 6, Ext(72), ShiftHeldFlag},
    {"Shift Tab", "\x1B[Z", true, 3, Ext(15), ShiftHeldFlag},
    {"keypad Enter", "\x1BOM", true, 3, "\r", 0},
    // Alt + letter: the letter's scan code; an upper-case letter adds Shift.
    {"Alt A",
     "\x1B"
     "a",
     true, 2, Ext(30), 0},
    {"Alt C",
     "\x1B"
     "c",
     true, 2, Ext(46), 0},
    {"Alt G", "\x1Bg", true, 2, Ext(34), 0},
    {"Alt H", "\x1Bh", true, 2, Ext(35), 0},
    {"Alt L", "\x1Bl", true, 2, Ext(38), 0},
    {"Alt N", "\x1Bn", true, 2, Ext(49), 0},
    {"Alt O", "\x1Bo", true, 2, Ext(24), 0},
    {"Alt Q", "\x1Bq", true, 2, Ext(16), 0},
    {"Alt S", "\x1Bs", true, 2, Ext(31), 0},
    {"Alt Z", "\x1Bz", true, 2, Ext(44), 0},
    {"Alt Shift C",
     "\x1B"
     "C",
     true, 2, Ext(46), ShiftHeldFlag},
    {"Alt Shift Q", "\x1BQ", true, 2, Ext(16), ShiftHeldFlag},
    {"Alt Shift O, once nothing follows", "\x1BO", false, 2, Ext(24), ShiftHeldFlag},
    {"Alt 1",
     "\x1B"
     "1",
     true, 2, Ext(120), 0},
    {"Alt 0",
     "\x1B"
     "0",
     true, 2, Ext(129), 0},
    // Escape itself, and sequences still arriving.
    {"lone ESC waits", "\x1B", true, 0, "", 0},
    {"lone ESC is Escape", "\x1B", false, 1, "\x1B", 0},
    {"ESC [ waits", "\x1B[", true, 0, "", 0},
    {"ESC [ then nothing is Escape", "\x1B[", false, 1, "\x1B", 0},
    {"ESC O waits", "\x1BO", true, 0, "", 0},
    {"CSI parameters wait", "\x1B[1;5", true, 0, "", 0},
    {"ESC ESC", "\x1B\x1B[A", true, 1, "\x1B", 0},
    {"ESC then a control", "\x1B\r", true, 2, Ext(28), 0},
    {"ESC then punctuation", "\x1B!", true, 1, "\x1B", 0},
    // Unknown or broken sequences are dropped whole.
    {"unknown CSI", "\x1B[99~", true, 5, "", 0},
    {"mouse report prefix", "\x1B[<0;1;1M", true, 9, "", 0},
    {"CSI cut by a control byte", "\x1B[1\r", true, 3, "", 0},
    {"over-long CSI", "\x1B[" + std::string(40, '1') + "~", true, 32, "", 0},
    // Plain keys.
    {"letter", "x", true, 1, "x", 0},
    {"Enter", "\r", true, 1, "\r", 0},
    {"Backspace DEL", "\x7F", true, 1, "\b", 0},
    {"Backspace BS", "\b", true, 1, "\b", 0},
    {"Ctrl C", "\x03", true, 1, "\x03", 0},
    {"Ctrl @ (NUL) keeps its own scan code", std::string(1, '\0') + "H", true, 1, Ext(3), 0},
    {"Tab", "\t", true, 1, "\t", 0},
    {"only the first key", "ab", true, 1, "a", 0},
    // UTF-8 back to code page 437.
    {"e acute", "\xC3\xA9", true, 2, "\x82", 0},
    {"sharp s", "\xC3\x9F", true, 2, "\xE1", 0},
    {"box corner", "\xE2\x95\x94", true, 3, "\xC9", 0},
    {"full block", "\xE2\x96\x88", true, 3, "\xDB", 0},
    {"heart", "\xE2\x99\xA5", true, 3, "\x03", 0},
    {"house", "\xE2\x8C\x82", true, 3, "\x7F", 0},
    {"no glyph: euro", "\xE2\x82\xAC", true, 3, "", 0},
    {"no glyph: emoji", "\xF0\x9F\x98\x80", true, 4, "", 0},
    {"partial UTF-8 waits", "\xE2\x95", true, 0, "", 0},
    {"partial UTF-8 at the end", "\xE2\x95", false, 2, "", 0},
    {"stray continuation",
     "\xA9"
     "a",
     true, 1, "", 0},
    {"bad continuation",
     "\xC3"
     "a",
     true, 1, "", 0},
    {"overlong lead", "\xC0\xAF", true, 1, "", 0},
    {"empty", "", false, 0, "", 0},
};

TEST(KeyDecoder, Table) {
    for (const KeyCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        DecodedKey key = DecodeTerminalKey(c.Input, c.More);
        EXPECT_EQ(key.Consumed, c.Consumed);
        EXPECT_EQ(key.Keys, c.Keys);
        EXPECT_EQ(key.Shift, c.Shift);
    }
}

// Every letter after ESC has the PC scan code of its key, in keyboard rows.
TEST(KeyDecoder, AltLettersFollowThePcKeyboardRows) {
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const int firstCode[] = {16, 30, 44};
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; rows[r][i] != '\0'; ++i) {
            std::string input = std::string("\x1B") + rows[r][i];
            DecodedKey key = DecodeTerminalKey(input, true);
            EXPECT_EQ(key.Keys, Ext(firstCode[r] + i)) << rows[r][i];
        }
    }
}

// The terminal view reads UTF-8 as strictly as the caller's line does: an
// overlong form, a surrogate or a code point past U+10FFFF is no key, on
// either stream, and neither is any byte of it.
TEST(KeyDecoder, RefusesTheUtf8TheCallersLineRefuses) {
    const char* cases[] = {"\xE0\x81\x81", "\xC1\x81", "\xF0\x80\x81\x81", "\xED\xA0\x80",
                           "\xF4\x90\x80\x80"};
    for (std::string input : cases) {
        SCOPED_TRACE(testing::PrintToString(input));
        std::string keys;
        for (std::string rest = input; !rest.empty();) {
            DecodedKey key = DecodeTerminalKey(rest, false);
            ASSERT_GT(key.Consumed, 0u);
            keys += key.Keys;
            rest.erase(0, key.Consumed);
        }
        EXPECT_EQ(keys, "");
        Utf8InputState state;
        std::string typed;
        DecodeUtf8Input(state, reinterpret_cast<const uint8_t*>(input.data()), input.size(), typed);
        EXPECT_EQ(typed.find_first_not_of('?'), std::string::npos) << typed;
    }
}

// A burst of input decodes key after key to the end, whatever the bytes.
TEST(KeyDecoder, EveryByteStringIsConsumed) {
    std::string input =
        "\x1B[A\x1BOP\x1B"
        "c\xC3\xA9\x1B[99~\xFF\x1B[1;5\x1B";
    std::string keys;
    size_t steps = 0;
    while (!input.empty()) {
        DecodedKey key = DecodeTerminalKey(input, false);
        ASSERT_GT(key.Consumed, 0u);
        input.erase(0, key.Consumed);
        keys += key.Keys;
        ASSERT_LT(++steps, 100u);
    }
    EXPECT_EQ(keys, Ext(72) + Ext(59) + Ext(46) + "\x82" + "\x1B");
}

}  // namespace
}  // namespace door
