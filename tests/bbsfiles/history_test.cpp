// The history the door keeps: one whole 118-byte record appended at a time,
// the most recent thousand kept, a torn end written over, another program's
// hold on the file waited out for a few seconds and then given up, and a
// file that cannot be written left as it was. The records are built byte by
// byte from LASTCALL.BBS's offsets.
#include "door/bbsfiles/history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "door/line/line_signals.h"
#include "door/platform/dos_files.h"
#include "door/platform/ticks.h"
#include "session/session_files.h"

namespace door::test {
namespace {

// Caller n's record, told apart by name, line and count.
std::string Numbered(int n) {
    return HistoryRecord(uint8_t(n % 250), "Caller " + std::to_string(n), "", "Town", 2400, n,
                         "10:00", "10:05");
}

std::string Callers(int from, int to) {
    std::string bytes;
    for (int n = from; n <= to; ++n) bytes += Numbered(n);
    return bytes;
}

HistoryRecordImage Image(const std::string& bytes) {
    HistoryRecordImage image;
    static_assert(sizeof image == HrSize);
    std::memcpy(&image, bytes.data(), sizeof image);
    return image;
}

const std::string NewCaller =
    HistoryRecord(7, "JANE CALLER", "Jane", "Harbour City", 38400, 12, "14:32", "14:40");

class HistoryTest : public SessionTest {
  protected:
    void TearDown() override {
        ClearFileFaults();
        SessionTest::TearDown();
    }

    std::string History() const { return Dir.Read("LASTCALL.BBS"); }
};

TEST_F(HistoryTest, AppendsOneWholeRecordAtTheEnd) {
    const struct {
        const char* Name;
        bool Exists;
        std::string Before;
        std::string Kept;  // what stays in front of the new record
    } cases[] = {
        {"missing", false, "", ""},
        {"empty", true, "", ""},
        {"three records", true, Callers(1, 3), Callers(1, 3)},
        {"a torn record at the end", true, Callers(1, 3) + std::string(50, 'x'), Callers(1, 3)},
        {"one byte of a record", true, "\x05", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(Dir.Path() + "/LASTCALL.BBS");
        if (c.Exists) Dir.Write("LASTCALL.BBS", c.Before);
        EXPECT_EQ(AppendHistoryRecord("LASTCALL.BBS", Image(NewCaller)), "");
        EXPECT_EQ(ByteDifferences(History(), c.Kept + NewCaller), "");
    }
    // A history of another case is the one appended to.
    std::filesystem::remove(Dir.Path() + "/LASTCALL.BBS");
    Dir.Write("lastcall.bbs", Callers(1, 2));
    EXPECT_EQ(AppendHistoryRecord("LASTCALL.BBS", Image(NewCaller)), "");
    EXPECT_EQ(ByteDifferences(Dir.Read("lastcall.bbs"), Callers(1, 2) + NewCaller), "");
    EXPECT_FALSE(Dir.Exists("LASTCALL.BBS"));
}

TEST_F(HistoryTest, KeepsTheMostRecentThousand) {
    const struct {
        int Records;
        std::string Tail;
        int FirstKept;
    } cases[] = {
        {998, "", 1},       // 999 after: nothing dropped
        {999, "", 1},       // exactly a thousand
        {1000, "", 2},      // the oldest goes
        {1000, "torn", 2},  // a torn end as well
        {1234, "", 236},    // another program let it grow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Records) + " records" + (c.Tail.empty() ? "" : ", torn"));
        Dir.Write("LASTCALL.BBS", Callers(1, c.Records) + c.Tail);
        chmod((Dir.Path() + "/LASTCALL.BBS").c_str(), 0640);
        EXPECT_EQ(AppendHistoryRecord("LASTCALL.BBS", Image(NewCaller)), "");
        std::string history = History();
        ASSERT_EQ(history.size() % HrSize, 0u);
        EXPECT_EQ(history.size() / HrSize, std::min<size_t>(c.Records + 1, 1000));
        EXPECT_EQ(history.substr(0, HrSize), Numbered(c.FirstKept));
        EXPECT_EQ(history.substr(history.size() - 2 * HrSize), Numbered(c.Records) + NewCaller);
        EXPECT_FALSE(Dir.Exists("LASTCALL.NEW"));
        struct stat st {};
        ASSERT_EQ(stat((Dir.Path() + "/LASTCALL.BBS").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
}

// Another line holds the file for its append: the door waits its turn
// (on the real clock, the holder letting go after a moment).
TEST_F(HistoryTest, WaitsWhileAnotherLineHoldsTheFile) {
    InstallTestClock(nullptr);
    Dir.Write("LASTCALL.BBS", Callers(1, 2));
    for (Sharing held : {Sharing::Exclusive, Sharing::DenyWrite}) {
        auto holder = std::make_unique<DosFile>();
        ASSERT_EQ(holder->Open("LASTCALL.BBS", Access::ReadWrite, held), 0);
        std::thread release([&holder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            holder->Close();
        });
        EXPECT_EQ(AppendHistoryRecord("LASTCALL.BBS", Image(NewCaller)), "");
        release.join();
    }
    EXPECT_EQ(ByteDifferences(History(), Callers(1, 2) + NewCaller + NewCaller), "");

    // A reader waits out an append in the same way.
    auto holder = std::make_unique<DosFile>();
    ASSERT_EQ(holder->Open("LASTCALL.BBS", Access::ReadWrite, Sharing::Exclusive), 0);
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        holder->Close();
    });
    DosFile reader;
    EXPECT_EQ(OpenHistoryForReading(reader, "LASTCALL.BBS"), 0);
    release.join();
}

// Held for longer than the wait: the door gives up, leaving the file as it
// was; a reader gives up in the same time. A reading program's deny-write
// keeps writers out but readers not.
TEST_F(HistoryTest, GivesUpOnAFileHeldLongerThanTheWait) {
    Dir.Write("LASTCALL.BBS", Callers(1, 2));
    for (Sharing held : {Sharing::Exclusive, Sharing::DenyWrite}) {
        SCOPED_TRACE(held == Sharing::Exclusive ? "exclusive" : "deny-write");
        DosFile holder;
        ASSERT_EQ(holder.Open("LASTCALL.BBS", Access::Read, held), 0);
        uint64_t start = Clock.Microseconds;
        EXPECT_EQ(AppendHistoryRecord("LASTCALL.BBS", Image(NewCaller)),
                  "held by another program for more than 3 seconds");
        EXPECT_GE(Clock.Microseconds - start, uint64_t(HistoryLockWaitMs) * 1000);
        EXPECT_EQ(History(), Callers(1, 2));

        DosFile reader;
        start = Clock.Microseconds;
        int opened = OpenHistoryForReading(reader, "LASTCALL.BBS");
        if (held == Sharing::Exclusive) {
            EXPECT_EQ(opened, 5);
            EXPECT_GE(Clock.Microseconds - start, uint64_t(HistoryLockWaitMs) * 1000);
        } else {
            EXPECT_EQ(opened, 0);
            EXPECT_EQ(Clock.Microseconds, start);
        }
    }
    DosFile reader;
    EXPECT_EQ(OpenHistoryForReading(reader, "NOHISTORY.BBS"), 2);
}

// A process's own lock names the process: the message gives it to the sysop.
TEST_F(HistoryTest, AHolderThatTheSystemNamesIsNamed) {
    Dir.Write("LASTCALL.BBS", Callers(1, 2));
    int ready[2], release[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
    pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        close(release[1]);
        int fd = open("LASTCALL.BBS", O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        char taken = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        if (write(ready[1], &taken, 1) != 1) _exit(1);
        char byte;
        while (read(release[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char taken = 'n';
    EXPECT_EQ(read(ready[0], &taken, 1), 1);
    EXPECT_EQ(taken, 'y');
    EXPECT_EQ(AppendHistoryRecord("LASTCALL.BBS", Image(NewCaller)),
              "held by another program for more than 3 seconds (a write lock of process " +
                  std::to_string(holder) + ")");
    close(release[1]);
    close(ready[0]);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(History(), Callers(1, 2));
}

// Runs the append as a user who may not write what the case made read-only
// (root may write anything, so a root test becomes nobody for it), and
// returns the problem it gave.
std::string AppendWithoutWriteAccess(const std::string& dir) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
        if (chdir(dir.c_str()) != 0) _exit(2);
        std::string problem = AppendHistoryRecord("LASTCALL.BBS", Image(NewCaller));
        if (write(out[1], problem.data(), problem.size()) < 0) _exit(3);
        _exit(0);
    }
    close(out[1]);
    std::string problem;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) problem.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return problem;
}

TEST_F(HistoryTest, AFileThatCannotBeWrittenIsLeftAsItWas) {
    std::string dir = Dir.Path();
    const struct {
        const char* Name;
        int Records;  // 0: no history at all
        mode_t FileMode;
        mode_t DirMode;
    } cases[] = {
        {"read-only history", 5, 0444, 0777},
        {"no history, directory read-only", 0, 0, 0555},
        {"full history, directory read-only", 1000, 0666, 0555},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        chmod(dir.c_str(), 0777);
        std::filesystem::remove(dir + "/LASTCALL.BBS");
        if (c.Records > 0) {
            Dir.Write("LASTCALL.BBS", Callers(1, c.Records));
            chmod((dir + "/LASTCALL.BBS").c_str(), c.FileMode);
        }
        chmod(dir.c_str(), c.DirMode);
        EXPECT_EQ(AppendWithoutWriteAccess(dir), "access denied");
        chmod(dir.c_str(), 0700);
        if (c.Records > 0)
            EXPECT_EQ(History(), Callers(1, c.Records));
        else
            EXPECT_FALSE(Dir.Exists("LASTCALL.BBS"));
        EXPECT_FALSE(Dir.Exists("LASTCALL.NEW"));
    }
}

// A disk that fills half-way through: no record is torn, the records there
// stay, and a trim's new file is taken away again.
TEST_F(HistoryTest, AFailedWriteLeavesOnlyTheWholeRecords) {
    for (int records : {3, 1000}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        Dir.Write("LASTCALL.BBS", Callers(1, records));
        InjectWriteFault({ENOSPC, 50, "LASTCALL", false});
        std::string problem = AppendHistoryRecord("LASTCALL.BBS", Image(NewCaller));
        // A trim names the new file it could not write.
        if (records == 1000) {
            EXPECT_TRUE(problem.starts_with("writing LASTCALL.NEW.")) << problem;
            EXPECT_TRUE(problem.ends_with(": disk full or write failure")) << problem;
        } else {
            EXPECT_EQ(problem, "disk full or write failure");
        }
        EXPECT_EQ(Dir.Names(), std::vector<std::string>{"LASTCALL.BBS"});
        ClearFileFaults();
        EXPECT_EQ(History(), Callers(1, records));
        EXPECT_FALSE(Dir.Exists("LASTCALL.NEW"));
    }
}

// Runs body in a child process (as another user: as nobody when the tests
// run as root); what body returns comes back.
std::string InChild(const std::function<std::string()>& body, bool anotherUser) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        if (anotherUser && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
        std::string result = body();
        if (write(out[1], result.data(), result.size()) < 0) _exit(3);
        _exit(0);
    }
    close(out[1]);
    std::string result;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) result.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return result;
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

// Whatever another user planted as LASTCALL.NEW (a link to the BBS's users'
// file, a file of any mode, a directory) is left alone: the trim writes a
// file of its own beside the history, and the history keeps its mode.
TEST_F(HistoryTest, ATrimWritesThroughNothingPlanted) {
    const char* planted[] = {"link", "file 0666", "file 0444", "directory"};
    for (const char* kind : planted) {
        SCOPED_TRACE(kind);
        std::filesystem::remove_all(Dir.Path() + "/LASTCALL.NEW");
        Dir.Write("USERS.DAT", std::string(32, 'u'));
        chmod((Dir.Path() + "/USERS.DAT").c_str(), 0600);
        std::string newPath = Dir.Path() + "/LASTCALL.NEW";
        if (kind == planted[0]) {
            std::filesystem::create_symlink("USERS.DAT", newPath);
        } else if (kind == planted[3]) {
            std::filesystem::create_directory(newPath);
        } else {
            Dir.Write("LASTCALL.NEW", "planted");
            chmod(newPath.c_str(), kind == planted[1] ? 0666 : 0444);
        }
        Dir.Write("LASTCALL.BBS", Callers(1, 1000));
        chmod((Dir.Path() + "/LASTCALL.BBS").c_str(), 0640);
        EXPECT_EQ(AppendHistoryRecord("LASTCALL.BBS", Image(NewCaller)), "");
        EXPECT_EQ(History(), Callers(2, 1000) + NewCaller);
        EXPECT_EQ(StatOf(Dir.Path() + "/LASTCALL.BBS").st_mode, S_IFREG | 0640);
        EXPECT_EQ(Dir.Read("USERS.DAT"), std::string(32, 'u'));
        EXPECT_EQ(StatOf(Dir.Path() + "/USERS.DAT").st_mode & 07777, 0600u);
        if (kind == planted[1] || kind == planted[2]) {
            EXPECT_EQ(Dir.Read("LASTCALL.NEW"), "planted");
        }
        EXPECT_EQ(Dir.Names(),
                  (std::vector<std::string>{"LASTCALL.BBS", "LASTCALL.NEW", "USERS.DAT"}));
    }
}

// Two nodes whose LASTCALL.BBS are links to the system's one history: three
// trims from either node keep it one file, every link still a link to it.
TEST_F(HistoryTest, AHistorySharedByLinksStaysSharedThroughTrims) {
    for (const char* node : {"node1", "node2"}) {
        std::filesystem::create_directory(Dir.Path() + "/" + node);
        std::filesystem::create_symlink("../LASTCALL.BBS",
                                        Dir.Path() + "/" + node + "/LASTCALL.BBS");
    }
    Dir.Write("LASTCALL.BBS", Callers(1, 1000));
    chmod((Dir.Path() + "/LASTCALL.BBS").c_str(), 0660);
    const char* order[] = {"node1", "node2", "node1"};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(order[n]);
        EXPECT_EQ(AppendHistoryRecord(std::string(order[n]) + "/LASTCALL.BBS",
                                      Image(Numbered(2000 + n))),
                  "");
        for (const char* node : {"node1", "node2"})
            EXPECT_TRUE(std::filesystem::is_symlink(Dir.Path() + "/" + node + "/LASTCALL.BBS"));
    }
    EXPECT_EQ(History(), Callers(4, 1000) + Callers(2000, 2002));
    EXPECT_EQ(Dir.Read("node2/LASTCALL.BBS"), History());
    EXPECT_EQ(StatOf(Dir.Path() + "/LASTCALL.BBS").st_mode, S_IFREG | 0660);
    EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"LASTCALL.BBS", "node1", "node2"}));
}

// A LASTCALL.BBS that is a link to nothing, or to another user's file, is
// not written through: nothing is made where it points, nothing changes.
TEST_F(HistoryTest, APlantedLinkNamedLastcallIsNotFollowed) {
    std::filesystem::create_directory(Dir.Path() + "/elsewhere");
    Dir.Write("theirs", Callers(1, 2));
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown((Dir.Path() + "/theirs").c_str(), 65534, 65534), 0);
    }
    for (const char* target : {"elsewhere/LASTCALL.BBS", "theirs"}) {
        if (!root && std::string(target) == "theirs") continue;
        SCOPED_TRACE(target);
        std::filesystem::remove(Dir.Path() + "/LASTCALL.BBS");
        std::filesystem::create_symlink(target, Dir.Path() + "/LASTCALL.BBS");
        EXPECT_EQ(AppendHistoryRecord("LASTCALL.BBS", Image(NewCaller)), "access denied");
        EXPECT_FALSE(Dir.Exists("elsewhere/LASTCALL.BBS"));
        EXPECT_EQ(Dir.Read("theirs"), Callers(1, 2));
    }
}

// The trim gives the new history the owner, group and mode of the old; a
// user who could not (another user's history) leaves it as it was, and
// says which file it could not make so.
TEST_F(HistoryTest, ATrimKeepsTheOwnerOrLeavesTheHistoryAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    std::string path = Dir.Path() + "/LASTCALL.BBS";
    Dir.Write("LASTCALL.BBS", Callers(1, 1000));
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    chmod(path.c_str(), 0664);
    EXPECT_EQ(AppendHistoryRecord("LASTCALL.BBS", Image(NewCaller)), "");
    struct stat st = StatOf(path);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode, S_IFREG | 0664);

    // Now root's history, trimmed by nobody in a directory open to all.
    Dir.Write("LASTCALL.BBS", Callers(1, 1000));
    ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
    chmod(path.c_str(), 0666);
    chmod(Dir.Path().c_str(), 0777);
    std::string dir = Dir.Path();
    std::string problem = InChild(
        [&] {
            return chdir(dir.c_str()) == 0 ? AppendHistoryRecord("LASTCALL.BBS", Image(NewCaller))
                                           : "no dir";
        },
        true);
    chmod(Dir.Path().c_str(), 0700);
    EXPECT_TRUE(problem.starts_with("LASTCALL.NEW.")) << problem;
    EXPECT_NE(problem.find("owner"), std::string::npos) << problem;
    EXPECT_EQ(History(), Callers(1, 1000));
    EXPECT_EQ(StatOf(path).st_uid, 0u);
    EXPECT_EQ(Dir.Names(), std::vector<std::string>{"LASTCALL.BBS"});
}

// A reader who may only read the history (it is open to every local user)
// holds a read lock on it: the caller is recorded all the same.
TEST_F(HistoryTest, AReadersLockDoesNotLoseTheRecord) {
    for (int records : {3, 1000}) {
        SCOPED_TRACE(records);
        Dir.Write("LASTCALL.BBS", Callers(1, records));
        chmod((Dir.Path() + "/LASTCALL.BBS").c_str(), 0644);
        OpenToEveryone(Dir.Path());
        ReaderLock reader(Dir.Path() + "/LASTCALL.BBS");
        ASSERT_TRUE(reader.Held());
        uint64_t start = Clock.Microseconds;
        EXPECT_EQ(AppendHistoryRecord("LASTCALL.BBS", Image(NewCaller)), "");
        EXPECT_EQ(Clock.Microseconds, start);  // no wait
        EXPECT_EQ(History(), Callers(records == 3 ? 1 : 2, records) + NewCaller);
    }
}

// Eight lines leave at once while a reader who may only read the history
// holds a read lock on it: its own lock is no use to them, so they keep
// apart through the lock file beside it; every record arrives whole, once.
TEST_F(HistoryTest, LinesUnderAReadersLockStillNeverWriteAtOnce) {
    InstallTestClock(nullptr);
    for (int before : {0, 996}) {
        SCOPED_TRACE(before);
        std::filesystem::remove(Dir.Path() + "/LASTCALL.LCK");
        Dir.Write("LASTCALL.BBS", Callers(1, before));
        chmod((Dir.Path() + "/LASTCALL.BBS").c_str(), 0644);
        OpenToEveryone(Dir.Path());
        ReaderLock reader(Dir.Path() + "/LASTCALL.BBS");
        ASSERT_TRUE(reader.Held());
        std::vector<pid_t> lines;
        for (int line = 1; line <= 8; ++line) {
            pid_t child = fork();
            if (child == 0) {
                std::string problem = AppendHistoryRecord("LASTCALL.BBS", Image(Numbered(3000 + line)));
                _exit(problem.empty() ? 0 : 1);
            }
            lines.push_back(child);
        }
        for (pid_t child : lines) {
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        std::string history = History();
        ASSERT_EQ(history.size(), size_t(std::min(before + 8, 1000)) * HrSize);
        std::vector<std::string> last;
        for (size_t at = history.size() - 8 * HrSize; at < history.size(); at += HrSize)
            last.push_back(history.substr(at, HrSize));
        std::sort(last.begin(), last.end());
        std::vector<std::string> expected;
        for (int line = 1; line <= 8; ++line) expected.push_back(Numbered(3000 + line));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(last, expected);
        EXPECT_TRUE(Dir.Exists("LASTCALL.LCK"));
        struct stat st = StatOf(Dir.Path() + "/LASTCALL.LCK");
        EXPECT_EQ(st.st_mode & 0007, 0u);
    }
}

// A file-size limit that the record would pass, under the door's own signal
// settings: the append fails like a full disk, the history whole records.
TEST_F(HistoryTest, AFileSizeLimitLeavesWholeRecords) {
    Dir.Write("LASTCALL.BBS", Callers(1, 3));
    std::string problem = InChild(
        [] {
            InstallLineSignals();
            struct rlimit limit = {3 * HrSize + 50, 3 * HrSize + 50};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
            return AppendHistoryRecord("LASTCALL.BBS", Image(NewCaller));
        },
        false);
    EXPECT_EQ(problem, "disk full or write failure");
    EXPECT_EQ(History(), Callers(1, 3));
}

}  // namespace
}  // namespace door::test
