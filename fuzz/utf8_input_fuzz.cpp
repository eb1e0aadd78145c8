// Typed UTF-8 from a caller in UTF-8 mode: any bytes, cut into reads at any
// points. The decoder must give the same keys however the bytes are cut,
// never more than one byte beyond what it is given, and keep every ASCII
// byte (a CR after a broken sequence above all). Then the same bytes reach
// the key poll over a raw or telnet line that may hang up mid-character,
// and the door's own output goes back through the encoder.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/core/session_record.h"
#include "door/line/caller_charset.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/output/door_output.h"
#include "fuzz/fuzz_support.h"

using door::Session;

namespace {

std::string Decode(const std::string& bytes, const std::vector<size_t>& cuts) {
    door::Utf8InputState state;
    std::string out;
    size_t at = 0;
    for (size_t cut : cuts) {
        size_t end = cut < at ? at : cut > bytes.size() ? bytes.size() : cut;
        size_t before = out.size();
        door::DecodeUtf8Input(state, reinterpret_cast<const uint8_t*>(bytes.data()) + at, end - at,
                              out);
        if (out.size() - before > end - at + 1) std::abort();
        at = end;
    }
    return out;
}

std::string AsciiBut(const std::string& s) {
    std::string kept;
    for (char c : s)
        if (uint8_t(c) < 0x80 && c != '?') kept += c;
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    bool telnet = input.ConsumeBool();
    std::vector<size_t> cuts;
    for (int n = input.ConsumeIntegralInRange(0, 8); n > 0; --n)
        cuts.push_back(input.ConsumeIntegralInRange<size_t>(0, 4096));
    std::string bytes = input.ConsumeRemainingBytesAsString();

    std::vector<size_t> sortedCuts = cuts;
    for (size_t& cut : sortedCuts) cut = std::min(cut, bytes.size());
    std::sort(sortedCuts.begin(), sortedCuts.end());
    sortedCuts.push_back(bytes.size());
    std::string whole = Decode(bytes, {bytes.size()});
    if (Decode(bytes, sortedCuts) != whole) std::abort();
    if (AsciiBut(whole) != AsciiBut(bytes)) std::abort();

    std::string encoded;
    door::EncodeUtf8ForLine(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), encoded);
    door::CursorReport report;
    for (char c : bytes) report.Feed(uint8_t(c));

    Session.KitStarted = true;
    Session.LocalMode = false;
    Session.AnsiMode = true;
    Session.ExitInfo.TimeLimit = 60;
    Session.ExitInfo.StatusLine = 1;
    door::fuzz::Caller caller(telnet);
    door::FossilOpen();
    Session.LineCharset = door::CharsetUtf8;
    door::fuzz::RunAsProgram([&] {
        door::InstallDoorDevice();
        size_t at = 0;
        for (size_t cut : sortedCuts) {
            if (cut < at) continue;
            caller.Send(bytes.substr(at, cut - at));
            at = cut;
            for (int n = 0; n < 1024 && door::KeyAvailable(); ++n) door::GetKey();
            // Literal: the codes that wait for a key or a second are not what
            // this target is about.
            door::DoorWriteLiteral(bytes.substr(0, 64));
            caller.Drain();
        }
        caller.HangUp();
        for (int n = 0; n < 1024 && door::KeyAvailable(); ++n) door::GetKey();
    });
    return 0;
}
