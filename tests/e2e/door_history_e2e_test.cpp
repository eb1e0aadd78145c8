// The built program on a BBS that keeps no history of its own (DOOR.SYS):
// the door keeps LASTCALL.BBS, so callers in turn see the ones before them,
// eight lines leaving at once leave eight whole records, a torn end is
// never read, a history held or read-only still serves the caller, and a
// DOOR.SYS that is no file at all ends the door with its message. The drop
// files are written line by line, the records read back by their offsets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "door/platform/dos_files.h"
#include "e2e/program_run.h"
#include "support/ansi_render.h"
#include "support/door_test.h"

extern char** environ;

namespace door::test {
namespace {

namespace fs = std::filesystem;

// LASTCALL.BBS offsets.
constexpr size_t HrLine = 0, HrName = 1, HrHandle = 37, HrLocation = 73, HrBaud = 99,
                 HrTimesCalled = 101, HrLogOn = 105, HrLogOff = 111, HrSize = 118;

std::string TextAt(const std::string& record, size_t offset) {
    return record.substr(offset + 1, uint8_t(record[offset]));
}

uint16_t WordAt(const std::string& record, size_t offset) {
    return uint16_t(uint8_t(record[offset]) | uint8_t(record[offset + 1]) << 8);
}

bool IsClockTime(const std::string& text) {
    return text.size() == 5 && std::isdigit(uint8_t(text[0])) && std::isdigit(uint8_t(text[1])) &&
           text[2] == ':' && std::isdigit(uint8_t(text[3])) && std::isdigit(uint8_t(text[4]));
}

// The history's records; a torn end fails the test.
std::vector<std::string> Records(const std::string& history) {
    EXPECT_EQ(history.size() % HrSize, 0u) << "a torn record";
    std::vector<std::string> records;
    for (size_t at = 0; at + HrSize <= history.size(); at += HrSize)
        records.push_back(history.substr(at, HrSize));
    return records;
}

// A record as another BBS tool writes it.
std::string OldRecord(int n) {
    std::string bytes(HrSize, '\0');
    std::string name = "Old caller " + std::to_string(n);
    bytes[HrName] = char(name.size());
    bytes.replace(HrName + 1, name.size(), name);
    bytes[HrLocation] = 3;
    bytes.replace(HrLocation + 1, 3, "Far");
    return bytes;
}

// A DOOR.SYS of the long form, the lines the door reads set, the rest "0".
std::string DoorSys(const std::string& name, const std::string& location, int node, int timesOn = 3,
                    const std::string& port = "COM1:") {
    std::vector<std::string> lines(52, "0");
    lines[0] = port;                      // 1 port
    lines[1] = "19200";                   // 2 baud rate
    lines[3] = std::to_string(node);      // 4 node
    lines[9] = name;                      // 10 full name
    lines[10] = location;                 // 11 calling from
    lines[13] = "pa55word";               // 14 password
    lines[14] = "50";                     // 15 security level
    lines[15] = std::to_string(timesOn);  // 16 times on
    lines[18] = "30";                     // 19 minutes left
    lines[19] = "GR";                     // 20 graphics
    lines[20] = "24";                     // 21 page length
    lines[35] = name.substr(0, 4);        // 36 alias
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// "Caller 01" to "Caller 99": no name the prefix of another.
std::string CallerName(int n) {
    return std::string("Caller ") + char('0' + n / 10) + char('0' + n % 10);
}

class DoorHistoryRun : public ::testing::Test {
  protected:
    // A node directory as a DOOR.SYS BBS has it: the bulletin's LAST.CTL and
    // a language file, no history yet.
    void SetUp() override {
        node_ = Dir.Path() + "/node";
        ASSERT_EQ(RunCommand({SampleBbsPath(), node_, "19200", "ansi"}), 0);
        for (const char* theirs : {"LASTCALL.BBS", "CONFIG.RA", "EXITINFO.BBS", "DORINFO1.DEF"})
            fs::remove(node_ + "/" + theirs);
    }

    std::unique_ptr<ProgramRun> Start(const std::string& doorSys,
                                      std::vector<std::string> env = {}) {
        env.push_back("DOORSYS=" + doorSys);
        env.push_back("KivaLocal=none");
        return std::make_unique<ProgramRun>(LastCallersPath(), std::vector<std::string>{}, env,
                                            node_, CallerLine::Socket);
    }

    // One caller's whole visit; what they received.
    std::string Visit(const std::string& doorSysText, std::vector<std::string> env = {}) {
        WriteFile(node_ + "/DOOR.SYS", doorSysText);
        auto run = Start("DOOR.SYS", env);
        EXPECT_TRUE(run->ReadUntil("PRESS ENTER", 5000)) << run->Errors();
        run->Send("\r");
        EXPECT_TRUE(run->ReadUntil("Returning to BBS", 5000)) << run->Errors();
        EXPECT_EQ(run->Wait(10000), 0) << run->Errors();
        errors_ = run->Errors();
        return run->Received();
    }

    std::string History() const { return ReadFile(node_ + "/LASTCALL.BBS"); }

    TempDir Dir;
    std::string node_;
    std::string errors_;
};

// Ten callers in turn, then an eleventh, who sees the last eight of them,
// oldest first; each left one record, in the order they came.
TEST_F(DoorHistoryRun, TheEleventhCallerSeesTheLastEightOldestFirst) {
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(CallerName(n));
        Visit(DoorSys(CallerName(n), "Town " + std::to_string(n), 1, n == 10 ? 1 : 5));
    }
    std::string seen = Visit(DoorSys(CallerName(11), "Town 11", 1));
    std::string table = seen.substr(0, seen.find("PRESS ENTER"));
    for (int n : {1, 2, 11}) EXPECT_EQ(table.find(CallerName(n)), std::string::npos) << n;
    size_t last = 0;
    for (int n = 3; n <= 10; ++n) {
        size_t at = table.find(CallerName(n));
        ASSERT_NE(at, std::string::npos) << CallerName(n);
        EXPECT_GT(at, last) << CallerName(n) << " out of order";
        last = at;
    }
    std::vector<std::string> rows = RenderAnsi(table);
    if (!rows.empty()) {
        for (int n = 3; n <= 10; ++n) {
            const std::string& row = rows[size_t(12 + n - 3)];  // rows 13 to 20
            EXPECT_EQ(row.rfind(CallerName(n), 0), 0u) << row;
            EXPECT_NE(row.find("Town " + std::to_string(n)), std::string::npos) << row;
            EXPECT_NE(row.find("19200"), std::string::npos) << row;
        }
    }

    std::vector<std::string> records = Records(History());
    ASSERT_EQ(records.size(), 11u);
    for (int n = 1; n <= 11; ++n) {
        const std::string& r = records[size_t(n - 1)];
        EXPECT_EQ(TextAt(r, HrName), CallerName(n));
        EXPECT_EQ(TextAt(r, HrHandle), "Call");
        EXPECT_EQ(TextAt(r, HrLocation), "Town " + std::to_string(n));
        EXPECT_EQ(uint8_t(r[HrLine]), 1);
        EXPECT_EQ(WordAt(r, HrBaud), 19200);
        EXPECT_EQ(WordAt(r, HrTimesCalled), n == 10 ? 1 : n == 11 ? 3 : 5);
        EXPECT_TRUE(IsClockTime(TextAt(r, HrLogOn))) << TextAt(r, HrLogOn);
        EXPECT_TRUE(IsClockTime(TextAt(r, HrLogOff))) << TextAt(r, HrLogOff);
    }
    // The password went nowhere.
    for (const auto& entry : fs::directory_iterator(node_)) {
        if (entry.path().filename() == "DOOR.SYS") continue;
        EXPECT_EQ(ReadFile(entry.path().string()).find("pa55word"), std::string::npos)
            << entry.path();
    }
    EXPECT_EQ(seen.find("pa55word"), std::string::npos);
}

// Eight lines whose callers leave at the same moment, into one history:
// eight whole records, one for each; once into a short history, once into
// one that each append must trim (written anew and renamed over).
TEST_F(DoorHistoryRun, EightLinesAtOnceLeaveEightWholeRecords) {
    constexpr int Lines = 8;
    for (int before : {0, 996}) {
        SCOPED_TRACE(std::to_string(before) + " records before");
        std::string old;
        for (int n = 1; n <= before; ++n) old += OldRecord(n);
        WriteFile(node_ + "/LASTCALL.BBS", old);
        std::vector<std::unique_ptr<ProgramRun>> runs;
        for (int line = 1; line <= Lines; ++line) {
            std::string dir = node_ + "/line" + std::to_string(line);
            fs::create_directories(dir);
            WriteFile(dir + "/door.sys", DoorSys(CallerName(line), "Line town", line));
            runs.push_back(Start(dir + "/door.sys"));
        }
        for (auto& run : runs) ASSERT_TRUE(run->ReadUntil("PRESS ENTER", 10000)) << run->Errors();
        for (auto& run : runs) run->Send("\r");
        for (auto& run : runs) EXPECT_EQ(run->Wait(10000), 0) << run->Errors();

        std::vector<std::string> records = Records(History());
        size_t total = std::min<size_t>(size_t(before + Lines), 1000);
        ASSERT_EQ(records.size(), total);
        size_t dropped = size_t(before + Lines) - total;
        for (size_t i = 0; i + Lines < total; ++i)
            EXPECT_EQ(records[i], OldRecord(int(dropped + i + 1))) << "record " << i;
        std::set<int> lines;
        for (size_t i = total - Lines; i < total; ++i) {
            int line = uint8_t(records[i][HrLine]);
            EXPECT_EQ(TextAt(records[i], HrName), CallerName(line));
            EXPECT_EQ(TextAt(records[i], HrLocation), "Line town");
            lines.insert(line);
        }
        EXPECT_EQ(lines.size(), size_t(Lines));
        EXPECT_FALSE(fs::exists(node_ + "/LASTCALL.NEW"));
        EXPECT_FALSE(fs::exists(node_ + "/KIVA.LOG")) << ReadFile(node_ + "/KIVA.LOG");
    }
}

// A history that is not a whole number of records: the torn end is never
// read (the last eight whole records are shown) and the caller's record
// goes over it.
TEST_F(DoorHistoryRun, ATornEndIsNeitherReadNorKept) {
    std::string history;
    for (int n = 1; n <= 9; ++n) history += OldRecord(n);
    WriteFile(node_ + "/LASTCALL.BBS", history + std::string(50, '\x2A'));
    std::string seen = Visit(DoorSys(CallerName(1), "Here", 2));
    std::string table = seen.substr(0, seen.find("PRESS ENTER"));
    EXPECT_EQ(table.find("Old caller 1"), std::string::npos);
    for (int n = 2; n <= 9; ++n)
        EXPECT_NE(table.find("Old caller " + std::to_string(n)), std::string::npos) << n;
    EXPECT_EQ(table.find("NO USER AT THIS TIME"), std::string::npos);
    std::vector<std::string> records = Records(History());
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(TextAt(records[9], HrName), CallerName(1));
}

// No history yet: the table shows no callers (not the abort), and the
// caller starts the history.
TEST_F(DoorHistoryRun, NoHistoryYetIsATableWithoutCallers) {
    std::string seen = Visit(DoorSys(CallerName(1), "Here", 1));
    EXPECT_EQ(seen.find("Could not find LASTCALL.BBS"), std::string::npos);
    size_t count = 0;
    for (size_t at = seen.find("NO USER AT THIS TIME"); at != std::string::npos;
         at = seen.find("NO USER AT THIS TIME", at + 1))
        ++count;
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(Records(History()).size(), 1u);
}

// Another program holds the history (reading it with deny-write) past the
// wait: the caller is served, the door logs that they could not be
// recorded, and the history is as it was.
TEST_F(DoorHistoryRun, AHistoryHeldTooLongIsLoggedAndTheCallerServed) {
    std::string history = OldRecord(1) + OldRecord(2);
    WriteFile(node_ + "/LASTCALL.BBS", history);
    DosFile holder;
    ASSERT_EQ(holder.Open(node_ + "/LASTCALL.BBS", Access::Read, Sharing::DenyWrite), 0);
    std::string seen = Visit(DoorSys(CallerName(1), "Here", 4));
    EXPECT_NE(seen.find("Old caller 2"), std::string::npos);
    EXPECT_EQ(History(), history);
    EXPECT_NE(errors_.find("\u25A0 The caller could not be recorded in " + std::filesystem::canonical(node_).string() + "/LASTCALL.BBS: held by "
                           "another program for more than 3 seconds."),
              std::string::npos)
        << errors_;
    std::string log = ReadFile(node_ + "/KIVA.LOG");
    EXPECT_NE(log.find(" RA04 Caller could not be recorded in " + std::filesystem::canonical(node_).string() + "/LASTCALL.BBS: held by another "
                       "program for more than 3 seconds\r\n"),
              std::string::npos)
        << log;
}

// Another program holds the history with a write lock (a process's own
// lock, which names it) past the bulletin's wait: the caller is told the
// bulletin's message, the sysop which lock held it and whose it was.
TEST_F(DoorHistoryRun, AHistoryHeldPastTheBulletinsWaitIsNamedToTheSysop) {
    WriteFile(node_ + "/LASTCALL.BBS", OldRecord(1));
    int ready[2], release[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
    pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        close(release[1]);
        int fd = open((node_ + "/LASTCALL.BBS").c_str(), O_RDWR);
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
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    EXPECT_EQ(taken, 'y');
    WriteFile(node_ + "/DOOR.SYS", DoorSys(CallerName(1), "Here", 4));
    auto run = Start("DOOR.SYS");
    EXPECT_EQ(run->Wait(15000), 0) << run->Errors();
    close(release[1]);
    close(ready[0]);
    waitpid(holder, nullptr, 0);
    EXPECT_NE(run->Received().find("\xFE Could not find LASTCALL.BBS"), std::string::npos);
    EXPECT_NE(run->Errors().find("LASTCALL.BBS was held past the bulletin's wait by a write lock "
                                 "of process " + std::to_string(holder)),
              std::string::npos)
        << run->Errors();
    EXPECT_EQ(run->Received().find("of process"), std::string::npos);
}

// The door under a file-size limit of 512 bytes that the caller's record
// and the log line about it would pass: it ends as after a full disk (no
// SIGXFSZ), the history holds its whole records and the log no cut line.
TEST_F(DoorHistoryRun, AFileSizeLimitIsAFailedWriteAndNothingIsCut) {
    std::string history;
    for (int n = 1; n <= 4; ++n) history += OldRecord(n);  // 472 bytes
    WriteFile(node_ + "/LASTCALL.BBS", history);
    std::string log;
    while (log.size() < 480) log += "> 22-Dec 10:00:00 RA01 An older line.\r\n";
    log.resize(480);
    WriteFile(node_ + "/KIVA.LOG", log);
    WriteFile(node_ + "/DOOR.SYS", DoorSys(CallerName(1), "Here", 4));
    ProgramRun run("/bin/sh", {"-c", "ulimit -f 1 && exec \"$0\"", LastCallersPath()},
                   {"DOORSYS=DOOR.SYS", "KivaLocal=none"}, node_, CallerLine::Socket);
    ASSERT_TRUE(run.ReadUntil("PRESS ENTER", 5000)) << run.Errors();
    run.Send("\r");
    EXPECT_EQ(run.Wait(10000), 0) << run.Errors();
    EXPECT_EQ(History(), history);
    EXPECT_EQ(ReadFile(node_ + "/KIVA.LOG"), log);
    EXPECT_NE(run.Errors().find("could not be recorded in " + std::filesystem::canonical(node_).string() + "/LASTCALL.BBS: disk full or write "
                                "failure."),
              std::string::npos)
        << run.Errors();
}

// A read-only history: the caller is served from it, the door says and logs
// that it could not record them, and not a byte changes. (Root writes any
// file, so as root the door runs as nobody.)
TEST_F(DoorHistoryRun, AReadOnlyHistoryServesTheCallerAndStaysAsItWas) {
    std::string history = OldRecord(1) + OldRecord(2) + OldRecord(3);
    WriteFile(node_ + "/LASTCALL.BBS", history);
    chmod((node_ + "/LASTCALL.BBS").c_str(), 0444);
    chmod(Dir.Path().c_str(), 0755);
    chmod(node_.c_str(), 0777);  // the door's own log may still be written
    WriteFile(node_ + "/DOOR.SYS", DoorSys(CallerName(1), "Here", 5));
    std::string program = LastCallersPath();
    std::vector<std::string> args;
    if (!AsUnprivilegedUser(program, args))
        GTEST_SKIP() << "setpriv is needed to run the door as another user";
    ProgramRun run(program, args, {"DOORSYS=DOOR.SYS", "KivaLocal=none"}, node_,
                   CallerLine::Socket);
    ASSERT_TRUE(run.ReadUntil("PRESS ENTER", 5000)) << run.Errors();
    EXPECT_NE(run.Received().find("Old caller 3"), std::string::npos);
    run.Send("\r");
    EXPECT_EQ(run.Wait(10000), 0) << run.Errors();
    EXPECT_EQ(History(), history);
    EXPECT_NE(run.Errors().find(
                  "\u25A0 The caller could not be recorded in " + std::filesystem::canonical(node_).string() + "/LASTCALL.BBS: access denied."),
              std::string::npos)
        << run.Errors();
    EXPECT_NE(ReadFile(node_ + "/KIVA.LOG")
                  .find("RA05 Caller could not be recorded in " + std::filesystem::canonical(node_).string() + "/LASTCALL.BBS: access denied\r\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(node_ + "/LASTCALL.NEW"));
}

// A DOOR.SYS that is no drop file at all, named by DOORSYS or by -D: each
// run ends in bounded time with its message on the sysop's side and exit
// code 0, and nothing reaches the line or the history.
TEST_F(DoorHistoryRun, BadDoorSysEndsInOrderWithItsMessage) {
    enum Kind { Fifo, Directory, Endless, Binary, Short, Words };
    const struct {
        const char* Name;
        Kind What;
        bool DashD;
        const char* Message;
    } cases[] = {
        {"FIFO", Fifo, false, "\u25A0 Error opening DOOR.SYS!"},
        {"directory", Directory, false, "\u25A0 Error opening DOOR.SYS!"},
        {"endless (/dev/zero)", Endless, false, "\u25A0 Error opening DOOR.SYS!"},
        {"binary", Binary, false, "\u25A0 Error in DOOR.SYS: "},
        {"too few lines", Short, false, "\u25A0 Error in DOOR.SYS: 20 lines, 31 needed!"},
        {"words for numbers", Words, false,
         "\u25A0 Error in DOOR.SYS: line 19 (minutes left) is not a number!"},
        {"FIFO named by -D", Fifo, true, "\u25A0 Error opening DOOR.SYS!"},
        {"directory named by -D", Directory, true, "\u25A0 Error opening DOOR.SYS!"},
        {"words for numbers, -D", Words, true,
         "\u25A0 Error in DOOR.SYS: line 19 (minutes left) is not a number!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string path = node_ + "/DOOR.SYS";
        fs::remove_all(path);
        std::string good = DoorSys(CallerName(1), "Here", 1);
        switch (c.What) {
            case Fifo:
                ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
                break;
            case Directory:
                fs::create_directory(path);
                break;
            case Endless:
                fs::create_symlink("/dev/zero", path);
                break;
            case Binary: {
                std::string bytes;
                for (int i = 0; i < 70000; ++i) bytes += char((i * 7919) % 256);
                WriteFile(path, bytes);
                break;
            }
            case Short: {
                std::string text;
                for (int i = 0; i < 20; ++i) text += "x\r\n";
                WriteFile(path, text);
                break;
            }
            case Words:
                WriteFile(path, DoorSys(CallerName(1), "Here", 1)
                                    .replace(good.find("\r\n30\r\n") + 2, 2, "xx"));
                break;
        }
        std::vector<std::string> env = {"KivaLocal=none"};
        std::vector<std::string> args;
        if (c.DashD)
            args = {"-D", path};
        else
            env.push_back("DOORSYS=DOOR.SYS");
        ProgramRun run(LastCallersPath(), args, env, node_, CallerLine::Socket);
        EXPECT_EQ(run.Wait(5000), 0);
        EXPECT_NE(run.Errors().find(c.Message), std::string::npos) << run.Errors();
        EXPECT_EQ(run.Received(), "");
        EXPECT_FALSE(fs::exists(node_ + "/LASTCALL.BBS"));
    }
}

// Something other than a file where the door's history belongs: the
// bulletin ends with its message for a history it cannot open, the caller
// goes unrecorded with a log line, and the run ends in bounded time.
TEST_F(DoorHistoryRun, AHistoryThatIsNoFileEndsInOrder) {
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "directory");
        std::string path = node_ + "/LASTCALL.BBS";
        fs::remove_all(path);
        fs::remove(node_ + "/KIVA.LOG");
        if (fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        else
            fs::create_directory(path);
        WriteFile(node_ + "/DOOR.SYS", DoorSys(CallerName(1), "Here", 2));
        auto run = Start("DOOR.SYS");
        EXPECT_TRUE(run->ReadUntil("\xFE Aborting Vorel Last Callers", 5000)) << run->Errors();
        EXPECT_NE(run->Received().find("\xFE Could not find LASTCALL.BBS"), std::string::npos);
        EXPECT_EQ(run->Wait(5000), 0) << run->Errors();
        EXPECT_NE(ReadFile(node_ + "/KIVA.LOG")
                      .find("RA02 Caller could not be recorded in " + std::filesystem::canonical(node_).string() + "/LASTCALL.BBS: access denied"),
                  std::string::npos);
        fs::remove_all(path);
    }
}

// Connects to the port, trying for a while as socat starts up.
int Connect(int port) {
    for (int i = 0; i < 100; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// A DOOR.SYS BBS runs its doors on standard I/O: with DOORSYS alone (no
// KivaLine) the caller is reached there, as socat hands a connection to
// a program, and is recorded when they leave.
TEST_F(DoorHistoryRun, ADoorSysCallerIsOnStandardIo) {
    if (RunCommand({"sh", "-c", "command -v socat >/dev/null"}) != 0)
        GTEST_SKIP() << "socat is needed";
    WriteFile(node_ + "/DOOR.SYS", DoorSys(CallerName(1), "Here", 6));
    int port = 20000 + (getpid() + 7) % 20000;
    std::string exec = "EXEC:env DOORSYS=DOOR.SYS KivaLocal=none " + LastCallersPath() + ",nofork";
    std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
    const char* argv[] = {"socat", listen.c_str(), exec.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, node_.c_str());
    pid_t socat;
    ASSERT_EQ(posix_spawnp(&socat, "socat", &actions, nullptr, const_cast<char**>(argv), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    int fd = Connect(port);
    ASSERT_GE(fd, 0);
    std::string got;
    EXPECT_TRUE(ReadSocketUntil(fd, got, "PRESS ENTER"));
    EXPECT_NE(got.compare(0, 2, "\xFF\xFB"), 0);  // no telnet offer on a raw line
    EXPECT_EQ(write(fd, "\r", 1), 1);
    EXPECT_TRUE(ReadSocketUntil(fd, got, "Returning to BBS"));
    close(fd);
    int status = 0;
    for (int i = 0; i < 250 && waitpid(socat, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(socat, &status, WNOHANG) == 0) {
        kill(socat, SIGKILL);
        waitpid(socat, &status, 0);
    }
    std::vector<std::string> records = Records(History());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(TextAt(records[0], HrName), CallerName(1));
    EXPECT_EQ(uint8_t(records[0][HrLine]), 6);
}

}  // namespace
}  // namespace door::test
