// Local date and time of day, from the system clock or fixed by a test.
#include "door/platform/date_time.h"

#include <sys/time.h>
#include <time.h>

namespace door {

namespace {
const LocalDateTime* fixedDateTime = nullptr;
}

LocalDateTime GetLocalDateTime() {
    if (fixedDateTime) return *fixedDateTime;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    localtime_r(&tv.tv_sec, &local);
    LocalDateTime dt;
    dt.Year = local.tm_year + 1900;
    dt.Month = local.tm_mon + 1;
    dt.Day = local.tm_mday;
    dt.Weekday = local.tm_wday;
    dt.Hour = local.tm_hour;
    dt.Minute = local.tm_min;
    dt.Second = local.tm_sec;
    dt.Hundredths = static_cast<int>(tv.tv_usec / 10000);
    return dt;
}

void InstallTestDateTime(const LocalDateTime* fixed) {
    fixedDateTime = fixed;
}

}  // namespace door
