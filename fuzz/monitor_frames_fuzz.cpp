// The frames the monitor program reads from the door: a stream of the
// door's messages (screens with any cursor, bells, screens of a wrong size,
// messages of other kinds, a few raw bytes between them), arriving in
// fuzzed pieces, each taken as it comes. The screen memory then holds the
// last whole screen that arrived before anything that is not the protocol
// (a payload over the limit), the cursor on the screen (as sent when it was
// on the screen), and it is the same however the pieces fell; the reader
// is broken exactly when such a payload came.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/core/session_record.h"
#include "door/line/monitor_protocol.h"
#include "fuzz/fuzz_support.h"
#include "tools/monitor_reads.h"

namespace {

namespace monitor = door::monitor;
using door::Session;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "monitor frames: %s\n", what);
    std::abort();
}

// A message as the protocol frames it: its type, its length (two bytes,
// low first) and its payload; the length as given, so that it may lie.
std::string Framed(uint8_t type, size_t length, const std::string& payload) {
    std::string bytes{char(type), char(length & 0xFF), char(length >> 8 & 0xFF)};
    return bytes + payload;
}

struct Screen {
    bool Came = false;
    uint8_t Column = 0, Row = 0;
    std::string Cells;
};

// The last whole screen in the stream, read by the protocol's framing up
// to the first length over the limit; broken when there is one.
Screen LastScreen(const std::string& stream, bool& broken) {
    Screen last;
    broken = false;
    for (size_t at = 0; at + 3 <= stream.size();) {
        size_t length = uint8_t(stream[at + 1]) | size_t(uint8_t(stream[at + 2])) << 8;
        if (length > monitor::MaxPayload) {
            broken = true;
            break;
        }
        if (at + 3 + length > stream.size()) break;
        if (stream[at] == char(monitor::Screen) && length == monitor::ScreenPayloadBytes) {
            last.Came = true;
            last.Column = uint8_t(stream[at + 3]);
            last.Row = uint8_t(stream[at + 4]);
            last.Cells = stream.substr(at + 5, length - 2);
        }
        at += 3 + length;
    }
    return last;
}

// Feeds the stream to a fresh reader in pieces, taking the messages after
// each; what the screen memory holds then.
std::string Read(const std::string& stream, const std::vector<size_t>& pieces, bool& broken) {
    door::ResetSession();
    monitor::MessageReader reader;
    size_t at = 0;
    for (size_t piece : pieces) {
        size_t n = std::min(piece, stream.size() - at);
        reader.Append(std::string_view(stream).substr(at, n));
        at += n;
        monitor_reads::TakeDoorMessages(reader);
    }
    reader.Append(std::string_view(stream).substr(at));
    monitor_reads::TakeDoorMessages(reader);
    broken = reader.Broken();
    std::string screen(reinterpret_cast<const char*>(Session.Screen), sizeof Session.Screen);
    return std::string{char(Session.CursorX), char(Session.CursorY)} + screen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<size_t> pieces(input.ConsumeIntegralInRange<size_t>(0, 24));
    for (size_t& piece : pieces) piece = input.ConsumeIntegralInRange<size_t>(1, 5000);
    std::string stream;
    while (input.remaining_bytes() > 0 && stream.size() < 64 * 1024) {
        switch (input.ConsumeIntegralInRange(0, 5)) {
            case 0:
            case 1: {
                // A screen: the cursor, and cells in a pattern from two bytes.
                std::string payload{char(input.ConsumeIntegral<uint8_t>()),
                                    char(input.ConsumeIntegral<uint8_t>())};
                uint8_t first = input.ConsumeIntegral<uint8_t>(), step = input.ConsumeIntegral<uint8_t>();
                for (size_t i = 0; i + 2 < monitor::ScreenPayloadBytes; ++i)
                    payload += char(first + i * step);
                stream += Framed(monitor::Screen, payload.size(), payload);
                break;
            }
            case 2:
                stream += Framed(monitor::Bell, 0, "");
                break;
            case 3: {
                // Another kind of message, or a screen of a wrong size.
                uint8_t type = input.ConsumeBool() ? monitor::Screen : input.ConsumeIntegral<uint8_t>();
                std::string payload = door::fuzz::TakeFile(input, 64);
                stream += Framed(type, payload.size(), payload);
                break;
            }
            case 4: {
                // A header whose length may lie, past the limit too.
                uint8_t type = input.ConsumeIntegral<uint8_t>();
                size_t length = input.ConsumeIntegral<uint16_t>();
                stream += Framed(type, length, "");
                break;
            }
            default:
                stream += door::fuzz::TakeFile(input, 8);
                break;
        }
    }

    bool wantBroken = false;
    Screen last = LastScreen(stream, wantBroken);
    bool broken = false, wholeBroken = false;
    std::string got = Read(stream, pieces, broken);
    if (got != Read(stream, {}, wholeBroken) || broken != wholeBroken)
        Fail("the screen depends on how the stream arrived");
    if (broken != wantBroken) Fail(broken ? "broken by a stream of the protocol" : "a payload over the limit taken");
    auto column = uint8_t(got[0]), row = uint8_t(got[1]);
    if (column < 1 || column > 80 || row < 1 || row > 25) Fail("the cursor off the screen");
    if (!last.Came) return 0;
    if (got.compare(2, last.Cells.size(), last.Cells) != 0) Fail("the screen is not the last one sent");
    if (last.Column >= 1 && last.Column <= 80 && column != last.Column) Fail("the cursor's column");
    if (last.Row >= 1 && last.Row <= 25 && row != last.Row) Fail("the cursor's row");
    return 0;
}
