// The terminal's answer to the start-up probe: KivaCharset=auto asks an ANSI
// caller's terminal for its cursor's position once (how it draws UTF-8),
// and again (how it wraps) unless KivaWrap says it. The caller's stream is
// fuzzed keys with the terminal's answers ("ESC [ row ; column R") among
// them; the part of it before a fuzzed point has arrived when the probe
// starts, the rest comes after the probe, in fuzzed pieces each read on its
// own. Answers in time choose the set (column 2 after the one box-drawing
// character: UTF-8) and the wrap (any column but 1 after the blank written
// into column 80: late); the probe takes what arrived while it waited; the
// answers it gave up on never reach the keys, however the line cuts them,
// and every other byte that came after the probe does, in its order (keys
// that the wait ended in while they looked like an answer's start may come
// back too, as typed).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/core/session_record.h"
#include "door/line/caller_charset.h"
#include "door/line/charset_choice.h"
#include "door/line/fossil.h"
#include "door/line/line_state.h"
#include "fuzz/fuzz_support.h"

namespace {

using door::Session;
using door::Line;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "probe answer: %s\n", what);
    std::abort();
}

// Typed keys never make an answer of their own: no R (which ends one), and
// ASCII only, which reads the same in code page 437 and UTF-8.
std::string Keys(std::string bytes) {
    for (char& c : bytes) {
        c = char(c & 0x7F);
        if (c == 'R') c = 'r';
    }
    return bytes;
}

// Everything the door takes from the line now.
std::string ReadLine() {
    std::string got;
    while (door::FossilByteReady()) got += char(door::FossilReceiveByte());
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    int wrapSetting = input.ConsumeIntegralInRange(0, 2);  // unset, late, pc
    int asked = wrapSetting == 0 ? 2 : 1;
    struct Answer {
        unsigned Row, Column;
    } answers[2];
    for (Answer& a : answers) {
        // Past what 16 bits hold too: a terminal may say anything.
        a.Row = input.ConsumeIntegralInRange(0u, 999999u);
        a.Column = input.ConsumeIntegralInRange(0u, 999999u);
    }
    size_t split = input.ConsumeIntegralInRange<size_t>(0, 200);
    std::vector<size_t> pieces(input.ConsumeIntegralInRange<size_t>(0, 12));
    for (size_t& piece : pieces) piece = input.ConsumeIntegralInRange<size_t>(1, 16);

    // The stream: keys, an answer, keys, (an answer, keys), and where each
    // answer lies in it.
    std::string stream;
    size_t begins[2], ends[2];
    for (int i = 0; i < asked; ++i) {
        stream += Keys(door::fuzz::TakeFile(input, 24));
        begins[i] = stream.size();
        stream += "\x1B[" + std::to_string(answers[i].Row) + ";" +
                  std::to_string(answers[i].Column) + "R";
        ends[i] = stream.size();
    }
    stream += Keys(input.ConsumeRemainingBytesAsString());
    split = std::min(split, stream.size());

    Session.KitStarted = true;
    Session.LocalMode = false;
    Session.AnsiMode = true;
    Session.ExitInfo.TimeLimit = 60;
    setenv("KivaCharset", "auto", 1);
    if (wrapSetting != 0) setenv("KivaWrap", wrapSetting == 1 ? "late" : "pc", 1);
    door::fuzz::Caller caller(false);
    door::FossilOpen();
    caller.Send(stream.substr(0, split));

    std::string keys;
    door::fuzz::RunAsProgram(
        [&] {
            door::ChooseCallerCharset();
            // The door's probe and its erasing went out; the caller reads them.
            caller.Received();
            size_t at = split;
            for (size_t piece : pieces) {
                if (at >= stream.size()) break;
                caller.Send(stream.substr(at, piece));
                at += std::min(piece, stream.size() - at);
                keys += ReadLine();
            }
            if (at < stream.size()) caller.Send(stream.substr(at));
            keys += ReadLine();
        },
        false);

    // What the promises give: the answers complete before the probe's time
    // ran out were taken; the keys are what came after the probe, less the
    // answers still due.
    int inTime = 0;
    while (inTime < asked && ends[inTime] <= split) ++inTime;
    bool utf8 = inTime >= 1 && answers[0].Column == 2;
    bool late = wrapSetting == 1 || (wrapSetting == 0 && inTime == 2 && answers[1].Column != 1);
    std::string expected;
    // Typed keys that the probe's wait ended in, when they could still have
    // been the start of an answer (ESC, ESC [, digits, ;): the door may take
    // them with the wait or hand them back as keys, as they were typed,
    // once they turn out to be no answer.
    std::string handedBack;
    if (inTime < asked) {
        size_t esc = stream.rfind('\x1B', split == 0 ? 0 : split - 1);
        if (esc != std::string::npos && esc < split && esc != begins[inTime]) {
            std::string run = stream.substr(esc, split - esc);
            bool begun = run.size() == 1 || (run[1] == '[' && run.find_first_not_of("0123456789;", 2) ==
                                                                   std::string::npos &&
                                             std::count(run.begin(), run.end(), ';') <= 1);
            if (begun) handedBack = run;
        }
    }
    if (inTime == asked) {
        expected = stream.substr(ends[asked - 1]);
    } else {
        for (size_t i = split; i < stream.size(); ++i) {
            bool inAnswer = false;
            for (int a = inTime; a < asked; ++a) inAnswer |= i >= begins[a] && i < ends[a];
            if (!inAnswer) expected += stream[i];
        }
    }
    if ((Session.LineCharset == door::CharsetUtf8) != utf8) Fail("the character set chosen");
    if (Line.LineWrapsLate != late) Fail("the wrap chosen");
    if (keys != expected && (handedBack.empty() || keys != handedBack + expected)) {
        auto shown = [](const std::string& bytes) {
            std::string text;
            for (unsigned char c : bytes) {
                char hex[5];
                std::snprintf(hex, sizeof hex, c < 32 || c > 126 ? "\\x%02X" : "%c", c);
                text += hex;
            }
            return text;
        };
        std::fprintf(stderr, "stream %s, %zu before the probe\nkeys %s\nwant %s\n",
                     shown(stream).c_str(), split, shown(keys).c_str(), shown(expected).c_str());
        Fail("the keys are not what the caller typed after the probe");
    }
    return 0;
}
