// Hosts that rewrite their record while the door reads it, each done by a
// writer process exactly as the host's source does it, in a loop: WWIV
// empties laston.txt and writes its lines back (bbs/lilo.cpp), Magicka
// rewrites last10v2.dat whole (src/bbs.c), Mystic shifts callers.dat down
// in place, truncates and appends (bbs_common.pas), Synchronet appends to
// logon.jsonl under a lock and rotates it (exec/load/json_lines.js). Every
// caller n is written with fields that all tell n, so a row put together
// from two records, or from a record half written, shows. The writer runs
// without a pause (no read ever sees the file twice the same) and then in
// bursts with quiet between (the reads settle); no read shows a torn row.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bbsfiles/host_record_fixtures.h"
#include "door/bbsfiles/host_callers.h"
#include "support/door_test.h"

namespace door {
namespace {

using namespace door::test;

std::string Numbered(const char* prefix, int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%05d", prefix, n);
    return text;
}

// The n a field tells, or -1.
int NumberIn(const std::string& text, const char* prefix) {
    std::string p = prefix;
    if (text.size() != p.size() + 5 || text.compare(0, p.size(), p) != 0) return -1;
    for (size_t i = p.size(); i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return -1;
    return std::atoi(text.c_str() + p.size());
}

// The clock of minute n % 1440 of the day.
std::string MinuteClock(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", n % 1440 / 60, n % 60);
    return text;
}

// Each record goes out in two writes, split between its name and its place:
// the moment a reader finds it half written, which a page boundary or a
// stream's buffer makes as well, is then wide enough to be met.
void WriteAt(int fd, const std::string& bytes, off_t at, size_t half) {
    if (pwrite(fd, bytes.data(), half, at) != ssize_t(half) ||
        pwrite(fd, bytes.data() + half, bytes.size() - half, at + off_t(half)) !=
            ssize_t(bytes.size() - half))
        _exit(3);
}

void WriteAll(int fd, const std::string& bytes, size_t half) {
    WriteAt(fd, bytes, lseek(fd, 0, SEEK_END), half);
}

// One turn of each host's writer: caller n logs on.
using Turn = std::function<void(const std::string& dir, int n)>;

// WWIV: the newest seven lines and the new one, the file emptied first and
// written a line at a time; old lines end LF, the newest CR LF.
Turn WwivTurn() {
    auto lines = std::make_shared<std::deque<std::string>>();
    return [lines](const std::string& dir, int n) {
        lines->push_back(WwivLine(n, Numbered("CALLER", n) + " #" + std::to_string(n % 900 + 1),
                                  "English", CallClock(n), "11/14", "TELNET", n % 9 + 1));
        while (lines->size() > 8) lines->pop_front();
        int fd = open((dir + "/laston.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (size_t i = 0; i < lines->size(); ++i)
            WriteAll(fd, (*lines)[i] + (i + 1 == lines->size() ? "\r\n" : "\n"), 20);
        close(fd);
    };
}

std::string MagickaOf(int n) {
    return MagickaRecord(Numbered("CALLER", n), Numbered("TOWN", n), CallTime(n),
                         n % 5 == 0 ? 1 : 40 + n);
}

// Magicka: the ten newest rewritten whole, a record at a time.
Turn MagickaTurn() {
    return [](const std::string& dir, int n) {
        int fd = open((dir + "/last10v2.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int k = std::max(1, n - 9); k <= n; ++k) WriteAll(fd, MagickaOf(k), 17);
        close(fd);
    };
}

std::string MysticOf(int n) {
    int minute = n % 1440;
    return MysticRecord(Numbered("CALLER", n), Numbered("TOWN", n), DosDate(2023, 11, 14),
                        DosTime(minute / 60, minute % 60, 0), n % 5 == 0, uint8_t(n % 250 + 1),
                        uint32_t(n));
}

// Mystic: at ten records the first is dropped by moving each of the rest
// down one place, the file cut to nine, and the new one appended.
Turn MysticTurn() {
    return [](const std::string& dir, int n) {
        constexpr size_t Size = 896;
        int fd = open((dir + "/callers.dat").c_str(), O_RDWR | O_CREAT, 0644);
        off_t end = lseek(fd, 0, SEEK_END);
        size_t records = size_t(end) / Size;
        if (records >= 10) {
            char record[Size];
            for (size_t i = 1; i < records; ++i) {
                if (pread(fd, record, Size, off_t(i * Size)) != ssize_t(Size)) _exit(3);
                WriteAt(fd, std::string(record, Size), off_t((i - 1) * Size), 108);
            }
            if (ftruncate(fd, off_t((records - 1) * Size)) != 0) _exit(3);
            records -= 1;
        }
        WriteAt(fd, MysticOf(n), off_t(records * Size), 108);
        close(fd);
    };
}

// Synchronet: a line appended under an exclusive lock; every fifth log-on
// the day ends and the files rotate (logon.jsonl to logon.0.jsonl, each
// older one up by one).
Turn SynchronetTurn() {
    return [](const std::string& dir, int n) {
        if (n % 5 == 0) {
            for (int day = 8; day >= 0; --day)
                rename((dir + "/logon." + std::to_string(day) + ".jsonl").c_str(),
                       (dir + "/logon." + std::to_string(day + 1) + ".jsonl").c_str());
            rename((dir + "/logon.jsonl").c_str(), (dir + "/logon.0.jsonl").c_str());
        }
        int fd = open((dir + "/logon.jsonl").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        flock(fd, LOCK_EX);
        WriteAll(fd,
                 SynchronetLine(CallTime(n), Numbered("CALLER", n), Numbered("TOWN", n),
                                std::to_string(n % 250 + 1)),
                 60);
        flock(fd, LOCK_UN);
        close(fd);
    };
}

// The writer: turn after turn from caller 1, without a pause or in bursts
// of 10 ms with 30 ms of quiet between.
pid_t StartWriter(const std::string& dir, Turn turn, bool bursts) {
    for (int n = 1; n <= 12; ++n) turn(dir, n);  // a whole record before the first read
    pid_t writer = fork();
    if (writer != 0) return writer;
    using Clock = std::chrono::steady_clock;
    for (int n = 13;;) {
        auto burstEnd = Clock::now() + std::chrono::milliseconds(10);
        while (!bursts || Clock::now() < burstEnd) turn(dir, n++);
        usleep(30000);
    }
}

// A row is whole when every field tells the same caller n.
using RowCheck = std::function<bool(const HostCaller&, int n)>;
struct Host {
    const char* What;
    HostRecordKind Kind;
    std::function<Turn()> Make;
    RowCheck Whole;
    bool Ascending;  // a row repeats no caller and comes after the one before
};

std::vector<Host> Hosts() {
    return {
        {"WWIV", HostRecordKind::Wwiv, WwivTurn,
         [](const HostCaller& c, int n) {
             return c.LogOn == CallClock(n) && c.Speed == "TELNET" && c.Location.empty();
         },
         true},
        {"Magicka", HostRecordKind::Magicka, MagickaTurn,
         [](const HostCaller& c, int n) {
             return c.Location == Numbered("TOWN", n) && c.LogOn == CallClock(n) &&
                    c.FirstCall == (n % 5 == 0);
         },
         true},
        {"Mystic", HostRecordKind::Mystic, MysticTurn,
         [](const HostCaller& c, int n) {
             return c.Location == Numbered("TOWN", n) && c.LogOn == MinuteClock(n) &&
                    c.Line == n % 250 + 1 && c.FirstCall == (n % 5 == 0);
         },
         true},
        {"Synchronet", HostRecordKind::Synchronet, SynchronetTurn,
         [](const HostCaller& c, int n) {
             return c.Location == Numbered("TOWN", n) && c.LogOn == CallClock(n) &&
                    c.Line == n % 250 + 1;
         },
         true},
    };
}

class HostRewritesTest : public ::testing::TestWithParam<size_t> {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_P(HostRewritesTest, NoReadShowsATornRowWhileTheHostRewrites) {
    const Host host = Hosts()[GetParam()];
    for (bool bursts : {false, true}) {
        SCOPED_TRACE(bursts ? "in bursts" : "without a pause");
        TempDir dir;
        pid_t writer = StartWriter(dir.Path(), host.Make(), bursts);
        ASSERT_GT(writer, 0);
        int reads = bursts ? 100 : 10;
        size_t rows = 0;
        for (int r = 0; r < reads; ++r) {
            HostCallers read = ReadHostCallers(host.Kind, dir.Path());
            ASSERT_EQ(read.Failure, "") << "read " << r;
            EXPECT_LE(read.Callers.size(), HostCallersShown);
            int before = 0;
            for (const HostCaller& caller : read.Callers) {
                int n = NumberIn(caller.Name, "CALLER");
                EXPECT_TRUE(n > 0 && host.Whole(caller, n))
                    << "read " << r << ": torn row " << caller.Name << "|" << caller.Location << "|"
                    << caller.LogOn;
                if (host.Ascending) {
                    EXPECT_GT(n, before) << "read " << r;
                }
                before = n;
            }
            rows += read.Callers.size();
            usleep(2000);  // the reads spread over the writer's bursts and quiet
        }
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        if (bursts) {
            EXPECT_GT(rows, 0u);  // the reads saw callers at all
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostRewritesTest, ::testing::Range(size_t(0), size_t(4)),
                         [](const auto& param) { return std::string(Hosts()[param.param].What); });

}  // namespace
}  // namespace door
