// The files layer: DOS names mapped onto a real temporary directory, drive
// letters through KivaDrives, sharing modes between two opens of one file,
// and the DOS error numbers the layer reports.
#include "door/platform/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/door_test.h"

namespace door {
namespace {

namespace fs = std::filesystem;

class DosFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("KivaDrives");
        fs::create_directories(Dir.Path() + "/RA/sub");
        Dir.Write("RA/Config.Ra", "config");
        Dir.Write("RA/sub/File.TXT", "file");
    }
    void TearDown() override { unsetenv("KivaDrives"); }

    // The names in a directory of the temporary tree.
    std::vector<std::string> Names(const std::string& dir) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir.Path() + "/" + dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // How many descriptors the process has open.
    static size_t OpenDescriptors() {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
        return count;
    }

    test::TempDir Dir;
};

TEST_F(DosFilesTest, MapsNamesAndMatchesEachPartWithoutCase) {
    Dir.Write("x.txt", "lower");
    Dir.Write("X.TXT", "upper");
    const std::pair<std::string, std::string> cases[] = {
        {"RA\\CONFIG.RA", "RA/Config.Ra"},
        {"ra\\config.ra", "RA/Config.Ra"},
        {"RA/Config.Ra", "RA/Config.Ra"},  // a Linux path as it is
        {"ra\\SUB\\file.txt", "RA/sub/File.TXT"},
        {"ra\\NEW.TXT", "RA/NEW.TXT"},  // a new name as written, in the directory found
        {"MISSING\\Sub\\x", "MISSING/Sub/x"},
        {"ra\\", "RA/"},
        {".\\RA\\..\\ra\\config.ra", "./RA/../RA/Config.Ra"},
        {"x.txt", "x.txt"},  // an exact name wins over another case
        {"X.TXT", "X.TXT"},
        {"X.txt", "X.TXT"},  // of several matches, the smallest name
        {Dir.Path() + "/ra/CONFIG.RA", Dir.Path() + "/RA/Config.Ra"},
    };
    for (const auto& [dos, linux] : cases) {
        std::string mapped;
        ASSERT_TRUE(MapDosPath(dos, mapped)) << dos;
        EXPECT_EQ(mapped, linux) << dos;
    }
}

// A directory is read only when a name is missing from it as written and
// in capitals (as DOS writes names): the door's start finds every BBS file
// without a directory scan. inotify reports each time a directory is opened
// for reading.
TEST_F(DosFilesTest, ReadsADirectoryOnlyWhenTheNameAndItsCapitalsAreMissing) {
    Dir.Write("RA/UPPER.DAT", "upper");
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    int top = inotify_add_watch(watch, Dir.Path().c_str(), IN_OPEN);
    int ra = inotify_add_watch(watch, (Dir.Path() + "/RA").c_str(), IN_OPEN);
    ASSERT_GE(top, 0);
    ASSERT_GE(ra, 0);
    // The directories opened since the last call, by watch: (top, RA).
    auto DirectoryReads = [&] {
        std::pair<int, int> reads{0, 0};
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if ((e->mask & IN_ISDIR) && e->len == 0)
                    ++(e->wd == top ? reads.first : reads.second);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return reads;
    };
    struct Case {
        std::string Dos, Linux;
        std::pair<int, int> Reads;
    };
    const Case cases[] = {
        {"RA\\sub\\File.TXT", "RA/sub/File.TXT", {0, 0}},
        {Dir.Path() + "/RA/Config.Ra", Dir.Path() + "/RA/Config.Ra", {0, 0}},
        {"ra\\upper.dat", "RA/UPPER.DAT", {0, 0}},     // found in capitals, twice
        {"ra\\CONFIG.RA", "RA/Config.Ra", {0, 1}},     // neither as written nor in capitals
        {"Ra\\Config.ra", "RA/Config.Ra", {0, 1}},     // RA found in capitals, then read
        {"ra\\NEW.TXT", "RA/NEW.TXT", {0, 1}},         // a new name: RA is read once
        {"missing\\Sub\\x", "missing/Sub/x", {1, 0}},  // nothing below a missing part is read
    };
    DirectoryReads();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Dos);
        std::string mapped;
        ASSERT_TRUE(MapDosPath(c.Dos, mapped));
        EXPECT_EQ(mapped, c.Linux);
        EXPECT_EQ(DirectoryReads(), c.Reads);
    }
    close(watch);
}

TEST_F(DosFilesTest, DriveLettersMapThroughKivaDrives) {
    fs::create_directories(Dir.Path() + "/c/RA");
    fs::create_directories(Dir.Path() + "/cd/Data");
    Dir.Write("c/RA/CONFIG.RA", "on drive c");
    setenv("KivaDrives", ("C=" + Dir.Path() + "/c; d=" + Dir.Path() + "/cd").c_str(), 1);

    const std::pair<std::string, std::string> cases[] = {
        {"C:\\RA\\config.ra", Dir.Path() + "/c/RA/CONFIG.RA"},
        {"c:\\ra\\Config.Ra", Dir.Path() + "/c/RA/CONFIG.RA"},
        {"D:\\DATA\\new.dat", Dir.Path() + "/cd/Data/new.dat"},
        {"D:DATA", Dir.Path() + "/cd/Data"},  // taken from the drive's directory
        {"D:", Dir.Path() + "/cd/"},
        {"C:/RA/CONFIG.RA", Dir.Path() + "/c/RA/CONFIG.RA"},
    };
    for (const auto& [dos, linux] : cases) {
        std::string mapped;
        ASSERT_TRUE(MapDosPath(dos, mapped)) << dos;
        EXPECT_EQ(fs::path(mapped).lexically_normal(), fs::path(linux).lexically_normal()) << dos;
    }

    DosFile f;
    ASSERT_EQ(f.Open("C:\\RA\\Config.RA", Access::Read, Sharing::DenyWrite), 0);
    std::string content;
    ASSERT_EQ(f.ReadAll(content), 0);
    EXPECT_EQ(content, "on drive c");
    EXPECT_TRUE(DosEntryExists("d:\\data"));

    // A drive that is not mapped fails like a missing drive.
    std::string mapped;
    EXPECT_FALSE(MapDosPath("E:\\RA\\CONFIG.RA", mapped));
    DosFile g;
    EXPECT_EQ(g.Open("E:\\RA\\CONFIG.RA", Access::Read, Sharing::DenyWrite), 3);
    EXPECT_EQ(g.Create("E:\\NEW.DAT", Sharing::Compatibility), 3);
    EXPECT_FALSE(DosEntryExists("E:\\"));
    EXPECT_EQ(DosDeleteFile("E:\\X"), 3);
    EXPECT_EQ(DosChangeDirectory("E:\\"), 3);

    unsetenv("KivaDrives");
    EXPECT_EQ(g.Open("C:\\RA\\CONFIG.RA", Access::Read, Sharing::DenyWrite), 3);
}

// ".." never climbs out of a drive's directory, as DOS stays at C:\\; "."
// stays where it is. A path without a drive is the Linux path it names.
TEST_F(DosFilesTest, DotDotStopsAtTheDriveRoot) {
    fs::create_directories(Dir.Path() + "/c/AREAS");
    setenv("KivaDrives", ("C=" + Dir.Path() + "/c").c_str(), 1);
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\AREAS\\..\\..\\..\\..\\..\\..\\etc\\passwd", Dir.Path() + "/c/etc/passwd"},
        {"C:..\\x", Dir.Path() + "/c/x"},
        {"C:\\..", Dir.Path() + "/c/"},
        {"C:\\AREAS\\.\\..\\AREAS\\FILE.TXT", Dir.Path() + "/c/AREAS/FILE.TXT"},
        {"C:\\AREAS\\..\\", Dir.Path() + "/c/"},
        {"C:/AREAS/../../..", Dir.Path() + "/c/"},
    };
    for (const auto& [dos, linux] : cases) {
        std::string mapped;
        ASSERT_TRUE(MapDosPath(dos, mapped)) << dos;
        EXPECT_EQ(fs::path(mapped).lexically_normal(), fs::path(linux).lexically_normal()) << dos;
    }
    // And a file made there stays in the drive.
    DosFile f;
    ASSERT_EQ(f.Create("C:\\AREAS\\..\\..\\OUT.TXT", Sharing::Compatibility), 0);
    EXPECT_TRUE(Dir.Exists("c/OUT.TXT"));
    EXPECT_FALSE(Dir.Exists("OUT.TXT"));
    std::string mapped;
    ASSERT_TRUE(MapDosPath("RA\\..\\RA\\CONFIG.RA", mapped));
    EXPECT_EQ(mapped, "RA/../RA/Config.Ra");
}

// A writer goes through no link to another user's file or to nothing, and
// creates only where no entry stands; a link to the door's own file (the
// sysop's, on purpose) is followed; readers follow links.
TEST_F(DosFilesTest, WritersGoThroughNoPlantedLink) {
    fs::create_directories(Dir.Path() + "/elsewhere");
    Dir.Write("victim", "theirs");
    Dir.Write("mine", "ours");
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown((Dir.Path() + "/victim").c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(symlink("victim", (Dir.Path() + "/TO-VICTIM").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere/MADE", (Dir.Path() + "/DANGLING").c_str()), 0);
    ASSERT_EQ(symlink("mine", (Dir.Path() + "/TO-MINE").c_str()), 0);
    struct Writer {
        const char* Name;
        int (*Open)(DosFile&, const std::string&);
    };
    const Writer writers[] = {
        {"create", [](DosFile& f, const std::string& p) { return f.Create(p, Sharing::Compatibility); }},
        {"append", [](DosFile& f, const std::string& p) { return f.OpenAppend(p, Sharing::DenyNone); }},
        {"log", [](DosFile& f, const std::string& p) { return f.OpenLog(p); }},
        {"write", [](DosFile& f, const std::string& p) {
             return f.Open(p, Access::ReadWrite, Sharing::Exclusive);
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.Name);
        DosFile f;
        if (root) {
            EXPECT_EQ(w.Open(f, "TO-VICTIM"), 5);  // another user's file
        }
        EXPECT_EQ(w.Open(f, "DANGLING"), 5);
        EXPECT_FALSE(Dir.Exists("elsewhere/MADE"));
        ASSERT_EQ(w.Open(f, "TO-MINE"), 0);
        ASSERT_EQ(f.Write("!", 1), 0);
        f.Close();
        EXPECT_TRUE(fs::is_symlink(Dir.Path() + "/TO-MINE"));
    }
    EXPECT_EQ(Dir.Read("victim"), "theirs");
    DosFile reader;
    EXPECT_EQ(reader.Open("TO-VICTIM", Access::Read, Sharing::DenyWrite), 0);
}

// New files get 0660 (the log 0640) less the umask, never more.
TEST_F(DosFilesTest, NewFilesTakeTheirModeLessTheUmask) {
    for (mode_t mask : {mode_t(0), mode_t(002), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        mode_t previous = umask(mask);
        for (const char* name : {"CREATED", "APPENDED", "LOGGED"}) fs::remove(Dir.Path() + "/" + name);
        DosFile f;
        EXPECT_EQ(f.Create("CREATED", Sharing::Compatibility), 0);
        EXPECT_EQ(f.OpenAppend("APPENDED", Sharing::Compatibility), 0);
        EXPECT_EQ(f.OpenLog("LOGGED"), 0);
        f.Close();
        umask(previous);
        auto mode = [&](const char* name) {
            struct stat st {};
            stat((Dir.Path() + "/" + name).c_str(), &st);
            return st.st_mode & 07777;
        };
        EXPECT_EQ(mode("CREATED"), 0660 & ~mask);
        EXPECT_EQ(mode("APPENDED"), 0660 & ~mask);
        EXPECT_EQ(mode("LOGGED"), 0640 & ~mask);
    }
}

// Another user who may only read a file takes a read lock on it: a writer
// is not kept out of a file that such users may open (the lock could be
// anyone's), and still is of one only its owner and group may open.
TEST_F(DosFilesTest, AReadersLockKeepsNoWriterOutOfAFileOthersMayRead) {
    test::OpenToEveryone(Dir.Path() + "/RA");
    std::string path = Dir.Path() + "/RA/Config.Ra";
    struct Writer {
        const char* Name;
        Access Mode;
        Sharing Share;
    };
    const Writer writers[] = {
        {"exclusive", Access::ReadWrite, Sharing::Exclusive},
        {"compatibility", Access::Write, Sharing::Compatibility},
        {"deny-write", Access::ReadWrite, Sharing::DenyWrite},
    };
    for (mode_t mode : {mode_t(0644), mode_t(0640)}) {
        chmod(path.c_str(), mode);
        // Only the BBS's own programs can read a file of mode 0640.
        std::unique_ptr<test::ReaderLock> stranger;
        DosFile bbsReader;
        if (mode == 0644) {
            stranger = std::make_unique<test::ReaderLock>(path);
            ASSERT_TRUE(stranger->Held());
        } else {
            ASSERT_EQ(bbsReader.Open("RA\\CONFIG.RA", Access::Read, Sharing::DenyWrite), 0);
        }
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(w.Name) + (mode == 0644 ? ", others may read" : ", group only"));
            DosFile f;
            EXPECT_EQ(f.Open("RA\\CONFIG.RA", w.Mode, w.Share), mode == 0644 ? 0 : 5);
            EXPECT_EQ(f.SharingWaived(), mode == 0644);
        }
        // A log line goes in past any lock.
        DosFile log;
        EXPECT_EQ(log.OpenLog("RA\\CONFIG.RA"), 0);
    }
    // A writer's lock still keeps another writer out.
    chmod(path.c_str(), 0644);
    DosFile first, second;
    ASSERT_EQ(first.Open("RA\\CONFIG.RA", Access::ReadWrite, Sharing::Exclusive), 0);
    EXPECT_EQ(second.Open("RA\\CONFIG.RA", Access::ReadWrite, Sharing::Exclusive), 5);
}

TEST_F(DosFilesTest, LettersAtBothEndsOfTheAlphabetMatchWithoutCase) {
    fs::create_directories(Dir.Path() + "/drive-a/Zeta");
    fs::create_directories(Dir.Path() + "/drive-z/alpha");
    Dir.Write("drive-a/Zeta/aZ.txt", "in a");
    Dir.Write("drive-z/alpha/zA.DAT", "in z");
    setenv("KivaDrives", ("a=" + Dir.Path() + "/drive-a;Z=" + Dir.Path() + "/drive-z").c_str(), 1);
    const std::pair<std::string, std::string> cases[] = {
        {"a:\\zeta\\AZ.TXT", "drive-a/Zeta/aZ.txt"},
        {"A:\\ZETA\\az.txt", "drive-a/Zeta/aZ.txt"},
        {"z:\\ALPHA\\Za.dat", "drive-z/alpha/zA.DAT"},
        {"Z:\\Alpha\\ZA.dat", "drive-z/alpha/zA.DAT"},
    };
    for (const auto& [dos, linux] : cases) {
        SCOPED_TRACE(dos);
        std::string mapped;
        ASSERT_TRUE(MapDosPath(dos, mapped));
        EXPECT_EQ(fs::path(mapped).lexically_normal(),
                  fs::path(Dir.Path() + "/" + linux).lexically_normal());
        DosFile f;
        ASSERT_EQ(f.Open(dos, Access::Read, Sharing::DenyWrite), 0);
        std::string content;
        ASSERT_EQ(f.ReadAll(content), 0);
        EXPECT_EQ(content, linux.starts_with("drive-a") ? "in a" : "in z");
    }
}

TEST_F(DosFilesTest, CreateUsesTheNameAsWrittenInTheDirectoryFound) {
    DosFile f;
    ASSERT_EQ(f.Create("ra\\SUB\\New.Dat", Sharing::Compatibility), 0);
    ASSERT_EQ(f.Write("abc", 3), 0);
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(Names("RA/sub"), (std::vector<std::string>{"File.TXT", "New.Dat"}));
    EXPECT_EQ(Dir.Read("RA/sub/New.Dat"), "abc");

    // Creating an existing file under another case empties that file.
    ASSERT_EQ(f.Create("RA\\CONFIG.RA", Sharing::Exclusive), 0);
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(Names("RA"), (std::vector<std::string>{"Config.Ra", "sub"}));
    EXPECT_EQ(Dir.Read("RA/Config.Ra"), "");
}

TEST_F(DosFilesTest, ReadWriteSeekAndSize) {
    DosFile f;
    ASSERT_EQ(f.Create("DATA.BIN", Sharing::Compatibility), 0);
    ASSERT_EQ(f.Write("hello world", 11), 0);
    uint64_t size = 0;
    ASSERT_EQ(f.Size(size), 0);
    EXPECT_EQ(size, 11u);
    ASSERT_EQ(f.Seek(6), 0);
    std::string rest;
    ASSERT_EQ(f.ReadAll(rest), 0);
    EXPECT_EQ(rest, "world");
    ASSERT_EQ(f.Seek(0), 0);
    char head[5];
    ASSERT_EQ(f.ReadExact(head, 5), 0);
    EXPECT_EQ(std::string(head, 5), "hello");
    ASSERT_EQ(f.SeekEnd(), 0);
    ASSERT_EQ(f.Write("!", 1), 0);
    ASSERT_EQ(f.Flush(), 0);
    ASSERT_EQ(f.Seek(0), 0);
    char all[64];
    size_t got = 0;
    ASSERT_EQ(f.Read(all, sizeof all, got), 0);
    EXPECT_EQ(std::string(all, got), "hello world!");
    EXPECT_EQ(f.Close(), 0);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(Dir.Read("DATA.BIN"), "hello world!");

    // A device is no BBS file: it is refused, not written.
    DosFile device;
    EXPECT_EQ(device.Create("/dev/null", Sharing::DenyNone), 5);
    EXPECT_FALSE(device.IsOpen());
}

TEST_F(DosFilesTest, ErrorNumbers) {
    DosFile f;
    EXPECT_EQ(f.Open("NOFILE.DAT", Access::Read, Sharing::DenyWrite), 2);
    EXPECT_EQ(f.Open("ra\\nofile.dat", Access::ReadWrite, Sharing::Exclusive), 2);
    EXPECT_EQ(f.Open("NODIR\\CONFIG.RA", Access::Read, Sharing::DenyWrite), 3);
    EXPECT_EQ(f.Open("RA\\CONFIG.RA\\X", Access::Read, Sharing::DenyWrite),
              3);  // a file as directory
    EXPECT_EQ(f.Create("NODIR\\NEW.DAT", Sharing::Compatibility), 3);
    EXPECT_EQ(f.Open("RA", Access::Read, Sharing::DenyNone), 5);  // a directory is no file
    EXPECT_FALSE(f.IsOpen());

    char buffer[16];
    size_t got = 0;
    EXPECT_EQ(f.Read(buffer, 1, got), 103);  // not open
    EXPECT_EQ(f.Write("x", 1), 103);

    ASSERT_EQ(f.Open("ra\\config.ra", Access::Read, Sharing::DenyWrite), 0);
    EXPECT_EQ(f.Write("x", 1), 5);
    EXPECT_EQ(f.ReadExact(buffer, 7), 100);  // the file holds 6 bytes
    ASSERT_EQ(f.Seek(0), 0);
    EXPECT_EQ(f.ReadExact(buffer, 6), 0);
    EXPECT_EQ(f.ReadExact(buffer, 1), 100);
    ASSERT_EQ(f.Open("ra\\config.ra", Access::Write, Sharing::DenyNone), 0);
    EXPECT_EQ(f.Read(buffer, 1, got), 5);

    EXPECT_EQ(DosDeleteFile("NOFILE.DAT"), 2);
    EXPECT_EQ(DosDeleteFile("NODIR\\NOFILE.DAT"), 3);
    EXPECT_EQ(DosDeleteFile("RA"), 5);
    EXPECT_EQ(DosChangeDirectory("NODIR"), 3);
    EXPECT_EQ(DosChangeDirectory("RA\\CONFIG.RA"), 3);

    const std::pair<int, int> errnos[] = {
        {0, 0},      {ENOENT, 2}, {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {EMFILE, 4},
        {ENFILE, 4}, {EACCES, 5}, {EPERM, 5},    {EROFS, 5},        {EISDIR, 5},
        {EAGAIN, 5}, {EBADF, 6},  {ENOSPC, 101}, {EDQUOT, 101},    {ELOOP, 3},
        {ENOMEM, 8}, {EXDEV, 17}, {ESPIPE, 25},  {EIO, 30},         {EFBIG, 101},
        {EBUSY, 5},
    };
    for (const auto& [err, dos] : errnos) EXPECT_EQ(DosErrorFromErrno(err), dos) << err;

    // What the sysop reads of a failure: DOS's words, or the bare number.
    const std::pair<int, const char*> texts[] = {
        {2, "file not found"},
        {3, "path not found"},
        {4, "too many open files"},
        {5, "access denied"},
        {6, "DOS error 6"},
        {30, "read fault"},
        {100, "read past the end of the file"},
        {101, "disk full or write failure"},
        {103, "file not open"},
        {104, "DOS error 104"},
    };
    for (const auto& [dos, text] : texts) EXPECT_EQ(DosErrorText(dos), text) << dos;
}

struct OpenMode {
    Access access;
    Sharing sharing;
};

struct SharingCase {
    const char* name;
    OpenMode first, second;
    int expected;  // the second open's result while the first is open
};

TEST_F(DosFilesTest, SharingBetweenTwoOpensOfOneFile) {
    constexpr Access R = Access::Read, W = Access::Write, RW = Access::ReadWrite;
    constexpr Sharing Compat = Sharing::Compatibility, None = Sharing::DenyNone,
                      DenyW = Sharing::DenyWrite, Excl = Sharing::Exclusive;
    const SharingCase cases[] = {
        {"deny-write readers share", {R, DenyW}, {R, DenyW}, 0},
        {"deny-write admits a reader", {R, DenyW}, {R, Compat}, 0},
        {"deny-write refuses a read/write open", {R, DenyW}, {RW, Compat}, 5},
        {"deny-write refuses a write open", {R, DenyW}, {W, None}, 5},
        {"deny-write refuses exclusive", {R, DenyW}, {RW, Excl}, 5},
        {"exclusive refuses a reader", {RW, Excl}, {R, None}, 5},
        {"exclusive refuses a compatibility reader", {RW, Excl}, {R, Compat}, 5},
        {"exclusive refuses deny-write", {RW, Excl}, {R, DenyW}, 5},
        {"exclusive refuses exclusive", {RW, Excl}, {RW, Excl}, 5},
        {"exclusive refuses a writer", {RW, Excl}, {W, Compat}, 5},
        {"deny-none readers share", {R, None}, {R, None}, 0},
        {"deny-none writers share", {RW, None}, {RW, None}, 0},
        {"compatibility opens share", {RW, Compat}, {RW, Compat}, 0},
        {"a writer may open deny-none beside a writer", {W, Compat}, {RW, None}, 0},
        {"write-only deny-write refuses a writer", {W, DenyW}, {RW, Compat}, 5},
        {"write-only deny-write admits a reader", {W, DenyW}, {R, None}, 0},
        {"read-only exclusive refuses a reader", {R, Excl}, {R, None}, 5},
        {"read-only exclusive refuses a writer", {R, Excl}, {RW, Compat}, 5},
    };
    for (const SharingCase& c : cases) {
        SCOPED_TRACE(c.name);
        DosFile first, second;
        ASSERT_EQ(first.Open("RA\\CONFIG.RA", c.first.access, c.first.sharing), 0);
        EXPECT_EQ(second.Open("ra\\config.ra", c.second.access, c.second.sharing), c.expected);
        EXPECT_EQ(second.IsOpen(), c.expected == 0);
        // Closing the first open ends its sharing.
        second.Close();
        ASSERT_EQ(first.Close(), 0);
        EXPECT_EQ(second.Open("ra\\config.ra", c.second.access, c.second.sharing), 0);
    }
}

TEST_F(DosFilesTest, CreateLeavesAFileThatAnotherOpenDeniesUntouched) {
    DosFile holder;
    ASSERT_EQ(holder.Open("RA\\CONFIG.RA", Access::Read, Sharing::DenyWrite), 0);
    DosFile f;
    EXPECT_EQ(f.Create("RA\\CONFIG.RA", Sharing::Compatibility), 5);
    EXPECT_EQ(Dir.Read("RA/Config.Ra"), "config");
    EXPECT_EQ(DosDeleteFile("RA\\CONFIG.RA"), 5);
    EXPECT_TRUE(Dir.Exists("RA/Config.Ra"));
}

TEST_F(DosFilesTest, AMovedFileKeepsItsSharing) {
    DosFile a;
    ASSERT_EQ(a.Open("RA\\CONFIG.RA", Access::Write, Sharing::DenyWrite), 0);
    DosFile b(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    DosFile probe;
    EXPECT_EQ(probe.Open("RA\\CONFIG.RA", Access::ReadWrite, Sharing::Compatibility), 5);
    DosFile c;
    c = std::move(b);
    EXPECT_EQ(probe.Open("RA\\CONFIG.RA", Access::ReadWrite, Sharing::Compatibility), 5);
    c.Close();
    EXPECT_EQ(probe.Open("RA\\CONFIG.RA", Access::ReadWrite, Sharing::Compatibility), 0);
}

// A moved-from file opened again and closed closes only its own descriptors:
// standard input, the caller's line on a stdio door, stays open.
TEST_F(DosFilesTest, AMovedFromFileOpenedAgainClosesOnlyItsOwn) {
    int saved = dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    int line[2];
    ASSERT_EQ(pipe(line), 0);
    ASSERT_EQ(dup2(line[0], STDIN_FILENO), STDIN_FILENO);
    struct stat before {};
    ASSERT_EQ(fstat(STDIN_FILENO, &before), 0);
    for (Access access : {Access::Read, Access::Write, Access::ReadWrite}) {
        for (Sharing sharing : {Sharing::DenyNone, Sharing::DenyWrite, Sharing::Exclusive}) {
            SCOPED_TRACE(int(access) * 10 + int(sharing));
            size_t open = OpenDescriptors();
            DosFile a;
            ASSERT_EQ(a.Open("RA\\CONFIG.RA", access, sharing), 0);
            DosFile b(std::move(a));
            ASSERT_EQ(a.Open("RA\\SUB\\FILE.TXT", Access::Read, Sharing::DenyNone), 0);
            EXPECT_EQ(a.Close(), 0);
            DosFile c;
            c = std::move(b);
            ASSERT_EQ(b.Open("RA\\SUB\\FILE.TXT", Access::Read, Sharing::DenyNone), 0);
            EXPECT_EQ(b.Close(), 0);
            // The moved file kept its descriptors, and with them its sharing.
            DosFile probe;
            EXPECT_EQ(probe.Open("RA\\CONFIG.RA", Access::ReadWrite, Sharing::Compatibility),
                      sharing == Sharing::DenyNone ? 0 : 5);
            probe.Close();
            EXPECT_EQ(c.Close(), 0);
            EXPECT_EQ(OpenDescriptors(), open);
            struct stat after {};
            ASSERT_EQ(fstat(STDIN_FILENO, &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
    }
    dup2(saved, STDIN_FILENO);
    close(saved);
    close(line[0]);
    close(line[1]);
}

// A rename replaces its target at one stroke; an open of the old file then
// knows that the path names another.
TEST_F(DosFilesTest, RenameReplacesAndTheOldOpenKnowsIt) {
    Dir.Write("RA/New.Txt", "new");
    DosFile old;
    ASSERT_EQ(old.Open("ra\\config.ra", Access::Read, Sharing::DenyNone), 0);
    EXPECT_TRUE(old.IsNamedBy("RA\\CONFIG.RA"));
    EXPECT_FALSE(old.IsNamedBy("RA\\new.txt"));
    EXPECT_EQ(DosRenameFile("ra\\NEW.TXT", "ra\\CONFIG.RA"), 0);
    EXPECT_EQ(Dir.Read("RA/Config.Ra"), "new");  // the existing name, found without case
    EXPECT_FALSE(Dir.Exists("RA/New.Txt"));
    EXPECT_FALSE(old.IsNamedBy("RA\\CONFIG.RA"));
    std::string content;
    EXPECT_EQ(old.ReadAll(content), 0);
    EXPECT_EQ(content, "config");  // the old file, whole
    DosFile renamed;
    ASSERT_EQ(renamed.Open("RA\\CONFIG.RA", Access::Read, Sharing::DenyNone), 0);
    EXPECT_TRUE(renamed.IsNamedBy("ra\\config.ra"));
    EXPECT_EQ(DosDeleteFile("RA\\CONFIG.RA"), 0);
    EXPECT_FALSE(renamed.IsNamedBy("RA\\CONFIG.RA"));
    EXPECT_FALSE(DosFile().IsNamedBy("RA\\sub\\File.TXT"));

    EXPECT_EQ(DosRenameFile("RA\\missing", "RA\\other"), 2);
    EXPECT_EQ(DosRenameFile("NODIR\\missing", "RA\\other"), 3);
    EXPECT_EQ(DosRenameFile("Q:\\x", "RA\\other"), 3);
}

// Whether an open refused with 5 met another open's sharing.
TEST_F(DosFilesTest, SharedTellsALockFromAPermission) {
    EXPECT_FALSE(DosFileShared("RA\\CONFIG.RA"));
    for (Sharing sharing : {Sharing::DenyWrite, Sharing::Exclusive}) {
        DosFile holder;
        ASSERT_EQ(holder.Open("RA\\CONFIG.RA", Access::ReadWrite, sharing), 0);
        EXPECT_TRUE(DosFileShared("ra\\config.ra"));
    }
    for (Sharing sharing : {Sharing::Compatibility, Sharing::DenyNone}) {
        DosFile holder;
        ASSERT_EQ(holder.Open("RA\\CONFIG.RA", Access::ReadWrite, sharing), 0);
        EXPECT_FALSE(DosFileShared("RA\\CONFIG.RA"));
    }
    EXPECT_FALSE(DosFileShared("RA\\missing"));
    EXPECT_FALSE(DosFileShared("RA\\sub"));
}

TEST_F(DosFilesTest, EntriesOfEveryKindExistAndDeleteWorksWithoutCase) {
    EXPECT_TRUE(DosEntryExists("ra\\config.ra"));
    EXPECT_TRUE(DosEntryExists("ra"));
    EXPECT_TRUE(DosEntryExists("RA\\SUB\\"));
    EXPECT_FALSE(DosEntryExists("ra\\nofile"));
    EXPECT_FALSE(DosEntryExists(""));

    EXPECT_EQ(DosDeleteFile("ra\\sub\\FILE.txt"), 0);
    EXPECT_FALSE(Dir.Exists("RA/sub/File.TXT"));
    EXPECT_TRUE(Dir.Exists("RA/sub"));
}

TEST_F(DosFilesTest, CurrentDirectory) {
    std::string start = DosCurrentDirectory();
    EXPECT_EQ(fs::path(start), fs::canonical(Dir.Path()));
    ASSERT_EQ(DosChangeDirectory("ra\\SUB"), 0);
    EXPECT_EQ(fs::path(DosCurrentDirectory()), fs::canonical(Dir.Path() + "/RA/sub"));
    // Paths are now taken from there.
    EXPECT_TRUE(DosEntryExists("file.txt"));
    ASSERT_EQ(DosChangeDirectory(start), 0);
    EXPECT_EQ(DosCurrentDirectory(), start);
}

// The file a failure names: the one opened last, from the root, as found
// without case; still after its close (a close can fail), and the one an
// open tried when it failed.
TEST_F(DosFilesTest, FullPathNamesTheFileOpenedLastOrTried) {
    const std::string root = fs::canonical(Dir.Path()).string();
    DosFile never;
    EXPECT_EQ(never.FullPath(), "");
    DosFile f;
    ASSERT_EQ(f.Open("ra\\SUB\\file.txt", Access::Read, Sharing::DenyNone), 0);
    EXPECT_EQ(f.FullPath(), root + "/RA/sub/File.TXT");
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(f.FullPath(), root + "/RA/sub/File.TXT");
    EXPECT_EQ(f.Open("ra\\MISSING.TXT", Access::Read, Sharing::DenyNone), 2);
    EXPECT_EQ(f.FullPath(), root + "/RA/MISSING.TXT");
    ASSERT_EQ(f.OpenLog("RA/LOG.TXT"), 0);
    EXPECT_EQ(f.FullPath(), root + "/RA/LOG.TXT");
}

// Whatever stands where a BBS file belongs, an open returns at once: a FIFO
// without a writer (or reader), a device, a link to one, a directory are
// all refused as unreadable, for every kind of open.
TEST_F(DosFilesTest, OnlyRegularFilesOpenAndNothingBlocks) {
    ASSERT_EQ(mkfifo((Dir.Path() + "/Pipe.Bbs").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (Dir.Path() + "/Zero.Bbs").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (Dir.Path() + "/Null.Bbs").c_str()), 0);
    ASSERT_EQ(symlink("Config.Ra", (Dir.Path() + "/RA/Link.Ra").c_str()), 0);
    for (const char* name : {"PIPE.BBS", "zero.bbs", "NULL.BBS", "/dev/zero", "/dev/null", "RA"}) {
        SCOPED_TRACE(name);
        for (Access access : {Access::Read, Access::Write, Access::ReadWrite}) {
            DosFile f;
            EXPECT_EQ(f.Open(name, access, Sharing::DenyWrite), 5);
            EXPECT_FALSE(f.IsOpen());
        }
        DosFile f;
        EXPECT_EQ(f.Create(name, Sharing::Compatibility), 5);
        EXPECT_FALSE(f.IsOpen());
    }
    // A link to a regular file is that file, and opens as one that blocks.
    DosFile link;
    ASSERT_EQ(link.Open("ra\\link.ra", Access::Read, Sharing::DenyWrite), 0);
    EXPECT_EQ(fcntl(link.Descriptor(), F_GETFL) & O_NONBLOCK, 0);
    std::string content;
    ASSERT_EQ(link.ReadAll(content), 0);
    EXPECT_EQ(content, "config");
    EXPECT_TRUE(Dir.Exists("Pipe.Bbs"));  // refused, not replaced
}

TEST_F(DosFilesTest, ReadAllStopsAtItsLimit) {
    Dir.Write("TEXT.TXT", std::string(20000, 'a') + "end");
    const std::pair<size_t, size_t> cases[] = {{0, 0},           {1, 1},         {8192, 8192},
                                               {8193, 8193},     {20003, 20003}, {20004, 20003},
                                               {SIZE_MAX, 20003}};
    for (auto [limit, expected] : cases) {
        SCOPED_TRACE(limit);
        DosFile f;
        ASSERT_EQ(f.Open("text.txt", Access::Read, Sharing::DenyWrite), 0);
        std::string content = "old";
        ASSERT_EQ(f.ReadAll(content, limit), 0);
        EXPECT_EQ(content.size(), expected);
        // The rest is still there to read.
        size_t got = 0;
        char rest[4];
        ASSERT_EQ(f.Read(rest, sizeof rest, got), 0);
        EXPECT_EQ(got, std::min<size_t>(4, 20003 - expected));
    }
}

TEST_F(DosFilesTest, InjectedWriteFaultsFailHalfWayAsTheDiskWould) {
    struct Case {
        int Errno;
        uint64_t After;
        std::string PathPart;
        bool Persistent;
        int FirstResult;
        std::string AfterFirst;  // the file after "0123456789"
        int SecondResult;        // a later write of "ab"
        std::string AfterSecond;
    };
    const Case cases[] = {
        {ENOSPC, 4, "", false, 101, "0123", 0, "0123ab"},
        {EIO, 0, "DATA", false, 101, "", 0, "ab"},
        {EIO, 10, "", false, 0, "0123456789", 101, "0123456789"},     // fails on the next write
        {ENOSPC, 12, "", false, 0, "0123456789", 0, "0123456789ab"},  // the fault lies beyond
        {ENOSPC, 3, "", true, 101, "012", 101, "012"},
        {ENOSPC, 3, "OTHER", true, 0, "0123456789", 0, "0123456789ab"},  // another file's fault
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Errno) + " after " + std::to_string(c.After));
        InjectWriteFault({c.Errno, c.After, c.PathPart, c.Persistent});
        DosFile f;
        ASSERT_EQ(f.Create("DATA.BIN", Sharing::Compatibility), 0);
        EXPECT_EQ(f.Write("0123456789", 10), c.FirstResult);
        EXPECT_EQ(Dir.Read("DATA.BIN"), c.AfterFirst);
        EXPECT_EQ(f.Write("ab", 2), c.SecondResult);
        EXPECT_EQ(Dir.Read("DATA.BIN"), c.AfterSecond);
        f.Close();
        ClearFileFaults();
    }
    // Cleared, nothing fails any more.
    DosFile f;
    ASSERT_EQ(f.Create("DATA.BIN", Sharing::Compatibility), 0);
    EXPECT_EQ(f.Write("0123456789", 10), 0);
}

// A fault that strikes the other operations reaching the disk: the first
// of them after its bytes fails, a persistent one fails every later one;
// the file is closed all the same and the rename does not happen.
TEST_F(DosFilesTest, InjectedFaultsStrikeFlushTruncateCloseAndRename) {
    struct Case {
        uint64_t After;
        bool Persistent;
        uint8_t Strikes;
        int Write, Flush, Truncate, Close, Rename;
    };
    const Case cases[] = {
        {4, false, StrikesFlush, 0, 101, 0, 0, 0},  // a write, and its bytes, pass
        {4, true, StrikesFlush | StrikesTruncate | StrikesClose, 0, 101, 101, 101, 0},
        {4, false, StrikesClose, 0, 0, 0, 101, 0},
        {4, false, StrikesRename, 0, 0, 0, 0, 101},
        {2, true, StrikesWrite | StrikesTruncate, 101, 0, 101, 0, 0},
        {6, true, StrikesFlush | StrikesRename, 0, 0, 0, 0, 0},  // the bytes are never reached
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.After) + " strikes " + std::to_string(c.Strikes));
        InjectWriteFault({EIO, c.After, "DATA", c.Persistent, c.Strikes});
        DosFile f;
        ASSERT_EQ(f.Create("DATA.BIN", Sharing::Exclusive), 0);
        EXPECT_EQ(f.Write("0123", 4), c.Write);
        EXPECT_EQ(f.Flush(), c.Flush);
        EXPECT_EQ(f.Truncate(1), c.Truncate);
        EXPECT_EQ(f.Close(), c.Close);
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(DosRenameFile("DATA.BIN", "DATA.OLD"), c.Rename);
        EXPECT_EQ(Dir.Exists("DATA.OLD"), c.Rename == 0);
        ClearFileFaults();
        DosDeleteFile("DATA.OLD");
        DosDeleteFile("DATA.BIN");
    }
}

TEST_F(DosFilesTest, TruncateCutsAndExtends) {
    Dir.Write("DATA.BIN", "0123456789");
    DosFile f;
    ASSERT_EQ(f.Open("data.bin", Access::ReadWrite, Sharing::Exclusive), 0);
    ASSERT_EQ(f.Truncate(4), 0);
    EXPECT_EQ(Dir.Read("DATA.BIN"), "0123");
    ASSERT_EQ(f.Truncate(6), 0);
    EXPECT_EQ(Dir.Read("DATA.BIN"), std::string("0123\0\0", 6));
    DosFile r;
    ASSERT_EQ(r.Open("data.bin", Access::Read, Sharing::DenyNone), 5);  // exclusive holds
    f.Close();
    ASSERT_EQ(r.Open("data.bin", Access::Read, Sharing::DenyNone), 0);
    EXPECT_EQ(r.Truncate(0), 5);  // a read-only open cuts nothing
}

}  // namespace
}  // namespace door
