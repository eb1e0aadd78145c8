// The log lines in both forms, USERDOES.n, PAGESTAT.RA and the paging
// hours, and the flags text.
#include "door/bbsfiles/log_records.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bbsfiles/bbs_fixtures.h"
#include "door/bbsfiles/bbs_files_state.h"
#include "door/bbsfiles/language_texts.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/line/line_signals.h"
#include "support/door_test.h"

namespace door::test {
namespace {

class LogRecordsTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        Now.Second = 5;
        Session.Node = 1;
    }
    void TearDown() override {
        CloseLanguageFile();
        Failure = FailureState{};
        DoorTest::TearDown();
    }
};

TEST_F(LogRecordsTest, FullLinesAreAppendedToANewLog) {
    Session.ConfigRa.LogFileName = "RA.LOG";
    WriteLog("Carrier lost.");
    EXPECT_EQ(Dir.Read("RA.LOG"), "> 22-Dec 17:30:05 RA01 Carrier lost.\r\n");
    Now.Minute = 31;
    WriteLog("Keyboard inactivity timeout. User disconnected.");
    EXPECT_EQ(Dir.Read("RA.LOG"),
              "> 22-Dec 17:30:05 RA01 Carrier lost.\r\n"
              "> 22-Dec 17:31:05 RA01 Keyboard inactivity timeout. User disconnected.\r\n");
}

TEST_F(LogRecordsTest, ExistingLogKeepsItsLines) {
    Dir.Write("ra.log", "older line\r\n");
    Session.ConfigRa.LogFileName = "RA.LOG";
    WriteLog("x");
    EXPECT_EQ(Dir.Read("ra.log"), "older line\r\n> 22-Dec 17:30:05 RA01 x\r\n");
}

TEST_F(LogRecordsTest, LineTagCarriesTheNode) {
    struct Case {
        uint8_t Node;
        std::string Tag;
    };
    for (const Case& c : {Case{1, "RA01"}, Case{12, "RA12"}, Case{123, "RA123"}, Case{0, "RA00"}}) {
        std::filesystem::remove(Dir.Path() + "/RA.LOG");
        Session.ConfigRa.LogFileName = "RA.LOG";
        Session.Node = c.Node;
        WriteLog("m");
        EXPECT_EQ(Dir.Read("RA.LOG"), "> 22-Dec 17:30:05 " + c.Tag + " m\r\n");
    }
}

TEST_F(LogRecordsTest, ShortForm) {
    Session.ConfigRa.LogFileName = "RA.LOG";
    Session.ConfigRa.ShortLogLines = 1;
    WriteLog("Carrier lost.");
    EXPECT_EQ(Dir.Read("RA.LOG"), "> 17:30:05  Carrier lost.\r\n");
}

TEST_F(LogRecordsTest, MonthNameFromLanguageTexts) {
    // December is text 395; a two-letter name still gives six characters.
    std::vector<std::string> texts(395);
    texts[394] = "De";
    Dir.Write("LANGUAGE.RA", LanguageRaRecord("Short", "SHORT.RAL"));
    Dir.Write("SHORT.RAL", RalFile(texts));
    Session.ExitInfo.Language = 1;
    LoadLanguage();
    ASSERT_EQ(BbsFiles.LanguageTextCount, 395);
    Session.ConfigRa.LogFileName = "RA.LOG";
    WriteLog("m");
    EXPECT_EQ(Dir.Read("RA.LOG"), "> 22-De- 17:30:05 RA01 m\r\n");
}

TEST_F(LogRecordsTest, EmptyLogNameGoesToKivaLogInRaPath) {
    std::filesystem::create_directory(Dir.Path() + "/ra");
    Session.RaPath = Dir.Path() + "/ra/";
    WriteLog("m");
    EXPECT_EQ(Dir.Read("ra/KIVA.LOG"), "> 22-Dec 17:30:05 RA01 m\r\n");
}

// A name a caller chose, or a door's text, can neither act on the terminal of
// a sysop who reads the log nor forge a line: every byte below 0x20, and DEL,
// is written in caret form, and one call is one line. Other bytes stay as
// they are (CP437's 0xFE marks the door's own messages).
TEST_F(LogRecordsTest, ControlBytesAreWrittenVisibly) {
    Session.ConfigRa.LogFileName = "RA.LOG";
    const std::pair<std::string, std::string> cases[] = {
        {"Eve\x1B]0;owned\a\x1B[2J", "Eve^[]0;owned^G^[[2J"},
        {"forged\r\n> 22-Dec 17:30:05 RA01 Carrier lost.",
         "forged^M^J> 22-Dec 17:30:05 RA01 Carrier lost."},
        {std::string("\0\x01\x08\t\x1A\x1F\x7F", 7), "^@^A^H^I^Z^_^?"},
        {"\xFE C:\\RA\\ ^ ~ \x80\xFF", "\xFE C:\\RA\\ ^ ~ \x80\xFF"},
    };
    for (const auto& [text, shown] : cases) {
        std::filesystem::remove(Dir.Path() + "/RA.LOG");
        WriteLog(text);
        EXPECT_EQ(Dir.Read("RA.LOG"), "> 22-Dec 17:30:05 RA01 " + shown + "\r\n") << shown;
    }
}

// The text is cut to 255 characters as written, never in the middle of a
// stand-in.
TEST_F(LogRecordsTest, TextIsCutAt255CharactersAsWritten) {
    Session.ConfigRa.LogFileName = "RA.LOG";
    std::string carets;  // 127 stand-ins for ESC, 254 characters
    for (int i = 0; i < 127; ++i) carets += "^[";
    const std::pair<std::string, std::string> cases[] = {
        {std::string(300, 'x'), std::string(255, 'x')},
        {std::string(254, 'x') + "\x1B" + "yz", std::string(254, 'x')},
        {std::string(253, 'x') + "\x1B" + "yz", std::string(253, 'x') + "^["},
        {std::string(200, '\x1B'), carets},
    };
    for (const auto& [text, shown] : cases) {
        std::filesystem::remove(Dir.Path() + "/RA.LOG");
        WriteLog(text);
        EXPECT_EQ(Dir.Read("RA.LOG"), "> 22-Dec 17:30:05 RA01 " + shown + "\r\n") << shown.size();
    }
}

TEST_F(LogRecordsTest, UnwritableLogIsIgnored) {
    Session.ConfigRa.LogFileName = "NODIR\\RA.LOG";
    WriteLog("m");  // the directory does not exist: nothing happens, nothing stops
    EXPECT_FALSE(Dir.Exists("NODIR"));
    std::filesystem::create_directory(Dir.Path() + "/LOGDIR");
    Session.ConfigRa.LogFileName = "LOGDIR";
    WriteLog("m");  // a directory of the log's name is left alone
    EXPECT_TRUE(std::filesystem::is_directory(Dir.Path() + "/LOGDIR"));
}

// What another local user can put where the log goes: a read lock on a
// log they may read keeps no line out; a link (dangling, or to another
// user's file) and a directory are never written through or into.
TEST_F(LogRecordsTest, NothingAnotherUserPutsThereKeepsOrMisleadsALine) {
    Session.ConfigRa.LogFileName = "RA.LOG";
    OpenToEveryone(Dir.Path());
    Dir.Write("RA.LOG", "> old line\r\n");
    chmod((Dir.Path() + "/RA.LOG").c_str(), 0644);
    {
        ReaderLock reader(Dir.Path() + "/RA.LOG");
        ASSERT_TRUE(reader.Held());
        WriteLog("Carrier lost.");
    }
    EXPECT_EQ(Dir.Read("RA.LOG"), "> old line\r\n> 22-Dec 17:30:05 RA01 Carrier lost.\r\n");

    std::filesystem::create_directory(Dir.Path() + "/elsewhere");
    Dir.Write("theirs", "their file");
    if (geteuid() == 0) {
        ASSERT_EQ(chown((Dir.Path() + "/theirs").c_str(), 65534, 65534), 0);
    }
    for (const char* target : {"elsewhere/MADE.LOG", "theirs"}) {
        SCOPED_TRACE(target);
        std::filesystem::remove(Dir.Path() + "/RA.LOG");
        std::filesystem::create_symlink(target, Dir.Path() + "/RA.LOG");
        WriteLog("m");
        EXPECT_FALSE(Dir.Exists("elsewhere/MADE.LOG"));
        if (geteuid() == 0) {
            EXPECT_EQ(Dir.Read("theirs"), "their file");
        }
    }
}

// A file-size limit mid-line, under the door's own signal settings:
// the line is in whole or not at all.
TEST_F(LogRecordsTest, AFileSizeLimitLeavesNoCutLine) {
    Session.ConfigRa.LogFileName = "RA.LOG";
    Dir.Write("RA.LOG", "> old line\r\n");
    pid_t child = fork();
    if (child == 0) {
        InstallLineSignals();  // as start-up has them
        struct rlimit limit = {30, 30};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(1);
        WriteLog("Carrier lost.");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Dir.Read("RA.LOG"), "> old line\r\n");
}

// Lines of a multi-line BBS log at the same moment, from processes of their
// own, into a log that does not exist yet: every line arrives whole, once,
// and none overwrites another, however the writes meet.
TEST_F(LogRecordsTest, LinesFromManyLinesAtOnceAreAllKeptWhole) {
    constexpr int Lines = 8, PerLine = 300;
    Session.ConfigRa.LogFileName = "RA.LOG";
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int node = 1; node <= Lines; ++node) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(gate[1]);
            char go;
            if (read(gate[0], &go, 1) < 0) _exit(2);  // all start when the gate closes
            Session.Node = uint8_t(node);
            for (int i = 0; i < PerLine; ++i)
                WriteLog("message " + std::to_string(i) + " " + std::string(40, char('a' + node)));
            _exit(0);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::string log = Dir.Read("RA.LOG");
    ASSERT_FALSE(log.empty());
    ASSERT_TRUE(log.ends_with("\r\n"));
    std::map<std::string, int> seen;
    size_t lines = 0;
    for (size_t at = 0; at < log.size(); ++lines) {
        size_t end = log.find("\r\n", at);
        std::string line = log.substr(at, end - at);
        at = end + 2;
        // "> 22-Dec 17:30:05 RAnn message i xxxx", nothing else in between.
        ASSERT_EQ(line.substr(0, 20), "> 22-Dec 17:30:05 RA") << line;
        int node = std::stoi(line.substr(20, 2));
        ASSERT_TRUE(node >= 1 && node <= Lines) << line;
        std::string tail = std::string(40, char('a' + node));
        ASSERT_TRUE(line.substr(22).starts_with(" message ")) << line;
        ASSERT_TRUE(line.ends_with(" " + tail)) << line;
        ++seen[line];
    }
    EXPECT_EQ(lines, size_t(Lines * PerLine));
    for (const auto& [line, count] : seen) EXPECT_EQ(count, 1) << line;
    EXPECT_EQ(seen.size(), size_t(Lines * PerLine));
}

TEST_F(LogRecordsTest, UserDoesOnMultiLineBbs) {
    Session.ConfigRa.MultiNode = 1;
    Session.Node = 3;
    WriteUserDoes("Using a door created with KIVA v3.00");
    EXPECT_EQ(Dir.Read("UserDoes.3"), "Using a door created with KIVA v3.00\r\n");
    WriteUserDoes(std::string(80, 'a'));  // cut to 70, file truncated
    EXPECT_EQ(Dir.Read("UserDoes.3"), std::string(70, 'a') + "\r\n");
    RemoveUserDoes();
    EXPECT_FALSE(Dir.Exists("UserDoes.3"));
    RemoveUserDoes();  // no such file: harmless
}

TEST_F(LogRecordsTest, UserDoesInSemaphoreDirectory) {
    std::filesystem::create_directory(Dir.Path() + "/sem");
    std::filesystem::create_directory(Dir.Path() + "/ra");
    Session.ConfigRa.MultiNode = 1;
    Session.Node = 12;
    Session.RaPath = Dir.Path() + "/ra/";
    Session.ConfigRa.SemaphorePath = " " + Dir.Path() + "/sem ";
    WriteUserDoes("Door");
    EXPECT_EQ(Dir.Read("sem/UserDoes.12"), "Door\r\n");
    EXPECT_FALSE(Dir.Exists("ra/UserDoes.12"));
    RemoveUserDoes();
    EXPECT_FALSE(Dir.Exists("sem/UserDoes.12"));

    Session.ConfigRa.SemaphorePath = "";
    WriteUserDoes("Door");
    EXPECT_EQ(Dir.Read("ra/UserDoes.12"), "Door\r\n");
}

TEST_F(LogRecordsTest, SingleLineBbsWritesNoUserDoes) {
    Session.ConfigRa.MultiNode = 0;
    WriteUserDoes("Using a door created with KIVA v3.00");
    EXPECT_FALSE(Dir.Exists("UserDoes.1"));
    // The erase at exit runs all the same.
    Dir.Write("UserDoes.1", "left over\r\n");
    RemoveUserDoes();
    EXPECT_FALSE(Dir.Exists("UserDoes.1"));
}

TEST_F(LogRecordsTest, PageStatusRead) {
    struct Case {
        const char* Content;  // nullptr: no file
        uint8_t Status;
    };
    const Case cases[] = {{nullptr, 1}, {"3", 3},     {"2\r\n1\r\n", 2}, {"abc", 1},
                          {"", 1},      {"3x", 1},    {"258", 2},        {"0", 0},
                          {" 3 ", 3},   {"\r\n3", 1}, {"-1", 255},       {"3\x1A", 3}};
    for (const auto& c : cases) {
        std::filesystem::remove(Dir.Path() + "/PageStat.RA");
        if (c.Content) Dir.Write("PageStat.RA", c.Content);
        EXPECT_EQ(ReadPageStatus(), c.Status) << (c.Content ? c.Content : "(none)");
    }
}

TEST_F(LogRecordsTest, PageStatusWrittenInRaPath) {
    std::filesystem::create_directory(Dir.Path() + "/ra");
    Session.RaPath = Dir.Path() + "/ra/";
    Dir.Write("ra/PAGESTAT.RA", "3\r\nold\r\n");
    WritePageStatus(2);
    EXPECT_EQ(Dir.Read("ra/PAGESTAT.RA"), "2\r\n");
    EXPECT_EQ(ReadPageStatus(), 2);
    WritePageStatus(1);
    EXPECT_EQ(ReadPageStatus(), 1);
}

TEST_F(LogRecordsTest, PageStatusWriteFailureIsRunTimeFailure) {
    Session.RaPath = Dir.Path() + "/missing/";
    int code = RunDoorEndingEarly([] { WritePageStatus(3); });
    EXPECT_TRUE(code == ErrFileNotFound || code == ErrPathNotFound) << code;
    EXPECT_TRUE(Failure.Failed);
    EXPECT_EQ(Failure.Number, code);
}

// Paging hours on the test's Tuesday; Monday's hours differ, so a wrong
// weekday shows.
class PageableTest : public LogRecordsTest {
  protected:
    void Hours(const char* start, const char* end) {
        for (int d = 0; d < 7; ++d) {
            Session.ConfigRa.PageStart[d] = "23:58";
            Session.ConfigRa.PageEnd[d] = "23:59";
        }
        Session.ConfigRa.PageStart[2] = start;
        Session.ConfigRa.PageEnd[2] = end;
    }
    bool At(int hour, int minute) {
        Now.Hour = hour;
        Now.Minute = minute;
        return SysopPageable();
    }
};

TEST_F(PageableTest, DaytimeHours) {
    ASSERT_EQ(Now.Weekday, 2);
    Hours("08:00", "22:00");
    EXPECT_FALSE(At(8, 0));
    EXPECT_TRUE(At(8, 1));
    EXPECT_TRUE(At(21, 59));
    EXPECT_FALSE(At(22, 0));
    EXPECT_FALSE(At(3, 0));
    Now.Weekday = 1;
    EXPECT_FALSE(At(12, 0));
}

TEST_F(PageableTest, HoursOverMidnight) {
    Hours("22:00", "06:00");
    EXPECT_TRUE(At(23, 0));
    EXPECT_TRUE(At(5, 59));
    EXPECT_FALSE(At(12, 0));
    EXPECT_FALSE(At(22, 0));
    EXPECT_FALSE(At(6, 0));
}

TEST_F(PageableTest, EqualStartAndEnd) {
    Hours("10:00", "10:00");
    EXPECT_TRUE(At(9, 59));
    EXPECT_FALSE(At(10, 0));
    EXPECT_TRUE(At(10, 1));
}

TEST_F(PageableTest, StatusDecidesBeforeHours) {
    Hours("08:00", "22:00");
    Dir.Write("PageStat.RA", "2\r\n");
    EXPECT_FALSE(At(12, 0));
    Dir.Write("PageStat.RA", "3\r\n");
    EXPECT_TRUE(At(3, 0));
    // Any other value the BBS may have written means the paging hours.
    for (const char* other : {"1", "0", "7", "junk"}) {
        Dir.Write("PageStat.RA", other);
        EXPECT_TRUE(At(12, 0)) << other;
        EXPECT_FALSE(At(3, 0)) << other;
    }
}

TEST(FlagsTextTest, BitZeroLeftmost) {
    struct Case {
        uint8_t Flags;
        const char* Text;
    };
    const Case cases[] = {{0, "--------"},   {1, "X-------"},   {5, "X-X-----"},
                          {128, "-------X"}, {255, "XXXXXXXX"}, {0x81, "X------X"}};
    for (const auto& c : cases) EXPECT_EQ(FlagsText(c.Flags), c.Text) << int(c.Flags);
}

}  // namespace
}  // namespace door::test
