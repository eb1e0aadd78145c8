// The SQLite hosts' records, ENiGMA½'s (core/database.js, core/last_callers.js)
// and Talisman's (CallLog.cpp), in databases built row by row with SQL
// text: their callers, the sysop's rows, a call still on, UTF-8 names; a
// file that is not SQLite and one without the tables; databases in WAL mode
// read through a writer's -wal and -shm files (writable or not) and without
// them, never creating a file; a writer's lock held past the wait.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bbsfiles/host_record_fixtures.h"
#include "door/bbsfiles/host_callers.h"
#include "door/bbsfiles/host_database.h"
#include "kiva/host_callers.h"
#include "support/door_test.h"

namespace door {
namespace {

using namespace door::test;

// Opening creates the file if need be, and closing the only connection lets a WAL database fold
// its -wal file back in. The ASSERT leaves just this function, not the test that called it. On
// success error stays null, which sqlite3_free accepts.
void Exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Makes an SQL string literal by doubling each single quote: O'Brien becomes 'O''Brien'.
std::string Q(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// ENiGMA½'s tables as core/database.js makes them.
const char* EnigmaSystemSchema =
    "CREATE TABLE system_event_log (id INTEGER PRIMARY KEY, timestamp DATETIME NOT NULL,"
    " log_name VARCHAR NOT NULL, log_value VARCHAR NOT NULL);"
    "CREATE TABLE user_event_log (id INTEGER PRIMARY KEY, timestamp DATETIME NOT NULL,"
    " user_id INTEGER NOT NULL, session_id VARCHAR NOT NULL, log_name VARCHAR NOT NULL,"
    " log_value VARCHAR NOT NULL);";
// Users live in a database file apart from the event log, so the reader has to bring names and
// log-ons together by the user id.
const char* EnigmaUserSchema =
    "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL UNIQUE);"
    "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL,"
    " prop_value VARCHAR, UNIQUE(user_id, prop_name));";

// The stamp carries the offset -07:00 while the tests run in UTC, and the rows still expect the
// hour given here: the clock is taken as the host wrote it, not converted. Each statement ends in
// a semicolon so that the texts can simply be joined.
std::string EnigmaLogOn(int hour, int minute, const std::string& value) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "2024-03-05T%02d:%02d:09.123-07:00", hour, minute);
    return "INSERT INTO system_event_log (timestamp, log_name, log_value) VALUES (" + Q(stamp) +
           ", 'user_login_history', " + Q(value) + ");";
}

// An empty location writes no property row at all, so the reader meets a user whose location is
// absent and must still give the name.
std::string EnigmaUser(int id, const std::string& name, const std::string& location) {
    std::string sql = "INSERT INTO user VALUES (" + std::to_string(id) + ", " + Q(name) + ");";
    if (!location.empty())
        sql += "INSERT INTO user_property VALUES (" + std::to_string(id) + ", 'location', " +
               Q(location) + ");";
    return sql;
}

// The JSON value of a newer log-on row. The session id is what ties the log-on to its 'logoff' row
// in user_event_log.
std::string Session(int user, const std::string& session) {
    return "{\"userId\":" + std::to_string(user) + ",\"sessionId\":\"" + session + "\"}";
}

// Talisman's tables as CallLog.cpp and its user base make them.
const char* TalismanCallSchema =
    "CREATE TABLE calllog (id INTEGER PRIMARY KEY, username TEXT, node INTEGER, timeon INTEGER,"
    " timeoff INTEGER, rundoor INTEGER, upload INTEGER, download INTEGER, msgpost INTEGER);";
// A location is a row of details with the attrib 'location', tied to the user by uid; calllog
// itself holds only the name.
const char* TalismanUserSchema =
    "CREATE TABLE users (id INTEGER PRIMARY KEY, username TEXT);"
    "CREATE TABLE details (uid INTEGER, attrib TEXT, value TEXT);";

// Times are Unix seconds, and a timeoff of 0 stands for a call still on. The id is left to SQLite,
// which numbers the rows in the order they are inserted.
std::string TalismanCall(const std::string& name, int node, int64_t on, int64_t off) {
    return "INSERT INTO calllog (username, node, timeon, timeoff, rundoor, upload, download, "
           "msgpost)"
           " VALUES (" +
           Q(name) + ", " + std::to_string(node) + ", " + std::to_string(on) + ", " +
           std::to_string(off) + ", 0, 0, 0, 0);";
}

// Seven fields with a bar between them, and "|on" added only for a call still on; a line of 0
// prints as nothing.
std::string RowText(const HostCaller& c) {
    return c.Name + "|" + c.Location + "|" + c.LogOn + "|" + c.LogOff + "|" + c.Speed + "|" +
           (c.FirstCall ? "new" : "") + "|" + (c.Line ? std::to_string(c.Line) : "") +
           (c.StillOn ? "|on" : "");
}

std::vector<std::string> Rows(const HostCallers& read) {
    std::vector<std::string> rows;
    for (const HostCaller& c : read.Callers) rows.push_back(RowText(c));
    return rows;
}

// A set, so the order in which the directory is listed does not matter. It compares names only; a
// change inside a file needs a check of its own.
std::set<std::string> Files(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

class HostDatabasesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Talisman's times are plain seconds, so the clock text made from them hangs on the zone,
        // which is fixed here before each test.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    std::string At(const std::string& name) const { return Dir.Path() + "/" + name; }
    // Each test gets a new fixture object and with it an empty directory of its own.
    TempDir Dir;
};

TEST_F(HostDatabasesTest, EnigmaGivesItsLogOnsWithNamesPlacesAndLogOffs) {
    std::string sql = EnigmaSystemSchema;
    sql += EnigmaLogOn(9, 0, "2");  // an older row: the user id alone
    sql += EnigmaLogOn(10, 0, Session(3, "s-a"));
    // Three log-ons in a row by user 1 must come out as one, the newest: the expected list has the
    // sysop only at 10:50, with the log-off of session s-d.
    sql += EnigmaLogOn(10, 30, Session(1, "s-b"));  // the sysop, three times running
    sql += EnigmaLogOn(10, 40, Session(1, "s-c"));
    sql += EnigmaLogOn(10, 50, Session(1, "s-d"));
    sql += EnigmaLogOn(23, 50, Session(4, "s-e"));
    // Valid JSON, but without a userId there is nobody to list, so this row appears only in the
    // remark.
    sql += EnigmaLogOn(11, 0, "{\"sessionId\":\"no user\"}");
    // The log_value of a 'logoff' row is the length of the call in minutes: 10:00 and 25 give
    // 10:25, and 23:50 and 20 run past midnight to 00:10. The 'x' stamps show that the row's own
    // time is not needed, and the 'other' row with 99 must be ignored.
    sql +=
        "INSERT INTO user_event_log (timestamp, user_id, session_id, log_name, log_value) VALUES"
        " ('x', 3, 's-a', 'logoff', '25'), ('x', 1, 's-d', 'logoff', '5'),"
        " ('x', 4, 's-e', 'logoff', '20'), ('x', 4, 's-e', 'other', '99');";
    Exec(At("system.sqlite3"), sql);
    Exec(At("user.sqlite3"), std::string(EnigmaUserSchema) + EnigmaUser(1, "Sysop", "Here") +
                                 EnigmaUser(2, "Ann", "Oslo") + EnigmaUser(3, "Bo", "") +
                                 EnigmaUser(4, "Zo\xC3\xAB \xE2\x98\x83", "K\xC3\xB6ln"));
    HostCallers read = ReadHostCallers(HostRecordKind::Enigma, Dir.Path());
    EXPECT_EQ(read.Failure, "");
    EXPECT_TRUE(read.Utf8);
    EXPECT_EQ(Rows(read),
              (std::vector<std::string>{"Ann|Oslo|09:00||||", "Bo||10:00|10:25|||",
                                        "Sysop|Here|10:50|10:55|||",
                                        "Zo\xC3\xAB \xE2\x98\x83|K\xC3\xB6ln|23:50|00:10|||"}));
    EXPECT_NE(read.Remark.find("1 log-on rows naming no user"), std::string::npos) << read.Remark;

    // Through the public API, in code page 437: ë is 0x89, ö 0x94, the snowman none.
    kiva::HostCallers api = kiva::ReadHostCallers(kiva::HostRecord::Enigma, Dir.Path());
    // An ASSERT, because the lines below index the fourth caller, which must exist.
    ASSERT_EQ(api.Callers.size(), 4u);
    // A character that the code page lacks becomes a question mark, so the name keeps its length
    // in characters.
    EXPECT_EQ(api.Callers[3].Name, "Zo\x89 ?");
    EXPECT_EQ(api.Callers[3].Location, "K\x94ln");
}

TEST_F(HostDatabasesTest, EnigmaGivesTheNewestEight) {
    std::string sql = EnigmaSystemSchema;
    std::string users = EnigmaUserSchema;
    // Log-ons from 09:00 to 20:00, each by another user. The ids start at 2, so that user 1, whose
    // repeated log-ons are merged in the test above, plays no part here.
    for (int n = 1; n <= 12; ++n) {
        sql += EnigmaLogOn(8 + n, 0, Session(n + 1, "s" + std::to_string(n)));
        users += EnigmaUser(n + 1, "U" + std::to_string(n), "");
    }
    Exec(At("system.sqlite3"), sql);
    Exec(At("user.sqlite3"), users);
    HostCallers read = ReadHostCallers(HostRecordKind::Enigma, Dir.Path());
    std::vector<std::string> expected;
    // The last eight of twelve are U5 to U12, on from 13:00 to 20:00. The tables hold no log-offs
    // and no locations, so those fields stay empty.
    for (int n = 5; n <= 12; ++n) {
        char on[8];
        std::snprintf(on, sizeof on, "%02d:00", 8 + n);
        expected.push_back("U" + std::to_string(n) + "||" + on + "||||");
    }
    EXPECT_EQ(Rows(read), expected);
}

TEST_F(HostDatabasesTest, TalismanGivesItsCallsAndOneStillOn) {
    std::string sql = TalismanCallSchema;
    // Ten finished calls of 600 seconds each; with the open call below they make eleven, so users
    // 1 to 3 fall out of the newest eight.
    for (int n = 1; n <= 10; ++n)
        sql += TalismanCall("User" + std::to_string(n), n % 3 + 1, CallTime(n), CallTime(n) + 600);
    sql += TalismanCall("\xC3\x85sa", 2, CallTime(20), 0);  // on now
    Exec(At("call_log.sqlite3"), sql);
    // Only User9 and the last caller have an entry here. The others must still be listed, with an
    // empty place and no remark, and the email row must not be taken for a location.
    Exec(At("users.sqlite3"), std::string(TalismanUserSchema) +
                                  "INSERT INTO users VALUES (1, 'User9'), (2, '\xC3\x85sa');"
                                  "INSERT INTO details VALUES (1, 'location', 'Bergen'),"
                                  " (1, 'email', 'x@y'), (2, 'location', 'Ume\xC3\xA5');");
    HostCallers read = ReadHostCallers(HostRecordKind::Talisman, Dir.Path());
    EXPECT_EQ(read.Failure, "");
    std::vector<std::string> expected;
    for (int n = 4; n <= 10; ++n)
        expected.push_back("User" + std::to_string(n) + (n == 9 ? "|Bergen|" : "||") +
                           CallClock(n) + "|" + CallClock(n + 10) + "|||" +
                           std::to_string(n % 3 + 1));
    expected.push_back("\xC3\x85sa|Ume\xC3\xA5|" + CallClock(20) + "||||2|on");
    EXPECT_EQ(Rows(read), expected);
    EXPECT_EQ(read.Remark, "");
}

TEST_F(HostDatabasesTest, ADatabaseThatIsNoneOrLacksItsTablesIsAFailureNamingIt) {
    // The fields choose the fixture: an empty File leaves the directory bare, a filled Sql builds
    // a real database, and otherwise Bytes are written, even when there are none. SQLite itself
    // takes a file of no bytes for an empty database, so that case needs the reader's own check.
    struct {
        const char* What;
        HostRecordKind Kind;
        std::string File;
        std::string Bytes;  // written as is; empty: made with the SQL below
        std::string Sql;
        const char* Failure;
    } cases[] = {
        {"ENiGMA, no database", HostRecordKind::Enigma, "", "", "", "there is no such file"},
        {"ENiGMA, text", HostRecordKind::Enigma, "system.sqlite3",
         "not a database at all, just text", "", "it is not an SQLite database"},
        {"Talisman, empty file", HostRecordKind::Talisman, "call_log.sqlite3", std::string(), "",
         "it is not an SQLite database"},
        {"ENiGMA, no tables", HostRecordKind::Enigma, "system.sqlite3", "",
         "CREATE TABLE other (x);", "no such table: system_event_log"},
        {"Talisman, a column missing", HostRecordKind::Talisman, "call_log.sqlite3", "",
         "CREATE TABLE calllog (id INTEGER PRIMARY KEY, username TEXT, node INTEGER);",
         "no such column: timeon"},
        {"Talisman, a header and garbage", HostRecordKind::Talisman, "call_log.sqlite3",
         std::string("SQLite format 3\0", 16) + std::string(2000, '\xAA'), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TempDir dir;
        if (!c.Sql.empty())
            Exec(dir.Path() + "/" + c.File, c.Sql);
        else if (!c.File.empty())
            dir.Write(c.File, c.Bytes);
        HostCallers read = ReadHostCallers(c.Kind, dir.Path());
        // The case with a header and garbage gives an empty Failure text, which is found in any
        // string, so for it this line is the one that counts.
        EXPECT_NE(read.Failure, "");
        EXPECT_NE(read.Failure.find(c.Failure), std::string::npos) << read.Failure;
        EXPECT_TRUE(read.Callers.empty());
    }
}

// A WAL database with rows its writer has not folded back in: they are in
// the -wal file only, so a reader that ignored it would see none.
class WalDatabaseTest : public HostDatabasesTest {
  protected:
    // Starts a writer process that makes the call log in WAL mode, adds the
    // calls and keeps the database open (its -wal and -shm with it) until
    // told to end.
    void StartWriter() {
        // The first pipe tells the parent that the rows are written, the second tells the child to
        // end. Both must exist before the fork so that the two processes share them.
        int ready[2], end[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(end), 0);
        writer_ = fork();
        ASSERT_GE(writer_, 0);
        if (writer_ == 0) {
            // The child must give up its copy of end[1]: while it held the write end itself, its
            // own wait on end[0] would never see the pipe close.
            close(ready[0]);
            close(end[1]);
            sqlite3* db = nullptr;
            sqlite3_open(At("call_log.sqlite3").c_str(), &db);
            // The journal mode is set before the first table is made, and with automatic
            // checkpoints off the rows stay in the -wal file however many pages it grows to.
            std::string sql = std::string("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;") +
                              TalismanCallSchema +
                              TalismanCall("Walter", 1, CallTime(1), CallTime(2)) +
                              TalismanCall("Wendy", 2, CallTime(3), 0);
            int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
            char done = rc == SQLITE_OK ? 'y' : 'n';
            (void)!write(ready[1], &done, 1);
            (void)!read(end[0], &done, 1);
            _exit(0);  // no close: the -wal keeps the rows, as a running host's does
        }
        // With the parent's copy of the write end closed, a child that dies early makes the read
        // below return 0 and fail the ASSERT instead of blocking for ever.
        close(ready[1]);
        close(end[0]);
        // Kept before the checks that may leave this function, so that TearDown can still end the
        // writer if one of them fails.
        endWriter_ = end[1];
        char done = 0;
        ASSERT_EQ(read(ready[0], &done, 1), 1);
        close(ready[0]);
        ASSERT_EQ(done, 'y');
    }
    // Closing the pipe ends the child's read, and it exits; waitpid then reaps it. This runs after
    // a failed ASSERT as well, and before the directory goes.
    void TearDown() override {
        if (writer_ > 0) {
            close(endWriter_);
            waitpid(writer_, nullptr, 0);
        }
    }
    pid_t writer_ = -1;
    int endWriter_ = -1;
};

TEST_F(WalDatabaseTest, ReadThroughTheWritersWalFilesAndLeavesThemAsTheyWere) {
    StartWriter();
    // Without these two files the rows would not be waiting in the WAL and the test would prove
    // nothing, so it stops here.
    ASSERT_TRUE(Dir.Exists("call_log.sqlite3-wal"));
    ASSERT_TRUE(Dir.Exists("call_log.sqlite3-shm"));
    std::set<std::string> before = Files(Dir.Path());
    // The main file and the -wal are compared byte for byte afterwards. The -shm is checked only
    // by name, as SQLite's readers and writers share their state through it.
    std::string database = Dir.Read("call_log.sqlite3"), wal = Dir.Read("call_log.sqlite3-wal");
    HostCallers read = ReadHostCallers(HostRecordKind::Talisman, Dir.Path());
    EXPECT_EQ(read.Failure, "");
    EXPECT_EQ(Rows(read),
              (std::vector<std::string>{"Walter||" + CallClock(1) + "|" + CallClock(2) + "|||1",
                                        "Wendy||" + CallClock(3) + "||||2|on"}));
    // users.sqlite3 is missing: the places are left out, and said so.
    EXPECT_NE(read.Remark.find("users.sqlite3: there is no such file"), std::string::npos)
        << read.Remark;
    EXPECT_EQ(Files(Dir.Path()), before);
    EXPECT_EQ(Dir.Read("call_log.sqlite3"), database);
    EXPECT_EQ(Dir.Read("call_log.sqlite3-wal"), wal);
}

TEST_F(WalDatabaseTest, ReadThroughAShmFileTheDoorMayNotWrite) {
    StartWriter();
    // The door as another user than the host's: the -shm is the host's,
    // readable, not writable.
    ASSERT_EQ(chmod(Dir.Path().c_str(), 0755), 0);
    // Another user must be able to enter the directory and read the three files, while only the
    // owner may write to them.
    for (const char* name : {"call_log.sqlite3", "call_log.sqlite3-wal", "call_log.sqlite3-shm"})
        ASSERT_EQ(chmod(At(name).c_str(), 0644), 0);
    // The reading is done in a child because a process that gives up root for another user cannot
    // take it back; the pipe brings the result to the parent.
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        close(result[0]);
        // The fork copied this descriptor too. Left open here, it would keep the writer's pipe
        // from closing for as long as this child runs.
        close(endWriter_);
        // The user is changed only when the test runs as root; otherwise the child reads as the
        // user it already is. Exit code 2 marks a change that was refused, which the status check
        // in the parent catches.
        if (getuid() == 0 && setuid(65534) != 0) _exit(2);
        HostCallers read = ReadHostCallers(HostRecordKind::Talisman, Dir.Path());
        // The failure text goes on the first line and the names follow, so a good read starts with
        // an empty line, as the final comparison expects.
        std::string text = read.Failure + "\n";
        for (const HostCaller& c : read.Callers) text += c.Name + "\n";
        (void)!write(result[1], text.data(), text.size());
        _exit(0);
    }
    // The loop below ends when the last write end is closed, so the parent has to drop its own
    // first. Reading comes before waitpid, so the child cannot hang on a full pipe.
    close(result[1]);
    std::string text;
    char chunk[256];
    for (ssize_t got; (got = read(result[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, size_t(got));
    close(result[0]);
    int status = 0;
    waitpid(reader, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(text, "\nWalter\nWendy\n");
}

TEST_F(HostDatabasesTest, AWalDatabaseWithoutItsWalFilesIsReadWithoutMakingThem) {
    // The WAL mode is recorded in the database file and outlasts the connection, so a later reader
    // meets a WAL database with no -wal or -shm beside it.
    Exec(At("call_log.sqlite3"), std::string("PRAGMA journal_mode=WAL;") + TalismanCallSchema +
                                     TalismanCall("Closed", 1, CallTime(1), CallTime(2)));
    ASSERT_FALSE(Dir.Exists("call_log.sqlite3-wal"));  // the last close folded it back in
    std::set<std::string> before = Files(Dir.Path());
    HostCallers read = ReadHostCallers(HostRecordKind::Talisman, Dir.Path());
    EXPECT_EQ(read.Failure, "");
    ASSERT_EQ(read.Callers.size(), 1u);
    EXPECT_EQ(read.Callers[0].Name, "Closed");
    // Opening such a database in the usual way would make the two files, so equal listings show
    // that the reader avoided it.
    EXPECT_EQ(Files(Dir.Path()), before);
}

// A writer that holds the database (a rollback journal's exclusive lock)
// for the given time, from a process of its own.
pid_t HoldLock(const std::string& path, int milliseconds) {
    // Gives the holder's process id, or -1 if the pipe, the fork or the lock failed. It returns
    // only once the lock is held, so the caller's read is sure to meet it.
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        // The UPDATE sets each node to itself, which makes the transaction a writing one without
        // changing what a reader will find afterwards.
        int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE; UPDATE calllog SET node = node;", nullptr,
                              nullptr, nullptr);
        char done = rc == SQLITE_OK ? 'y' : 'n';
        (void)!write(ready[1], &done, 1);
        usleep(useconds_t(milliseconds) * 1000);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        _exit(0);
    }
    close(ready[1]);
    char done = 0;
    // If the fork failed, no write end is left open, so read returns 0 and the answer is -1 here
    // too.
    if (read(ready[0], &done, 1) != 1 || done != 'y') holder = -1;
    close(ready[0]);
    return holder;
}

TEST_F(HostDatabasesTest, AWriterHoldingTheDatabaseIsWaitedForUpToTheBusyTimeout) {
    Exec(At("call_log.sqlite3"),
         std::string(TalismanCallSchema) + TalismanCall("Held", 1, CallTime(1), CallTime(2)));
    // 300 milliseconds is well within the wait, so the read must hold out until the COMMIT and
    // then give the caller without a failure.
    pid_t brief = HoldLock(At("call_log.sqlite3"), 300);
    ASSERT_GT(brief, 0);
    HostCallers read = ReadHostCallers(HostRecordKind::Talisman, Dir.Path());
    // Waiting for the first holder to end makes sure its lock is gone before the second asks for
    // its own.
    waitpid(brief, nullptr, 0);
    EXPECT_EQ(read.Failure, "");
    EXPECT_EQ(read.Callers.size(), 1u);

    // Two seconds longer than the reader waits, so the reader gives up while the lock is still
    // held.
    pid_t long_ = HoldLock(At("call_log.sqlite3"), HostDatabaseBusyMs + 2000);
    ASSERT_GT(long_, 0);
    read = ReadHostCallers(HostRecordKind::Talisman, Dir.Path());
    // Spares the test the rest of the holder's sleep; the system drops a dead process's locks.
    kill(long_, SIGKILL);
    waitpid(long_, nullptr, 0);
    // The failure must carry both SQLite's own message and the plain explanation with the length
    // of the wait, so changing HostDatabaseBusyMs may call for a new text below.
    EXPECT_NE(read.Failure.find("database is locked"), std::string::npos) << read.Failure;
    EXPECT_NE(read.Failure.find("held by the host for more than 3 seconds"), std::string::npos)
        << read.Failure;
    EXPECT_TRUE(read.Callers.empty());
}

}  // namespace
}  // namespace door
