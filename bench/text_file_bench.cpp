// Throughput of the text-file display: a large ANSI display file shown to a
// caller whose line takes everything (a socket pair drained by a thread),
// without stop keys (each 128-byte chunk one write) and with stop keys armed
// (every byte then passes the stop-key check of the output pass).
// Run by hand: build with -DKIVA_BENCH=ON, then bench/text_file_bench.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/drained_line.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/sysop/text_display.h"

namespace {

using namespace door;

// About 1 MB of ANSI art with a backquote colour code on every row.
std::string AnsiFile() {
    std::string text;
    const char* colours[] = {"\x1B[0;36m", "\x1B[1;33;44m", "`f12:", "\x1B[37;40m"};
    for (int screen = 0; text.size() < (1 << 20); ++screen) {
        text += "\x1B[2J\x1B[H";
        for (int row = 1; row <= 23; ++row) {
            text += "\x1B[" + std::to_string(row) + ";3H";
            text += colours[(screen + row) % 4];
            text += "\xC9\xCD\xCD\xCD\xCD\xBB The last callers to this board ";
            text += "\xB3 Someone from somewhere   17:30 \xB0\xB1\xB2\xDB\r\n";
        }
    }
    return text;
}

void ShowFile(benchmark::State& state, const char* stopKeys) {
    setenv("KivaLocal", "none", 1);
    ResetSession();
    ConStartView();
    DrainedLine line;
    FossilSetPort(0);
    FossilOpen();
    Session.KitStarted = true;
    Session.AnsiMode = true;
    Session.ExitInfo.StatusLine = 10;
    Session.ExitInfo.TimeLimit = 60;
    Session.LocalAttr = Session.RemoteAttr = 7;
    InstallDoorDevice();

    std::string path = std::filesystem::temp_directory_path() / "kiva-bench-show.ans";
    const std::string file = AnsiFile();
    std::ofstream(path, std::ios::binary) << file;
    for (auto _ : state) ShowTextFile(path, stopKeys, false);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    std::filesystem::remove(path);
    RemoveDoorDevice();
    FossilClose();
    ConEndView();
}
void ShowTextFileWithoutStopKeys(benchmark::State& state) {
    ShowFile(state, "");
}
void ShowTextFileWithStopKeys(benchmark::State& state) {
    ShowFile(state, "Ss");
}

BENCHMARK(ShowTextFileWithoutStopKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(ShowTextFileWithStopKeys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
