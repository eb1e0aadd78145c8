// Throughput of the door's output pass: a large ANSI screen file written
// through the text device to a caller's line that takes everything (a socket
// pair drained by a thread), with the headless local console following.
// Run by hand: build with -DKIVA_BENCH=ON, then bench/output_bench.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/drained_line.h"
#include "door/core/session_record.h"
#include "door/line/caller_charset.h"
#include "door/line/fossil.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"

namespace {

using namespace door;

// About 1 MB of ANSI art: colour changes, cursor moves, box drawing and text.
std::string AnsiFile() {
    std::string text;
    const char* colours[] = {"\x1B[0;36m", "\x1B[1;33;44m", "\x1B[0;1;31m", "\x1B[37;40m"};
    for (int screen = 0; text.size() < (1 << 20); ++screen) {
        text += "\x1B[2J\x1B[H";
        for (int row = 1; row <= 23; ++row) {
            text += "\x1B[" + std::to_string(row) + ";3H";
            text += colours[(screen + row) % 4];
            text += "\xC9\xCD\xCD\xCD\xCD\xBB The last callers to this board ";
            text += colours[(screen + row + 1) % 4];
            text += "\xB3 Someone from somewhere   17:30 ";
            text += "\x1B[5C\xB0\xB1\xB2\xDB\r\n";
        }
    }
    return text;
}

// About 1 MB of the same screens drawn with the door's own codes instead:
// backquote colours and moves, a ^K and a ^F field on every row, and a
// repeat code.
std::string CodesFile() {
    std::string text;
    const char* colours[] = {"`a3:", "`a30:", "`f12:", "`a7:"};
    for (int screen = 0; text.size() < (1 << 20); ++screen) {
        text += "`g1,1:";
        for (int row = 1; row <= 23; ++row) {
            text += "`g3," + std::to_string(row) + ":";
            text += colours[(screen + row) % 4];
            text += "\xC9\xCD\xCD\xCD\xCD\xBB The last callers to this board ";
            text += colours[(screen + row + 1) % 4];
            text +=
                "\xB3 \x06"
                "A from \x06"
                "B on line \x0BW   17:30 ";
            text += "`x+5:\xB0\xB1\xB2\xDB\r\n";
        }
    }
    return text;
}

void RunOutputPass(benchmark::State& state, bool withLine, const std::string& file,
                   uint8_t charset = CharsetCp437) {
    setenv("KivaLocal", "none", 1);
    ResetSession();
    ConStartView();
    DrainedLine line;
    if (withLine) {
        FossilSetPort(0);
        FossilOpen();
        Session.LineCharset = charset;
    } else {
        Session.LocalMode = true;  // no caller: the carrier watch stays quiet
    }
    Session.KitStarted = true;
    Session.AnsiMode = true;
    Session.ExitInfo.StatusLine = 10;
    Session.ExitInfo.TimeLimit = 60;
    Session.LocalAttr = Session.RemoteAttr = 7;
    Session.ExitInfo.UserName = "Someone Somewhere";
    Session.ExitInfo.Location = "Somewhere";
    Session.Node = 1;
    InstallDoorDevice();

    const size_t piece = size_t(state.range(0));
    for (auto _ : state) {
        for (size_t at = 0; at < file.size(); at += piece)
            DoorWrite(std::string_view(file).substr(at, piece));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    RemoveDoorDevice();
    FossilClose();
    ConEndView();
}
void OutputPassAnsi(benchmark::State& state) {
    RunOutputPass(state, true, AnsiFile());
}
// The same to a caller whose terminal speaks UTF-8: every text byte above
// ASCII goes out as its glyph's two or three bytes.
void OutputPassAnsiUtf8(benchmark::State& state) {
    RunOutputPass(state, true, AnsiFile(), CharsetUtf8);
}
// The same without a caller: the pass, the key poll and the local screen only.
void OutputPassLocalOnly(benchmark::State& state) {
    RunOutputPass(state, false, AnsiFile());
}
// Screens drawn with control codes, which the expander carries out.
void OutputPassCodes(benchmark::State& state) {
    RunOutputPass(state, true, CodesFile());
}

// Write calls of one line's size and of a text-file reader's block.
BENCHMARK(OutputPassAnsi)->Arg(80)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(OutputPassAnsiUtf8)->Arg(80)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(OutputPassLocalOnly)->Arg(80)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(OutputPassCodes)->Arg(80)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
