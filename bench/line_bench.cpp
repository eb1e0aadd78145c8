// Idle cost and reaction time of the caller's line, run by hand:
//   line_bench [idle seconds]
// 1. Processor time used while the door waits with no input in its idle
//    loop (ReleaseTimeSlice + FossilByteReady) on a socket line.
// 2. Time from a byte written on the caller's end to FossilByteReady
//    reporting it inside that loop (median and worst of many).
// 3. Bytes per second through FossilSendText one byte at a time, as the
//    output pass sends, to a caller that reads as fast as it can.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/local_console.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

int OpenLine() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return -1;
    setenv("KivaLine", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    door::ResetSession();
    door::FossilSetPort(0);
    door::FossilOpen();
    return fds[1];
}

void Idle(double seconds) {
    int caller = OpenLine();
    long passes = 0;
    double cpu = CpuSeconds();
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        door::FossilByteReady();
        door::ReleaseTimeSlice();
        ++passes;
    }
    cpu = CpuSeconds() - cpu;
    std::printf("idle: %.1f s waited, %.4f s of processor (%.3f %% of a core), %ld passes\n",
                seconds, cpu, 100.0 * cpu / seconds, passes);
    door::FossilClose();
    close(caller);
}

void Reaction(int samples) {
    int caller = OpenLine();
    std::atomic<int64_t> sentAt{0};
    std::atomic<bool> taken{true};
    std::thread writer([&] {
        std::mt19937 random(7);
        for (int i = 0; i < samples; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 30000));
            while (!taken.load()) std::this_thread::yield();
            taken = false;
            sentAt = Clock::now().time_since_epoch().count();
            char b = 'k';
            if (write(caller, &b, 1) != 1) return;
        }
    });
    std::vector<double> micros;
    while (int(micros.size()) < samples) {
        if (door::FossilByteReady()) {
            int64_t now = Clock::now().time_since_epoch().count();
            door::FossilReceiveByte();
            micros.push_back(double(now - sentAt.load()) / 1000.0);
            taken = true;
        } else {
            door::ReleaseTimeSlice();
        }
    }
    writer.join();
    std::sort(micros.begin(), micros.end());
    std::printf("reaction: %d bytes, median %.1f us, 90%% %.1f us, worst %.1f us\n", samples,
                micros[micros.size() / 2], micros[micros.size() * 9 / 10], micros.back());
    door::FossilClose();
    close(caller);
}

void Output(size_t bytes) {
    int caller = OpenLine();
    std::thread reader([&] {
        std::vector<char> buf(65536);
        size_t got = 0;
        while (got < bytes) {
            ssize_t n = read(caller, buf.data(), buf.size());
            if (n <= 0) return;
            got += size_t(n);
        }
    });
    auto start = Clock::now();
    for (size_t i = 0; i < bytes; ++i) door::FossilSendText(std::string_view("x", 1));
    door::FossilWaitDrained();
    reader.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("output: %zu bytes one at a time in %.3f s, %.2f MB/s\n", bytes, seconds,
                double(bytes) / seconds / 1e6);
    door::FossilClose();
    close(caller);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("KivaLocal", "none", 1);
    door::ConStartView();
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    Idle(seconds);
    Reaction(300);
    Output(2'000'000);
    door::ConEndView();
    return 0;
}
