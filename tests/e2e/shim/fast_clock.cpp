// A clock for end-to-end runs, preloaded into the built program: the monotonic
// clock runs FAST_CLOCK_SCALE times as fast as the real one from the first
// reading on, so that a caller's minutes (and any other wait the door measures
// on that clock) pass in seconds. The wall clock is left as it is.
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

#include <cstdint>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);

int64_t Nanoseconds(const timespec& ts) {
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

extern "C" int clock_gettime(clockid_t id, timespec* ts) {
    static auto real = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    static const char* factor = getenv("FAST_CLOCK_SCALE");
    static const int64_t scale = factor ? atoll(factor) : 1;
    static int64_t start = -1;
    if (!real) return -1;
    int result = real(id, ts);
    if (result != 0 || scale <= 1 || id != CLOCK_MONOTONIC) return result;
    int64_t now = Nanoseconds(*ts);
    if (start < 0) start = now;
    int64_t scaled = start + (now - start) * scale;
    ts->tv_sec = time_t(scaled / 1000000000);
    ts->tv_nsec = long(scaled % 1000000000);
    return 0;
}
