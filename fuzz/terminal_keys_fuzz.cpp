// The terminal view's key decoder over what a sysop's terminal sends,
// arriving in pieces. Every call must take no more than it was given, a
// call told that nothing more is coming must take something, every key is
// one character or NUL and a scan code, and the keys must not depend on how
// the bytes were split.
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
    return 0;
}
