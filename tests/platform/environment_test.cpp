// Environment variables, the program's own path, the descriptors open at
// the start, and the local date and time (fixed by a test or from the
// system clock).
#include "door/platform/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "door/platform/date_time.h"

namespace door {
namespace {

TEST(Environment, GetEnvGivesTheValueOrEmpty) {
    setenv("KIVA_TEST_VAR", "C:\\RA ", 1);
    EXPECT_EQ(GetEnv("KIVA_TEST_VAR"), "C:\\RA ");
    setenv("KIVA_TEST_VAR", "", 1);
    EXPECT_EQ(GetEnv("KIVA_TEST_VAR"), "");
    unsetenv("KIVA_TEST_VAR");
    EXPECT_EQ(GetEnv("KIVA_TEST_VAR"), "");
}

TEST(Environment, ProgramPathIsTheRunningExecutable) {
    std::string path = ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::canonical("/proc/self/exe"));
    EXPECT_EQ(std::filesystem::path(path).filename(), "door_tests");
}

// The descriptors open at the start are told from those opened after it,
// also one that reuses the number of a descriptor closed since.
TEST(Environment, DescriptorsOpenAtTheStartAreToldFromLaterOnes) {
    int before = dup(2), closedBefore = dup(2);
    ASSERT_GE(before, 0);
    close(closedBefore);
    NoteStartDescriptors();
    int after = dup(2);  // the lowest free number: the one just closed
    EXPECT_TRUE(OpenAtStart(0));
    EXPECT_TRUE(OpenAtStart(before));
    EXPECT_FALSE(OpenAtStart(after));
    EXPECT_FALSE(OpenAtStart(-1));
    close(before);
    EXPECT_FALSE(OpenAtStart(before));  // no longer open at all
    ForgetStartDescriptors();
    EXPECT_TRUE(OpenAtStart(after));  // nothing noted: any open one counts
    close(after);
    EXPECT_FALSE(OpenAtStart(after));
}

// With nearly every low number taken, a later descriptor could land on a
// high one: the start's descriptors are then read whole, and told apart
// from later ones as before, a high one too.
TEST(Environment, DescriptorsAreToldApartWithTheLowNumbersTaken) {
    std::vector<int> taken;
    for (int fd = dup(2); fd >= 0 && fd < 250; fd = dup(2)) taken.push_back(fd);
    ASSERT_FALSE(taken.empty());
    int high = dup2(2, 300);
    ASSERT_EQ(high, 300);
    NoteStartDescriptors();
    int after = dup(2);
    ASSERT_GE(after, 250);
    int highAfter = dup2(2, 301);
    ASSERT_EQ(highAfter, 301);
    EXPECT_TRUE(OpenAtStart(taken.front()));
    EXPECT_TRUE(OpenAtStart(high));
    EXPECT_FALSE(OpenAtStart(after));
    EXPECT_FALSE(OpenAtStart(highAfter));
    ForgetStartDescriptors();
    for (int fd : taken) close(fd);
    for (int fd : {high, after, highAfter}) close(fd);
}

TEST(DateTime, ATestFixesTheDateAndTime) {
    LocalDateTime fixed;
    fixed.Year = 1994;
    fixed.Month = 2;
    fixed.Day = 28;
    fixed.Weekday = 1;
    fixed.Hour = 23;
    fixed.Minute = 59;
    fixed.Second = 58;
    fixed.Hundredths = 99;
    InstallTestDateTime(&fixed);
    LocalDateTime got = GetLocalDateTime();
    InstallTestDateTime(nullptr);
    EXPECT_EQ(got.Year, 1994);
    EXPECT_EQ(got.Month, 2);
    EXPECT_EQ(got.Day, 28);
    EXPECT_EQ(got.Weekday, 1);
    EXPECT_EQ(got.Hour, 23);
    EXPECT_EQ(got.Minute, 59);
    EXPECT_EQ(got.Second, 58);
    EXPECT_EQ(got.Hundredths, 99);
}

TEST(DateTime, TheSystemClockGivesTheLocalDateAndWeekday) {
    InstallTestDateTime(nullptr);
    // The same clock the door reads (time() may lag it by up to a second).
    auto now = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    time_t before = now();
    LocalDateTime dt = GetLocalDateTime();
    time_t after = now();
    tm lo{}, hi{};
    localtime_r(&before, &lo);
    localtime_r(&after, &hi);
    // The reading lies between the two (to the second).
    auto key = [](int y, int mo, int d, int h, int mi, int s) {
        return ((((int64_t(y) * 13 + mo) * 32 + d) * 24 + h) * 60 + mi) * 60 + s;
    };
    int64_t k = key(dt.Year, dt.Month, dt.Day, dt.Hour, dt.Minute, dt.Second);
    EXPECT_GE(k,
              key(lo.tm_year + 1900, lo.tm_mon + 1, lo.tm_mday, lo.tm_hour, lo.tm_min, lo.tm_sec));
    EXPECT_LE(k,
              key(hi.tm_year + 1900, hi.tm_mon + 1, hi.tm_mday, hi.tm_hour, hi.tm_min, hi.tm_sec));
    EXPECT_GE(dt.Hundredths, 0);
    EXPECT_LE(dt.Hundredths, 99);
    // The weekday belongs to the date.
    tm day{};
    day.tm_year = dt.Year - 1900;
    day.tm_mon = dt.Month - 1;
    day.tm_mday = dt.Day;
    day.tm_hour = 12;
    day.tm_isdst = -1;
    mktime(&day);
    EXPECT_EQ(dt.Weekday, day.tm_wday);
}

}  // namespace
}  // namespace door
