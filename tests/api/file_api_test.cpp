// kiva/file.h: opens and their numbers, DOS names, the sharing between
// opens, and the run-time failures of operations after an open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "api_fixture.h"
#include "kiva/kiva.h"

namespace kiva_test {
namespace {

using kiva::Access;
using kiva::File;
using kiva::Sharing;

// Drives the kit's File inside a door run and compares what comes out with the error numbers, the
// bytes left on disk and the sysop's log. A typical test lays out files under Dir(), passes Run or
// RunEndingEarly a body that works on File objects, and does its checks after the run. Results
// leave the body through variables captured by reference, with start values that differ from the
// expected ones, because an ASSERT inside a body returns from that lambda alone and not from the
// test. Run is compared with 0 for a body that ends normally, RunEndingEarly with the number that
// ended it.
class FileApi : public DoorRun {};

// Open reports failure by its return value and the door goes on: Run still gives 0 in the failing
// cases. The table separates a missing file in a directory that exists (file not found) from a
// missing directory or an unmapped drive (path not found); opening a directory is access denied.
TEST_F(FileApi, AnOpenSaysWhatWentWrong) {
    WriteFile("HERE.TXT", "here");
    mkdir((Dir() + "/ADIR").c_str(), 0700);
    struct Case {
        const char* Path;
        int Result;
    } cases[] = {
        {"HERE.TXT", 0},
        {"here.txt", 0},
        {"MISSING.TXT", kiva::ErrFileNotFound},
        {"NODIR/HERE.TXT", kiva::ErrPathNotFound},
        {"ADIR", kiva::ErrAccessDenied},
        {"Q:\\HERE.TXT", kiva::ErrPathNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        // No case expects -1, so a body that never reached Open cannot pass for one that did.
        int result = -1;
        bool open = false;
        EXPECT_EQ(Run([&] {
                      File file;
                      result = file.Open(c.Path, Access::Read, Sharing::DenyNone);
                      open = file.IsOpen();
                  }),
                  0);
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(open, c.Result == 0);
    }
}

TEST_F(FileApi, WrittenBytesReadBackWhereverTheFileIsSought) {
    // ReadExact fills storage the caller already owns, so exact needs its three bytes before the
    // call.
    std::string all, part, tail, exact(3, '\0');
    size_t got = 0, atEnd = 9;
    uint64_t size = 0;
    EXPECT_EQ(Run([&] {
                  File file;
                  ASSERT_EQ(file.Create("DATA.BIN", Sharing::Exclusive), 0);
                  // The explicit length 12 keeps the zero byte and the x after it; a string built
                  // from the bare literal would stop at ten digits.
                  file.Write(std::string("0123456789\0x", 12));
                  size = file.Size();
                  // The write left the position at 12, so without this seek ReadAll would start at
                  // the end and find nothing.
                  file.Seek(0);
                  all = file.ReadAll();
                  // From here each read starts where the last one stopped: Read takes bytes 2 to 5
                  // ("2345"), ReadExact bytes 6 to 8 ("678"), and ReadAll(2) the 9 and the zero
                  // byte, leaving the x unread.
                  file.Seek(2);
                  char buffer[4];
                  got = file.Read(buffer, sizeof buffer);
                  part.assign(buffer, got);
                  file.ReadExact(exact.data(), exact.size());
                  tail = file.ReadAll(2);
                  file.SeekEnd();
                  char none[1];
                  // A plain Read at the end returns 0 and the door goes on, unlike ReadExact,
                  // which ends the door when bytes are missing.
                  atEnd = file.Read(none, 1);
                  // The position is still 12 after the empty read, so the mark becomes the
                  // thirteenth byte and overwrites nothing.
                  file.Write("!");
                  file.Close();
              }),
              0);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(all, std::string("0123456789\0x", 12));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(part, "2345");
    EXPECT_EQ(exact, "678");
    EXPECT_EQ(tail, std::string("9\0", 2));  // three bytes left, two asked for
    EXPECT_EQ(atEnd, 0u);
    EXPECT_EQ(ReadFile("DATA.BIN"), std::string("0123456789\0x!", 13));
}

TEST_F(FileApi, DosPathsFindTheirFilesWithoutRegardToCase) {
    mkdir((Dir() + "/Sub").c_str(), 0700);
    WriteFile("Sub/Notes.TXT", "found");
    // Drive D stands for the Sub directory itself, so both D paths name the file without SUB, with
    // or without a backslash after the colon. The other two paths start from Dir() and use either
    // kind of slash.
    setenv("KivaDrives", ("D=" + Dir() + "/Sub").c_str(), 1);
    for (const char* path : {"SUB\\NOTES.TXT", "sub/notes.txt", "d:\\notes.txt", "D:NOTES.TXT"}) {
        SCOPED_TRACE(path);
        // Declared inside the loop so that text read through one path cannot satisfy the check for
        // the next.
        std::string content;
        EXPECT_EQ(Run([&] {
                      File file;
                      ASSERT_EQ(file.Open(path, Access::Read, Sharing::DenyWrite), 0);
                      content = file.ReadAll();
                  }),
                  0);
        EXPECT_EQ(content, "found");
    }
}

// The path a DOS path names, as an open finds it, from the root: what a
// message to the sysop shows.
TEST_F(FileApi, FullPathIsWhereAnOpenLooks) {
    mkdir((Dir() + "/Sub").c_str(), 0700);
    WriteFile("Sub/Notes.TXT", "found");
    setenv("KivaDrives", ("D=" + Dir() + "/Sub").c_str(), 1);
    // The result carries the names as the disk spells them, Sub and Notes.TXT, not as the caller
    // typed them.
    EXPECT_EQ(kiva::FullPath("SUB\\NOTES.TXT"), Dir() + "/Sub/Notes.TXT");
    EXPECT_EQ(kiva::FullPath("d:\\notes.txt"), Dir() + "/Sub/Notes.TXT");
    // A missing file is no failure here: the path is still built, with the last name as it was
    // given.
    EXPECT_EQ(kiva::FullPath("Sub/Missing.TXT"), Dir() + "/Sub/Missing.TXT");
}

TEST_F(FileApi, SharingDecidesWhetherASecondOpenGetsIn) {
    WriteFile("SHARED.TXT", "x");
    struct Case {
        const char* Name;
        Access FirstAccess;
        Sharing First;
        Access SecondAccess;
        Sharing Second;
        // What the second open returns while the first is held. Both sides count: an exclusive
        // holder refuses a reader, and a reader who denies writing refuses an exclusive open.
        int Result;
    } cases[] = {
        {"exclusive keeps a reader out", Access::ReadWrite, Sharing::Exclusive, Access::Read,
         Sharing::DenyNone, kiva::ErrAccessDenied},
        {"deny-write lets a reader in", Access::Read, Sharing::DenyWrite, Access::Read,
         Sharing::DenyWrite, 0},
        {"deny-write keeps a writer out", Access::Read, Sharing::DenyWrite, Access::ReadWrite,
         Sharing::Compatibility, kiva::ErrAccessDenied},
        {"a reader keeps an exclusive open out", Access::Read, Sharing::DenyWrite, Access::Read,
         Sharing::Exclusive, kiva::ErrAccessDenied},
        {"deny-none holds nothing", Access::ReadWrite, Sharing::DenyNone, Access::ReadWrite,
         Sharing::DenyNone, 0},
        {"deny-write keeps a write-only open out", Access::Read, Sharing::DenyWrite, Access::Write,
         Sharing::DenyNone, kiva::ErrAccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int second = -1, afterClose = -1;
        EXPECT_EQ(Run([&] {
                      File first, other;
                      ASSERT_EQ(first.Open("SHARED.TXT", c.FirstAccess, c.First), 0);
                      second = other.Open("SHARED.TXT", c.SecondAccess, c.Second);
                      // In the refused cases this closes a File whose open failed, which must not
                      // end the door.
                      other.Close();
                      first.Close();
                      // The same open again, now that the first is closed. It must succeed in
                      // every case, which shows that a refusal came from the first open's hold and
                      // not from the file or the access asked for.
                      afterClose = other.Open("SHARED.TXT", c.SecondAccess, c.Second);
                  }),
                  0);
        EXPECT_EQ(second, c.Result);
        EXPECT_EQ(afterClose, 0);
    }
}

TEST_F(FileApi, AppendsGoToTheEndAndCreateTheFile) {
    EXPECT_EQ(Run([] {
                  File one, two;
                  ASSERT_EQ(one.OpenAppend("WALL.TXT", Sharing::DenyNone), 0);
                  // The lower-case name must find the WALL.TXT that the first open created; a
                  // second file would split the lines between two names.
                  ASSERT_EQ(two.OpenAppend("wall.txt", Sharing::DenyNone), 0);
                  one.Write("first\r\n");
                  two.Write("second\r\n");
                  // Each write goes to the end as it is at that moment, not to where its own File
                  // last stopped. The first line fills bytes 0 to 6 and the second 7 to 14, so
                  // this one must land at 15; at position 7 it would overwrite the second line.
                  one.Write("third\r\n");
              }),
              0);
    EXPECT_EQ(ReadFile("WALL.TXT"), "first\r\nsecond\r\nthird\r\n");
}

TEST_F(FileApi, AMovedFileKeepsItsOpenAndItsSharing) {
    WriteFile("HELD.TXT", "held");
    std::string content;
    bool movedFromOpen = true;
    int intruder = -1;
    EXPECT_EQ(Run([&] {
                  File first;
                  ASSERT_EQ(first.Open("HELD.TXT", Access::Read, Sharing::Exclusive), 0);
                  File moved(std::move(first));
                  // Reads a moved-from object on purpose: File promises that its source is closed
                  // after a move and can be used again.
                  movedFromOpen = first.IsOpen();
                  File other;
                  // The exclusive hold travels with the move, so even a reader that denies nothing
                  // is refused while moved has the file.
                  intruder = other.Open("HELD.TXT", Access::Read, Sharing::DenyNone);
                  File assigned;
                  // Move assignment hands the open on a second time, and the read that follows
                  // shows that it still works.
                  assigned = std::move(moved);
                  content = assigned.ReadAll();
                  // The moved-from file opens again.
                  ASSERT_EQ(first.Create("NEW.TXT", Sharing::DenyNone), 0);
                  first.Write("new");
              }),
              0);
    EXPECT_FALSE(movedFromOpen);
    EXPECT_EQ(intruder, kiva::ErrAccessDenied);
    EXPECT_EQ(content, "held");
    EXPECT_EQ(ReadFile("NEW.TXT"), "new");
}

// OpenOrCreate makes a missing file and keeps an existing one whole;
// Truncate cuts it or lengthens it with zeros, and only for a writer.
TEST_F(FileApi, OpenOrCreateKeepsWhatIsThereAndTruncateCutsIt) {
    std::string first, second, cut, longer;
    uint64_t position = 0;
    EXPECT_EQ(Run([&] {
                  File file;
                  ASSERT_EQ(file.OpenOrCreate("SCORES.DAT", Sharing::Exclusive), 0);
                  // Nothing to read shows that the file was made empty; after the reopening below,
                  // the same call must give back what was written.
                  first = file.ReadAll();
                  file.Write("abcdef");
                  file.Close();
                  ASSERT_EQ(file.OpenOrCreate("scores.dat", Sharing::Exclusive), 0);
                  second = file.ReadAll();
                  // Puts the position beyond the length the next line cuts to, so the cut is made
                  // with the position past the new end.
                  file.Seek(4);
                  file.Truncate(2);
                  position = 4;
                  file.Seek(0);
                  cut = file.ReadAll();
                  // The file holds two bytes by now, so this lengthens it: "ab" becomes "ab" and
                  // two zero bytes.
                  file.Truncate(4);
                  file.Seek(0);
                  longer = file.ReadAll();
              }),
              0);
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "abcdef");
    EXPECT_EQ(cut, "ab");
    EXPECT_EQ(longer, std::string("ab\0\0", 4));
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(ReadFile("SCORES.DAT"), std::string("ab\0\0", 4));

    // Truncate has no result to check: its failure ends the door, so the number comes from
    // RunEndingEarly. The size check afterwards shows that the refused call left the four bytes
    // alone.
    EXPECT_EQ(RunEndingEarly([] {
                  File file;
                  file.Open("SCORES.DAT", Access::Read, Sharing::DenyNone);
                  file.Truncate(0);
              }),
              kiva::ErrAccessDenied);
    EXPECT_EQ(ReadFile("SCORES.DAT").size(), 4u);
}

// Another program holding the file with a lock of its own, until it is let go.
class OtherProgram {
  public:
    // lock: "lockf" or "flock", taken exclusively.
    OtherProgram(const std::string& path, const std::string& lock) {
        // Two pipes keep parent and child in step: ready carries the child's one-byte answer about
        // the lock, and release tells the child to let go when its write end is closed.
        int ready[2], release[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release), 0);
        // A process of its own is needed because record locks belong to a process: taken in the
        // same one, they would not conflict with each other.
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The child must drop its copy of the write end. While it stayed open, the read below
            // would never see the end of the pipe, and the destructor would wait forever.
            close(release[1]);
            int fd = open(path.c_str(), O_RDWR);
            // Both calls fail at once instead of waiting for a holder, so a refusal becomes the
            // answer 'n' and the constructor does not hang. Length 0 makes lockf cover the file
            // from its start to whatever its end becomes.
            int held = lock == "lockf" ? lockf(fd, F_TLOCK, 0) : flock(fd, LOCK_EX | LOCK_NB);
            char answer = held == 0 ? 'y' : 'n', byte;
            // After answering, the child blocks in this read and so keeps its lock. The parent
            // sends no byte: closing its end makes read return 0, which counts as success.
            if (write(ready[1], &answer, 1) != 1 || read(release[0], &byte, 1) < 0) _exit(1);
            // _exit leaves without running the exit handlers and buffered output inherited from
            // the test process; the lock goes with the process.
            _exit(0);
        }
        // With the parent's write end closed, a child that dies before answering ends the read
        // below with 0 bytes instead of blocking it.
        close(ready[1]);
        close(release[0]);
        char answer = 0;
        EXPECT_EQ(read(ready[0], &answer, 1), 1);
        close(ready[0]);
        holds_ = answer == 'y';
        release_ = release[1];
    }
    ~OtherProgram() {
        // Closing the pipe wakes the child, and waiting for its exit means that the lock is gone
        // once the destructor returns. Later opens rely on that order.
        close(release_);
        waitpid(pid_, nullptr, 0);
    }
    bool Holds() const { return holds_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holds_ = false;
};

// The kit's sharing and other programs' locks, as file.h says: lockf and
// fcntl record locks meet the kit's locks both ways, flock locks do not.
TEST_F(FileApi, RecordLocksMeetTheKitsSharingAndFlockLocksDoNot) {
    WriteFile("SHARED.DAT", "data");
    std::string path = Dir() + "/SHARED.DAT";
    // Runs a door that tries one open for reading and then one that may write, and returns both
    // numbers. The close between them keeps the first open from affecting the second.
    auto openings = [&] {
        int reading = -1, writing = -1;
        EXPECT_EQ(Run([&] {
                      File file;
                      reading = file.Open("SHARED.DAT", Access::Read, Sharing::DenyNone);
                      file.Close();
                      writing = file.OpenOrCreate("SHARED.DAT", Sharing::DenyNone);
                  }),
                  0);
        return std::pair(reading, writing);
    };
    {
        // The enclosing block sets how long the lock lasts: other is destroyed at its end, before
        // the flock holder starts.
        OtherProgram other(path, "lockf");
        ASSERT_TRUE(other.Holds());
        EXPECT_EQ(openings(), std::pair(kiva::ErrAccessDenied, kiva::ErrAccessDenied));
    }
    {
        OtherProgram other(path, "flock");
        ASSERT_TRUE(other.Holds());
        EXPECT_EQ(openings(), std::pair(0, 0));
    }
    bool lockfGotIn = true, flockGotIn = false;
    EXPECT_EQ(Run([&] {
                  File file;
                  ASSERT_EQ(file.Open("SHARED.DAT", Access::Read, Sharing::DenyWrite), 0);
                  // The temporary lives until the end of this statement, so the lockf holder has
                  // let go and exited before flock is tried on the next line.
                  lockfGotIn = OtherProgram(path, "lockf").Holds();
                  flockGotIn = OtherProgram(path, "flock").Holds();
              }),
              0);
    EXPECT_FALSE(lockfGotIn);
    EXPECT_TRUE(flockGotIn);
}

TEST_F(FileApi, AFailingOperationEndsTheDoorWithItsNumber) {
    WriteFile("SHORT.TXT", "abc");
    struct Case {
        const char* Name;
        // A plain function pointer, so the bodies capture nothing and each opens its own File.
        void (*Body)();
        int Code;
    } cases[] = {
        {"reading past the end",
         [] {
             File file;
             file.Open("SHORT.TXT", Access::Read, Sharing::DenyNone);
             char buffer[10];
             file.ReadExact(buffer, sizeof buffer);
         },
         kiva::ErrReadPastEnd},
        {"writing a file opened for reading",
         [] {
             File file;
             file.Open("SHORT.TXT", Access::Read, Sharing::DenyNone);
             file.Write("x");
         },
         kiva::ErrAccessDenied},
        {"reading a file never opened",
         [] {
             File file;
             char buffer[1];
             file.Read(buffer, 1);
         },
         kiva::ErrFileNotOpen},
        {"the size of a closed file",
         [] {
             File file;
             file.Open("SHORT.TXT", Access::Read, Sharing::DenyNone);
             file.Close();
             file.Size();
         },
         kiva::ErrFileNotOpen},
        {"closing twice is no failure",
         [] {
             File file;
             file.Open("SHORT.TXT", Access::Read, Sharing::DenyNone);
             file.Close();
             file.Close();
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Code 0 marks a body that must run to its end; any other code must cut it short with that
        // number.
        EXPECT_EQ(c.Code != 0 ? RunEndingEarly(c.Body) : Run(c.Body), c.Code);
        EXPECT_EQ(SysopErrors().find("Runtime error ") != std::string::npos, c.Code != 0);
    }
}

// A failing operation on an open file, after Start: a DOOR32.SYS host's log
// line names the file and why; an RA host's is the line it always was.
TEST_F(FileApi, AFailuresLogLineNamesTheFileWhereTheHostIsNotRa) {
    WriteFile("SHORT.TXT", "abc");
    // The log names the file by its resolved path, so the expected text has to be resolved too in
    // case Dir() passes through a symbolic link. realpath allocates the result, which is freed
    // once copied.
    char* real = realpath(Dir().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string path = std::string(real) + "/SHORT.TXT";
    free(real);
    const struct {
        const char* Name;
        void (*Body)();
        int Code;
        const char* Reason;
    } cases[] = {
        {"reading past the end",
         [] {
             File file;
             file.Open("SHORT.TXT", Access::Read, Sharing::DenyNone);
             char buffer[10];
             file.ReadExact(buffer, sizeof buffer);
         },
         kiva::ErrReadPastEnd, "Read past the end of the file"},
        {"writing a file opened for reading",
         [] {
             File file;
             file.Open("short.txt", Access::Read, Sharing::DenyNone);
             file.Write("x");
         },
         kiva::ErrAccessDenied, "Access denied"},
    };
    for (bool ra : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (ra ? " on RA" : " on DOOR32.SYS"));
            unsetenv("DOOR32");
            if (ra)
                RaHost();
            else
                Door32Host();
            std::string logName = ra ? "BBS.LOG" : "KIVA.LOG";
            // Removes the previous case's log, so the line found below belongs to this run.
            std::remove((Dir() + "/" + logName).c_str());
            void (*body)() = c.Body;
            EXPECT_EQ(RunEndingEarly([body] {
                          kiva::Start();
                          body();
                      }),
                      c.Code);
            std::string log = ReadFile(logName);
            std::string head = "Runtime error " + std::to_string(c.Code) + " at ";
            size_t at = log.find(head);
            ASSERT_NE(at, std::string::npos) << log;
            std::string tail =
                " within door, back to the BBS." +
                (ra ? std::string() : " " + std::string(c.Reason) + " on " + path + ".") + "\r\n";
            // Nine characters follow "at " and are skipped unchecked. The rest is compared to the
            // end of the log, so nothing may come after this line.
            EXPECT_EQ(log.substr(at + head.size() + 9), tail) << log;
        }
    }
}

// One 118-byte LASTCALL.BBS record, built from the record's offsets: the
// line at 0, the name at 1, the alias at 37, the location at 73 (length
// bytes first), the speed at 99 (16 bits), the calls at 101 (32 bits), the
// times at 105 and 111.
std::string HistoryBytes(int line, std::string_view name, std::string_view handle,
                         std::string_view location, uint16_t baud, int32_t calls,
                         std::string_view on, std::string_view off) {
    std::string r(118, '\xEE');  // bytes past each length are noise
    // Writes a length byte and then the characters: "Ann Example" puts 11 at offset 1 and its text
    // at 2 to 12. Equal lengths are replaced, so the record stays 118 bytes.
    auto text = [&](size_t offset, std::string_view t) {
        r[offset] = char(t.size());
        r.replace(offset + 1, t.size(), t);
    };
    r[0] = char(line);
    text(1, name);
    text(37, handle);
    text(73, location);
    // Low byte first: 33600 is 0x8340, giving 0x40 at 99 and 0x83 at 100. The calls follow the
    // same order, 70000 (0x11170) becoming 70 11 01 00 in hex.
    r[99] = char(baud & 0xFF);
    r[100] = char(baud >> 8);
    for (int i = 0; i < 4; ++i) r[101 + i] = char(uint32_t(calls) >> (8 * i));
    text(105, on);
    text(111, off);
    return r;
}

// The last whole records, field by field; a torn record at the end is not
// one, and a length byte past its field gives the whole field.
TEST_F(FileApi, ReadHistoryRecordsGivesTheLastWholeRecords) {
    std::string third = HistoryBytes(9, "", "", "", 0, 0, "", "");
    third[1] = '\xFF';  // a name's length past its 35 characters
    // Fills offsets 2 to 36, the whole name field, up to the alias's length byte at 37. A reader
    // that trusted the 255 would run on into the alias and beyond.
    third.replace(2, 35, std::string(35, 'N'));
    // Three whole records and 50 stray bytes make 404 bytes, and 404 / 118 leaves 3 whole.
    // Counting back from the raw end of the file would misalign every field.
    WriteFile("LASTCALL.BBS", HistoryBytes(1, "Old Caller", "", "Far", 300, 1, "01:00", "01:05") +
                                  HistoryBytes(2, "Ann Example", "Annie", "Harbour City", 33600,
                                               70000, "10:00", "10:30") +
                                  third + std::string(50, 'T'));
    std::vector<kiva::HistoryRecord> last, all;
    EXPECT_EQ(Run([&] {
                  File history;
                  ASSERT_EQ(history.OpenHistory(), 0);
                  last = history.ReadHistoryRecords(2);
                  // Asking for more than there is gives the three there are, oldest first, and the
                  // earlier call on the same open does not shorten the answer.
                  all = history.ReadHistoryRecords(8);
              }),
              0);
    ASSERT_EQ(last.size(), 2u);
    const kiva::HistoryRecord& ann = last[0];
    EXPECT_EQ(ann.Line, 2);
    EXPECT_EQ(ann.Name, "Ann Example");
    EXPECT_EQ(ann.Handle, "Annie");
    EXPECT_EQ(ann.Location, "Harbour City");
    // Above 32767, so a speed read as a signed 16-bit number would come out negative; likewise
    // 70000 calls do not fit in 16 bits.
    EXPECT_EQ(ann.Baud, 33600);
    EXPECT_EQ(ann.TimesCalled, 70000);
    EXPECT_EQ(ann.LogOn, "10:00");
    EXPECT_EQ(ann.LogOff, "10:30");
    EXPECT_EQ(last[1].Line, 9);
    EXPECT_EQ(last[1].Name, std::string(35, 'N'));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].Name, "Old Caller");
}

}  // namespace
}  // namespace kiva_test
