// Telnet receive: the caller's raw bytes, in one read and split into any
// number of reads, must give the same data bytes, the same replies and the
// same state at the end; data never outgrows what was fed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "door/line/telnet.h"
#include "fuzz/fuzz_support.h"

namespace {

void Mismatch(const char* what) {
    std::fprintf(stderr, "telnet receive: %s differs between one read and split reads\n", what);
    std::abort();
}

bool SameState(const door::TelnetState& a, const door::TelnetState& b) {
    return a.Mode == b.Mode && a.Verb == b.Verb && a.AfterCr == b.AfterCr &&
           std::memcmp(a.Us, b.Us, sizeof a.Us) == 0 &&
           std::memcmp(a.Him, b.Him, sizeof a.Him) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    bool offered = input.ConsumeBool();
    std::vector<size_t> pieces(input.ConsumeIntegralInRange<size_t>(0, 16));
    for (size_t& piece : pieces) piece = input.ConsumeIntegralInRange<size_t>(0, 64);
    std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();

    door::TelnetState whole{};
    door::TelnetState split{};
    if (offered) {
        door::TelnetOffer(whole);
        door::TelnetOffer(split);
    }

    std::string wholeData, wholeReplies;
    door::TelnetReceive(whole, bytes.data(), bytes.size(), wholeData, wholeReplies);
    if (wholeData.size() > bytes.size()) {
        std::fprintf(stderr, "telnet receive: more data than bytes fed\n");
        std::abort();
    }

    std::string splitData, splitReplies;
    size_t at = 0;
    for (size_t piece : pieces) {
        size_t n = std::min(piece, bytes.size() - at);
        door::TelnetReceive(split, bytes.data() + at, n, splitData, splitReplies);
        at += n;
    }
    door::TelnetReceive(split, bytes.data() + at, bytes.size() - at, splitData, splitReplies);

    if (splitData != wholeData) Mismatch("data");
    if (splitReplies != wholeReplies) Mismatch("replies");
    if (!SameState(split, whole)) Mismatch("state");
    return 0;
}
