// The local date, time of day and weekday.
#pragma once

namespace door {

struct LocalDateTime {
    int Year = 0;     // four digits
    int Month = 0;    // 1..12
    int Day = 0;      // 1..31
    int Weekday = 0;  // 0 Sunday .. 6 Saturday
    int Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};

LocalDateTime GetLocalDateTime();

// Tests fix the date and time; nullptr puts the system clock back.
void InstallTestDateTime(const LocalDateTime* fixed);

}  // namespace door
