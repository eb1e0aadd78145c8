// The terminal view's key decoder over what a sysop's terminal sends,
// arriving in pieces. Every call must take no more than it was given, a
// call told that nothing more is coming must take something, every key is
// one character or NUL and a scan code, and the keys must not depend on how
// the bytes were split. Then the same input picks keys of a PC keyboard as
// xterm and VT220 terminals send them (cursor and editing keys, F1 to F12,
// their Shift, Ctrl and Alt forms, Alt+letter, ASCII, UTF-8 characters of
// code page 437): however they arrive, each must come out as its PC key
// (the BIOS's scan codes), with the Shift flag when Shift was held.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/line/key_decoder.h"
#include "fuzz/fuzz_support.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "terminal key decoder: %s\n", what);
    std::abort();
}

// Decodes what is pending; with more, stops where the decoder waits.
void Decode(std::string& pending, bool more, std::string& keys) {
    while (!pending.empty()) {
        door::DecodedKey key = door::DecodeTerminalKey(pending, more);
        if (key.Consumed > pending.size()) Fail("took more bytes than it was given");
        if (key.Consumed == 0) {
            if (!more) Fail("waited although nothing more is coming");
            return;
        }
        if (key.Keys.size() > 2) Fail("a key of more than two characters");
        if (key.Keys.size() == 2 && key.Keys[0] != '\0') Fail("two characters without a NUL");
        if (key.Keys.size() == 1 && key.Keys[0] == '\0') Fail("a NUL without its scan code");
        keys += key.Keys;
        keys += char(key.Shift);
        pending.erase(0, key.Consumed);
    }
}

struct KnownKey {
    const char* Sent;  // what the terminal sends
    const char* Keys;  // the PC key: a character, or NUL and its scan code
    bool Shift;
};

// clang-format off
constexpr KnownKey KnownKeys[] = {
    {"\x1B[A", "\0\x48", false}, {"\x1B[B", "\0\x50", false},   // Up, Down
    {"\x1B[C", "\0\x4D", false}, {"\x1B[D", "\0\x4B", false},   // Right, Left
    {"\x1BOA", "\0\x48", false}, {"\x1BOD", "\0\x4B", false},   // the same in SS3 form
    {"\x1B[H", "\0\x47", false}, {"\x1B[F", "\0\x4F", false},   // Home, End
    {"\x1B[1~", "\0\x47", false}, {"\x1B[4~", "\0\x4F", false}, // Home, End (VT220)
    {"\x1B[2~", "\0\x52", false}, {"\x1B[3~", "\0\x53", false}, // Ins, Del
    {"\x1B[5~", "\0\x49", false}, {"\x1B[6~", "\0\x51", false}, // PgUp, PgDn
    {"\x1BOP", "\0\x3B", false}, {"\x1BOQ", "\0\x3C", false},   // F1, F2
    {"\x1BOR", "\0\x3D", false}, {"\x1BOS", "\0\x3E", false},   // F3, F4
    {"\x1B[15~", "\0\x3F", false}, {"\x1B[17~", "\0\x40", false}, // F5, F6
    {"\x1B[18~", "\0\x41", false}, {"\x1B[19~", "\0\x42", false}, // F7, F8
    {"\x1B[20~", "\0\x43", false}, {"\x1B[21~", "\0\x44", false}, // F9, F10
    {"\x1B[23~", "\0\x85", false}, {"\x1B[24~", "\0\x86", false}, // F11, F12
    {"\x1B[1;2P", "\0\x54", true}, {"\x1B[1;5P", "\0\x5E", false}, // Shift+F1, Ctrl+F1
    {"\x1B[1;3P", "\0\x68", false}, {"\x1B[Z", "\0\x0F", true},   // Alt+F1, Shift+Tab
    {"\x1B[1;5D", "\0\x73", false}, {"\x1B[1;5C", "\0\x74", false}, // Ctrl+Left, Ctrl+Right
    {"\x1B[1;2A", "\0\x48", true},                                  // Shift+Up
    {"\x1B" "a", "\0\x1E", false}, {"\x1Bx", "\0\x2D", false},       // Alt+A, Alt+X
    {"\x1Bh", "\0\x23", false}, {"\x1B" "c", "\0\x2E", false},       // Alt+H, Alt+C
    {"\xC3\xA9", "\x82", false}, {"\xE2\x94\x80", "\xC4", false}, // é, box line
    {"\xC2\xA3", "\x9C", false}, {"\r", "\r", false},              // £, Enter
};
// clang-format on

// Decodes what the terminal sent, in pieces, into keys, each with a byte
// that says whether Shift was held.
std::string DecodedKnownKeys(const std::string& sent, const std::vector<size_t>& pieces) {
    std::string pending, decoded;
    size_t at = 0;
    auto take = [&pending, &decoded](bool more) {
        while (!pending.empty()) {
            door::DecodedKey key = door::DecodeTerminalKey(pending, more);
            if (key.Consumed == 0) return;
            decoded += key.Keys;
            decoded += (key.Shift & door::ShiftHeldFlag) ? 'S' : '-';
            pending.erase(0, key.Consumed);
        }
    };
    for (size_t piece : pieces) {
        size_t n = std::min(piece, sent.size() - at);
        pending.append(sent, at, n);
        at += n;
        take(true);
    }
    pending.append(sent, at, std::string::npos);
    take(false);
    return decoded;
}

void CheckKnownKeys(const std::string& choices, const std::vector<size_t>& pieces) {
    std::string sent, expected;
    for (unsigned char choice : choices) {
        // Half the choices are printable ASCII, as typed between the keys.
        if (choice < 0x80) {
            char c = char(' ' + choice % 95);
            sent += c;
            expected += c;
            expected += '-';
            continue;
        }
        const KnownKey& key = KnownKeys[choice % (sizeof KnownKeys / sizeof KnownKeys[0])];
        sent += key.Sent;
        size_t length = key.Keys[0] == '\0' ? 2 : 1;
        expected.append(key.Keys, length);
        expected += key.Shift ? 'S' : '-';
    }
    if (DecodedKnownKeys(sent, pieces) != expected) Fail("a PC key decoded as another");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<size_t> pieces(input.ConsumeIntegralInRange<size_t>(0, 16));
    for (size_t& piece : pieces) piece = input.ConsumeIntegralInRange<size_t>(0, 32);
    std::string bytes = input.ConsumeRemainingBytesAsString();

    std::string whole = bytes;
    std::string wholeKeys;
    Decode(whole, false, wholeKeys);

    std::string pending;
    std::string splitKeys;
    size_t at = 0;
    for (size_t piece : pieces) {
        size_t n = std::min(piece, bytes.size() - at);
        pending.append(bytes, at, n);
        at += n;
        Decode(pending, true, splitKeys);
    }
    pending.append(bytes, at, std::string::npos);
    Decode(pending, false, splitKeys);
    if (splitKeys != wholeKeys) Fail("keys depend on how the bytes arrived");
    CheckKnownKeys(bytes, pieces);
    return 0;
}
