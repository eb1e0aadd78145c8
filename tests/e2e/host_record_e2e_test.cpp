// The built program reading the BBS's own record of its callers
// (KivaHistory=KIND, KIND:DIR) on a DOOR.SYS BBS: the caller's screen, drawn
// by a terminal emulator, shows the host's callers in the table; the door
// writes no LASTCALL.BBS and leaves the host's files as they were. The
// records are built line by line and row by row from the hosts' layouts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bbsfiles/host_record_fixtures.h"
#include "e2e/program_run.h"
#include "support/ansi_render.h"
#include "support/door_test.h"

namespace door::test {
namespace {

namespace fs = std::filesystem;

// Builds a drop file of 52 lines, each ended by CR LF and holding "0" unless set below. The
// indexes count from zero, so lines[9], the caller's name, is the tenth line of the file. That
// name appears in no test record, so the viewer cannot pass for a caller read from the host.
std::string DoorSysFile() {
    std::vector<std::string> lines(52, "0");
    lines[0] = "COM1:";
    lines[1] = "19200";
    lines[3] = "2";
    lines[9] = "VIEWING CALLER";
    lines[10] = "Here";
    lines[14] = "50";
    lines[18] = "30";
    lines[19] = "GR";
    lines[20] = "24";
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Each test lays down a host's record, calls Visit with the setting that points to it, then
// compares table rows through Columns.
class HostRecordRun : public ::testing::Test {
  protected:
    // The RA files go so that the door takes its caller from DOOR.SYS. With LASTCALL.BBS removed
    // too, finding one after a visit means the door wrote it.
    void SetUp() override {
        node_ = Dir.Path() + "/node";
        ASSERT_EQ(RunCommand({SampleBbsPath(), node_, "19200", "ansi"}), 0);
        for (const char* theirs : {"LASTCALL.BBS", "CONFIG.RA", "EXITINFO.BBS", "DORINFO1.DEF"})
            fs::remove(node_ + "/" + theirs);
        WriteFile(node_ + "/DOOR.SYS", DoorSysFile());
    }

    // One caller's visit with the setting; the screen they saw.
    std::vector<std::string> Visit(std::vector<std::string> env) {
        env.push_back("DOORSYS=DOOR.SYS");
        env.push_back("KivaLocal=none");
        // Clock times in the table must not depend on the zone of the machine running the test.
        env.push_back("TZ=UTC");
        ProgramRun run(LastCallersPath(), {}, env, node_, CallerLine::Socket);
        EXPECT_TRUE(run.ReadUntil("PRESS ENTER", 5000)) << run.Errors();
        // Copied before Enter is sent, so what the door draws while leaving cannot disturb the
        // table.
        std::string seen = run.Received();
        run.Send("\r");
        EXPECT_TRUE(run.ReadUntil("Returning to BBS", 5000)) << run.Errors();
        EXPECT_EQ(run.Wait(10000), 0) << run.Errors();
        // The run ends with this function, so its error output is kept for the test to check
        // afterwards.
        errors_ = run.Errors();
        EXPECT_FALSE(fs::exists(node_ + "/LASTCALL.BBS"));
        return RenderAnsi(seen.substr(0, seen.find("PRESS ENTER")));
    }

    // The table's row r (1 to 8) as columns: name, location, on, off, speed.
    static std::vector<std::string> Columns(const std::vector<std::string>& screen, int r) {
        // The row's characters, each as its UTF-8 bytes.
        std::vector<std::string> row;
        for (char c : screen.at(size_t(11 + r))) {
            // A UTF-8 continuation byte (binary 10xxxxxx) joins the character before it, so an
            // index into row is a screen column even after accented letters.
            if ((uint8_t(c) & 0xC0) == 0x80 && !row.empty())
                row.back() += c;
            else
                row.push_back(std::string(1, c));
        }
        // Stops at the end of a short row and drops trailing blanks, so an empty column compares
        // equal to "".
        auto cut = [&](size_t from, size_t width) {
            std::string field;
            for (size_t i = from; i < from + width && i < row.size(); ++i) field += row[i];
            while (!field.empty() && field.back() == ' ') field.pop_back();
            return field;
        };
        // The last field is five columns wide, which is why "Telnet" is expected as "Telne".
        return {cut(0, 28), cut(30, 25), cut(58, 5), cut(66, 5), cut(74, 5)};
    }

    TempDir Dir;
    std::string node_;
    std::string errors_;
};

using Row = std::vector<std::string>;

TEST_F(HostRecordRun, SynchronetsCallersFromItsDataDirectory) {
    std::string data = Dir.Path() + "/sbbs/data";
    fs::create_directories(data + "/logs");
    std::string today, before;
    // Six calls here and three in the current file make nine for eight rows: the oldest,
    // "Yesterday 1", drops off.
    for (int n = 1; n <= 6; ++n)
        before += SynchronetLine(CallTime(n), "Yesterday " + std::to_string(n), "Oslo", "1");
    today += SynchronetLine(CallTime(7), "Webby", "Net", "\"Web\"", "HTTPS", true);
    today += SynchronetLine(CallTime(8), "Tess", "Bergen", "3", "SSH");
    today += SynchronetLine(CallTime(9), "Ulf", "", "2");
    WriteFile(data + "/logon.0.jsonl", before);
    WriteFile(data + "/logon.jsonl", today);
    // Only Tess has a line here, so hers is the only row with a time off.
    WriteFile(data + "/logs/111423.lol", LolLine("Tess", 3, "SSH", CallClock(8), "23:40"));
    std::vector<std::string> screen = Visit({"KivaHistory=synchronet", "SBBSDATA=" + data + "/"});
    ASSERT_FALSE(screen.empty()) << "no terminal emulator (python3-pyte)";
    // Call n lands on row n - 1: call 2 on row 1, call 6 on row 5.
    for (int n = 2; n <= 6; ++n)
        EXPECT_EQ(Columns(screen, n - 1),
                  (Row{"Yesterday " + std::to_string(n), "Oslo", CallClock(n), "", "Telne"}));
    EXPECT_EQ(Columns(screen, 6), (Row{"Webby", "Net", CallClock(7), "", "HTTPS"}));
    EXPECT_EQ(Columns(screen, 7), (Row{"Tess", "Bergen", CallClock(8), "23:40", "SSH"}));
    EXPECT_EQ(Columns(screen, 8), (Row{"Ulf", "UNKNOWN LOCATION", CallClock(9), "", "Telne"}));
    EXPECT_EQ(ReadFile(data + "/logon.jsonl"), today);
}

TEST_F(HostRecordRun, TalismansCallersWithOneStillOn) {
    std::string data = Dir.Path() + "/talisman/data";
    fs::create_directories(data);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data + "/call_log.sqlite3").c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE calllog (id INTEGER PRIMARY KEY, username TEXT, node INTEGER, timeon INTEGER,"
        " timeoff INTEGER, rundoor INTEGER, upload INTEGER, download INTEGER, msgpost INTEGER);";
    // Bo's timeoff of 0 marks a call not yet ended, expected as "now" in the table.
    sql += "INSERT INTO calllog (username, node, timeon, timeoff) VALUES ('Ann', 1, " +
           std::to_string(CallTime(1)) + ", " + std::to_string(CallTime(30)) + "), ('Bo', 2, " +
           std::to_string(CallTime(40)) + ", 0);";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the visit, so the test holds no connection while the door reads the database.
    sqlite3_close(db);
    std::vector<std::string> screen = Visit({"KivaHistory=talisman:" + data});
    ASSERT_FALSE(screen.empty()) << "no terminal emulator (python3-pyte)";
    EXPECT_EQ(Columns(screen, 1),
              (Row{"Ann", "UNKNOWN LOCATION", CallClock(1), CallClock(30), ""}));
    EXPECT_EQ(Columns(screen, 2), (Row{"Bo", "UNKNOWN LOCATION", CallClock(40), "now", ""}));
    // Two calls leave row 3 as the first without a caller, filled with placeholder text.
    EXPECT_EQ(Columns(screen, 3),
              (Row{"NO USER AT THIS TIME", "UNKNOWN LOCATION", "00-00", "00-00", "0"}));
    // users.sqlite3 is missing: said on the sysop's side.
    EXPECT_NE(errors_.find("KivaHistory=talisman:" + data + ": " + data +
                           "/call_log.sqlite3: " + data + "/users.sqlite3: there is no such file"),
              std::string::npos)
        << errors_;
    // Reading must not leave a write-ahead log beside the host's database.
    EXPECT_FALSE(fs::exists(data + "/call_log.sqlite3-wal"));
}

}  // namespace
}  // namespace door::test
