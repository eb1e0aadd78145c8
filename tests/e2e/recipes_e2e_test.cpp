// The README's door set-up for each BBS by name, run as that BBS runs its
// doors: the drop file line by line as the BBS's own writer makes it (its
// lines, line ends, name, case, directory and quirks; the writer's source
// file is named by each), the caller handed over on a pseudo-terminal, pipes,
// a socket or a loopback port, raw or telnet, the command line with the
// BBS's own placeholders filled in and run as the BBS runs it (itself, an
// argument list, /bin/sh -c or /bin/bash -c, a launch script with the BBS's
// arguments). The BBS's own record of its callers stands where the BBS keeps
// it, built as the BBS writes it (its source file named by each), and the
// door finds it as the BBS tells it (SBBSDATA, MAXIMUS, the node directory)
// or as the README names it. Two callers in turn: the first, in a
// UTF-8 terminal that wraps late (behind a BBS that converts code page 437
// for it, or not), sees the BBS's callers and leaves with Enter; the BBS
// records the first's log-off and the second's log-on; the second, in a code
// page 437 terminal, sees the first as the BBS recorded them and is charged
// their minutes until their time runs out (the door's clock sped up). The
// door writes no LASTCALL.BBS and leaves every file of the BBS as it was.
// The door's wall clock stands in the afternoon (TZ), where a 12-hour clock
// is wrong. With KivaHistory=on in place of the BBS's kind, the door's own
// record of the caller is read back by its offsets.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bbsfiles/host_record_fixtures.h"
#include "e2e/program_run.h"
#include "support/ansi_render.h"
#include "support/door_test.h"

namespace door::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The door's directory in the README; the test's own stands in for it.
const std::string ReadmeDoorDir = "/srv/bbs/doors/lastcallers";
// The door's telnet offers at open.
const std::string Offer = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00"s;
// The door's minutes pass this many times as fast in the second visit.
constexpr int ClockScale = 60;

// How the BBS turns its door set-up into a program run.
enum class Runs {
    Itself,     // a command line it splits at blanks and runs itself
    Shell,      // a command line it gives to /bin/sh -c
    Bash,       // a command line it gives to /bin/bash -c
    Arguments,  // /usr/bin/env with a list of arguments (cmd and args)
    Script,     // a launch script, run with the BBS's own arguments
};

// How the caller reaches the door.
enum class Handed {
    StdioPipes,    // standard input and output, a read pipe and a write pipe
    StdioPty,      // standard input and output, one pseudo-terminal
    Socket,        // the caller's connection, inherited as descriptor 3
    LoopbackPort,  // the door connects to a port the BBS listens on
};

// The BBS, for the drop file its writer makes.
enum class Host { Synchronet, SynchronetSocket, Mystic, Enigma, Talisman, Wwiv, Magicka, Maximus };

// What the BBS fills a placeholder with.
enum class Fill { DropFilePath, DropFileDir, Port, Node, Socket, BbsDir, DoorDir, Door };

struct Recipe {
    const char* Name;
    Host Bbs;
    Runs How;
    // The command line, the argument list or the shipped script's name,
    // exactly as the README gives it.
    std::string Text;
    // The BBS's placeholders in the text, in a script's arguments and in
    // the lines of a script the sysop sets.
    std::vector<std::pair<std::string, Fill>> Placeholders;
    std::vector<std::string> ScriptArguments;
    // A shipped launch script the recipe copies beside the BBS, and the
    // lines of it the sysop sets.
    std::string Script;
    std::vector<std::string> ScriptSettings;
    // Where the BBS writes the drop file, under its own directory.
    std::string DropFile;
    Handed Line;
    bool Telnet;
    // The BBS converts the door's code page 437 for a UTF-8 caller.
    bool Converts;
    int Node;
    // The longest command line the BBS takes (0: no limit).
    size_t MostCharacters = 0;
};

void PrintTo(const Recipe& recipe, std::ostream* out) {
    *out << recipe.Name;
}

const std::vector<std::pair<std::string, Fill>> ScriptPaths{
    {"{bbs}", Fill::BbsDir}, {"{door}", Fill::DoorDir}, {"{program}", Fill::Door}};

const Recipe Recipes[] = {
    {"Synchronet",
     Host::Synchronet,
     Runs::Itself,
     "env -C /srv/bbs/doors/lastcallers KivaLocal=none KivaCharset=auto KivaHistory=synchronet "
     "lastcallers -D %f",
     {{"%f", Fill::DropFilePath}},
     {},
     "",
     {},
     "node2/DOOR.SYS",
     Handed::StdioPty,
     false,
     true,
     2},
    {"SynchronetSocket",
     Host::SynchronetSocket,
     Runs::Itself,
     "env -C /srv/bbs/doors/lastcallers KivaLocal=none KivaCharset=auto KivaHistory=synchronet "
     "lastcallers -D %f",
     {{"%f", Fill::DropFilePath}},
     {},
     "",
     {},
     "node3/DOOR32.SYS",
     Handed::Socket,
     false,
     true,
     3},
    {"Mystic",
     Host::Mystic,
     Runs::Shell,
     "exec env -C /srv/bbs/doors/lastcallers KivaLocal=none KivaCharset=auto "
     "KivaHistory=mystic:/mystic/data lastcallers -D '%Pdoor32.sys'",
     {{"%P", Fill::DropFileDir}, {"/mystic", Fill::BbsDir}},
     {},
     "",
     {},
     "temp4/door32.sys",
     Handed::StdioPipes,
     false,
     false,
     4},
    {"Enigma",
     Host::Enigma,
     Runs::Arguments,
     R"(args: [ "-C", "/srv/bbs/doors/lastcallers", "KivaLocal=none", "KivaCharset=auto", "KivaHistory=enigma:/srv/enigma-bbs/db", "KivaLine=tcp:127.0.0.1:{srvPort}", "lastcallers", "-D", "{dropFilePath}" ])",
     {{"{srvPort}", Fill::Port},
      {"{dropFilePath}", Fill::DropFilePath},
      {"/srv/enigma-bbs", Fill::BbsDir}},
     {},
     "",
     {},
     "drop/node5/DOOR.SYS",
     Handed::LoopbackPort,
     false,
     true,
     5},
    {"EnigmaStdio",
     Host::Enigma,
     Runs::Arguments,
     R"(args: [ "-C", "/srv/bbs/doors/lastcallers", "KivaLocal=none", "KivaCharset=auto", "KivaHistory=enigma:/srv/enigma-bbs/db", "lastcallers", "-D", "{dropFilePath}" ])",
     {{"{dropFilePath}", Fill::DropFilePath}, {"/srv/enigma-bbs", Fill::BbsDir}},
     {},
     "",
     {},
     "drop/node6/DOOR.SYS",
     Handed::StdioPty,
     false,
     true,
     6},
    {"Talisman",
     Host::Talisman,
     Runs::Script,
     "lastcallers-talisman",
     {{"{node}", Fill::Node}},
     {"{node}"},
     "lastcallers-talisman",
     {"talisman_dir={bbs}", "door_dir={door}", "lastcallers={program}"},
     "temp/7/door.sys",
     Handed::StdioPty,
     false,
     false,
     7},
    {"Wwiv",
     Host::Wwiv,
     Runs::Bash,
     "KivaHistory=wwiv:/srv/wwiv/gfiles /srv/wwiv/lastcallers-door doorsys '%R'",
     {{"/srv/wwiv", Fill::BbsDir}, {"%R", Fill::DropFilePath}},
     {},
     "lastcallers-door",
     {"history_dir={door}", "control_dir={door}/", "lastcallers={program}"},
     "e/8/temp/door.sys",
     Handed::StdioPty,
     false,
     false,
     8,
     79},
    {"Magicka",
     Host::Magicka,
     Runs::Script,
     "lastcallers-magicka",
     {{"{node}", Fill::Node}, {"{socket}", Fill::Socket}},
     {"{node}", "{socket}"},
     "lastcallers-magicka",
     {"magicka_dir={bbs}", "door_dir={door}", "lastcallers={program}"},
     "node9/door.sys",
     Handed::StdioPty,
     false,
     true,
     9},
    {"MagickaSocket",
     Host::Magicka,
     Runs::Script,
     "lastcallers-magicka",
     {{"{node}", Fill::Node}, {"{socket}", Fill::Socket}},
     {"{node}", "{socket}"},
     "lastcallers-magicka",
     {"magicka_dir={bbs}", "door_dir={door}", "line=socket", "lastcallers={program}"},
     "node10/door.sys",
     Handed::Socket,
     true,
     false,
     10},
    {"MaximusDoor32",
     Host::Maximus,
     Runs::Shell,
     R"(exec env -C /srv/bbs/doors/lastcallers KivaLocal=none KivaCharset=auto KivaHistory=maximus lastcallers -D '%#/DOOR32.SYS')",
     {{"%#", Fill::DropFileDir}},
     {},
     "",
     {},
     "temp/node0b/DOOR32.SYS",
     Handed::Socket,
     true,
     false,
     11},
    {"MaximusRun",
     Host::Maximus,
     Runs::Shell,
     R"(exec env -C /srv/bbs/doors/lastcallers KivaLocal=none KivaLine=telnet:stdio KivaCharset=auto KivaHistory=maximus lastcallers -D '%#/DOOR32.SYS')",
     {{"%#", Fill::DropFileDir}},
     {},
     "",
     {},
     "temp/node0c/DOOR32.SYS",
     Handed::StdioPty,
     true,
     false,
     12},
};

// One caller's visit, as their drop file gives it.
struct Caller {
    std::string Name, Alias, Location;
    int Baud, TimesOn, Minutes;
};

const Caller First{"Ann Example", "Annie", "Lakeside", 38400, 7, 30};
const Caller Second{"Bo Second", "Bo", "Hill Town", 19200, 1, 3};

// The wall clock the door runs by: the test's, moved (through TZ) so that
// the first visit starts at 15:00, an afternoon, whatever the time of day.
class WallClock {
  public:
    WallClock() {
        time_t now = time(nullptr);
        offset_ = (15 * 3600 - now % 86400 + 86400) % 86400;
    }
    // The TZ setting that makes the door's local time this clock.
    std::string Tz() const {
        char text[64];
        snprintf(text, sizeof text, "TZ=LCL-%02ld:%02ld:%02ld", offset_ / 3600, offset_ / 60 % 60,
                 offset_ % 60);
        return text;
    }
    // HH:MM, minutes before now; on a 12-hour clock (without AM or PM)
    // when asked.
    std::string Time(int minutesBefore = 0, bool twelveHours = false) const {
        time_t at = time(nullptr) + offset_ - minutesBefore * 60;
        tm t{};
        gmtime_r(&at, &t);
        int hour = twelveHours ? (t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12) : t.tm_hour;
        char text[16];
        snprintf(text, sizeof text, "%02d:%02d", hour, t.tm_min);
        return text;
    }
    // The door's local time of a moment, and its HH:MM.
    tm Local(time_t at) const {
        time_t local = at + offset_;
        tm t{};
        gmtime_r(&local, &t);
        return t;
    }
    std::string At(time_t at) const {
        tm t = Local(at);
        char text[16];
        snprintf(text, sizeof text, "%02d:%02d", t.tm_hour, t.tm_min);
        return text;
    }
    // The local time's offset from UTC, as ISO 8601 writes it (to the
    // minute; the clock's seconds are the test's own).
    std::string IsoOffset() const {
        char text[32];
        snprintf(text, sizeof text, "+%02ld:%02ld", offset_ / 3600, offset_ / 60 % 60);
        return text;
    }

  private:
    long offset_;
};

// The call began this many minutes before the door started.
constexpr int MinutesOnline = 20;

// A DOOR.SYS as the host's writer makes it, for a caller who called
// MinutesOnline minutes ago: the GAP layout, with what each host puts on
// the lines it writes its own way.
std::string DoorSys(Host host, const Caller& c, int node, const WallClock& clock) {
    std::vector<std::string> lines(52, "0");
    lines[0] = "COM1:";                          // 1 port
    lines[1] = std::to_string(c.Baud);           // 2 baud rate
    lines[2] = "8";                              // 3 data bits
    lines[3] = std::to_string(node);             // 4 node
    lines[4] = "115200";                         // 5 DTE rate
    lines[5] = lines[6] = lines[7] = "Y";        // 6-8 screen, printer, page bell
    lines[8] = "Y";                              // 9 caller alarm
    lines[9] = c.Name;                           // 10 full name
    lines[10] = c.Location;                      // 11 calling from
    lines[11] = lines[12] = "555-0100";          // 12, 13 phones
    lines[13] = "s3cretpw";                      // 14 password
    lines[14] = "50";                            // 15 security level
    lines[15] = std::to_string(c.TimesOn);       // 16 times on
    lines[16] = "12/20/26";                      // 17 last call date
    lines[17] = std::to_string(c.Minutes * 60);  // 18 seconds left
    lines[18] = std::to_string(c.Minutes);       // 19 minutes left
    lines[19] = "GR";                            // 20 graphics
    lines[20] = "24";                            // 21 page length
    lines[21] = "N";                             // 22 expert
    lines[22] = "1,2";                           // 23 conferences
    lines[24] = "12/31/99";                      // 25 expiration date
    lines[25] = "12";                            // 26 user record number
    lines[26] = "Z";                             // 27 default protocol
    lines[31] = "01/02/80";                      // 32 birth date
    lines[32] = "/srv/bbs/";                     // 33 main path
    lines[33] = "/srv/bbs/gen/";                 // 34 general path
    lines[34] = "The Sysop";                     // 35 sysop's name
    lines[35] = c.Alias;                         // 36 alias
    lines[36] = "00:00";                         // 37 event time
    lines[37] = lines[38] = lines[39] = "Y";     // 38-40
    lines[40] = "7";                             // 41 default colour
    lines[42] = "12/20/26";                      // 43 last new-files scan
    lines[43] = clock.Time(MinutesOnline);       // 44 time of this call
    lines[44] = "21:00";                         // 45 time of last call
    lines[49] = "";                              // 50 comment
    std::string end = "\r\n";
    switch (host) {
        case Host::Synchronet:
            // src/sbbs3/xtrn_sec.cpp, the XTRN_GAP / XTRN_DOOR_SYS branch:
            // COM1: for every remote caller, seconds and minutes left, the
            // chat handle, the log-on time on 24 hours; LF for a native
            // program.
            end = "\n";
            break;
        case Host::Enigma:
            // core/dropfile.js: line 19 is 256, the seconds on 18, the
            // log-on time as hh:mm on a 12-hour clock; CR LF.
            lines[18] = "256";
            lines[43] = clock.Time(MinutesOnline, true);
            break;
        case Host::Talisman:
            // Door.cpp, createDropfiles: UNKNOWN for a caller who gave no
            // real name, the alias on 36, 999 minutes, the seconds on 18,
            // 00:00 for the log-on time; CR LF.
            lines[9] = "UNKNOWN";
            lines[18] = "999";
            lines[43] = "00:00";
            break;
        case Host::Wwiv:
            // bbs/dropfile.cpp: COM1 without a colon, line 44 the time the
            // file is written.
            lines[0] = "COM1";
            lines[43] = clock.Time();
            break;
        case Host::Magicka:
            // src/doors.c: 52 lines, CR LF, line 44 always 00:00.
            lines[43] = "00:00";
            break;
        default:
            break;
    }
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

// A DOOR32.SYS as the host's writer makes it, for a telnet caller (comm
// type 2) on the handle given.
std::string Door32(Host host, const Caller& c, int node, const std::string& handle) {
    std::string bbs = "Some BBS 1.0", emulation = "1", end = "\r\n";
    switch (host) {
        case Host::SynchronetSocket:
            // src/sbbs3/xtrn_sec.cpp: the passthru socket (main.cpp) on
            // line 2, Synchronet and its version on line 4; LF.
            bbs = "Synchronet BBS for Linux Version 3.19";
            end = "\n";
            break;
        case Host::Mystic:
            // Mystic's docs: handle 1, standard I/O, on Unix.
            bbs = "Mystic BBS v1.12";
            break;
        case Host::Maximus:
            // dropfile.c: the emulation as a word; LF.
            bbs = "Maximus 3.04";
            emulation = "ANSI";
            end = "\n";
            break;
        default:
            break;
    }
    std::vector<std::string> lines{"2",
                                   handle,
                                   std::to_string(c.Baud),
                                   bbs,
                                   "12",
                                   c.Name,
                                   c.Alias,
                                   "50",
                                   std::to_string(c.Minutes),
                                   emulation,
                                   std::to_string(node)};
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

// One call in the BBS's own record of its callers.
struct HostCall {
    std::string Name, Location;
    time_t On, Off;  // Off 0: still on
    int Node;
    bool FirstCall;
};

std::string SqlText(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// A database made anew with these statements.
void WriteDatabase(const std::string& path, const std::string& sql) {
    fs::remove(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK) << path;
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << path << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

uint16_t DosDateOf(const tm& t) {
    return DosDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}
uint16_t DosTimeOf(const tm& t) {
    return DosTime(t.tm_hour, t.tm_min, t.tm_sec);
}

// Maximus NG writes a caller's record at log-off only (callinfo.c); every
// other BBS here at log-on.
bool RecordsAtLogOff(Host host) {
    return host == Host::Maximus;
}

// The BBS's own record of these calls, in the place the BBS keeps it under
// its directory, as the BBS has written it by now (each call in the order
// the BBS wrote it).
void WriteHostRecord(Host host, const std::string& bbs, const std::vector<HostCall>& calls,
                     const WallClock& clock) {
    switch (host) {
        case Host::Synchronet:
        case Host::SynchronetSocket: {
            // data/logon.jsonl, a line a log-on (exec/logon.js); the log-off
            // in data/logs/MMDDYY.lol of the log-on's date (logout.cpp).
            std::string data = bbs + "/data";
            fs::create_directories(data + "/logs");
            std::string logOns;
            std::map<std::string, std::string> logOffs;
            for (const HostCall& c : calls) {
                logOns += SynchronetLine(c.On, c.Name, c.Location, std::to_string(c.Node));
                if (c.Off == 0) continue;
                tm day = clock.Local(c.On);
                char name[32];
                snprintf(name, sizeof name, "/logs/%02d%02d%02d.lol", day.tm_mon + 1, day.tm_mday,
                         day.tm_year % 100);
                logOffs[data + name] +=
                    LolLine(c.Name, unsigned(c.Node), "Telnet", clock.At(c.On), clock.At(c.Off));
            }
            WriteFile(data + "/logon.jsonl", logOns);
            for (const auto& [path, lines] : logOffs) WriteFile(path, lines);
            break;
        }
        case Host::Enigma: {
            // db/system.sqlite3 and db/user.sqlite3, in WAL mode
            // (core/database.js): a user_login_history row at log-on with
            // the local time and its offset, a logoff row with the minutes
            // at log-off. User 1, the sysop, is not among them.
            std::string db = bbs + "/db";
            fs::create_directories(db);
            std::string system =
                "PRAGMA journal_mode=WAL;"
                "CREATE TABLE system_event_log (id INTEGER PRIMARY KEY, timestamp DATETIME NOT "
                "NULL, log_name VARCHAR NOT NULL, log_value VARCHAR NOT NULL);"
                "CREATE TABLE user_event_log (id INTEGER PRIMARY KEY, timestamp DATETIME NOT NULL,"
                " user_id INTEGER NOT NULL, session_id VARCHAR NOT NULL, log_name VARCHAR NOT "
                "NULL, log_value VARCHAR NOT NULL);";
            std::string users =
                "PRAGMA journal_mode=WAL;"
                "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL UNIQUE);"
                "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT "
                "NULL, prop_value VARCHAR, UNIQUE(user_id, prop_name));";
            auto stamp = [&](time_t at) {
                tm t = clock.Local(at);
                char text[64];
                snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.123", t.tm_year + 1900,
                         t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
                return SqlText(text + clock.IsoOffset());
            };
            int user = 2;
            for (const HostCall& c : calls) {
                std::string id = std::to_string(user), session = "s" + id + "-5f3a";
                system += "INSERT INTO system_event_log (timestamp, log_name, log_value) VALUES (" +
                          stamp(c.On) + ", 'user_login_history', " +
                          SqlText("{\"userId\":" + id + ",\"sessionId\":\"" + session + "\"}") +
                          ");";
                if (c.Off != 0)
                    system += "INSERT INTO user_event_log (timestamp, user_id, session_id, "
                              "log_name, log_value) VALUES (" +
                              stamp(c.Off) + ", " + id + ", " + SqlText(session) + ", 'logoff', " +
                              SqlText(std::to_string((c.Off - c.On) / 60)) + ");";
                users += "INSERT INTO user VALUES (" + id + ", " + SqlText(c.Name) +
                         "); INSERT INTO user_property VALUES (" + id + ", 'location', " +
                         SqlText(c.Location) + ");";
                ++user;
            }
            WriteDatabase(db + "/system.sqlite3", system);
            WriteDatabase(db + "/user.sqlite3", users);
            break;
        }
        case Host::Talisman: {
            // data/call_log.sqlite3, a row at log-on with timeoff 0, set at
            // log-off (CallLog.cpp); locations in data/users.sqlite3.
            std::string data = bbs + "/data";
            fs::create_directories(data);
            std::string log =
                "CREATE TABLE calllog (id INTEGER PRIMARY KEY, username TEXT, node INTEGER, "
                "timeon INTEGER, timeoff INTEGER, rundoor INTEGER, upload INTEGER, download "
                "INTEGER, msgpost INTEGER);";
            std::string users =
                "CREATE TABLE users (id INTEGER PRIMARY KEY, username TEXT);"
                "CREATE TABLE details (uid INTEGER, attrib TEXT, value TEXT);";
            int user = 1;
            for (const HostCall& c : calls) {
                std::string id = std::to_string(user++);
                log += "INSERT INTO calllog (username, node, timeon, timeoff, rundoor, upload, "
                       "download, msgpost) VALUES (" +
                       SqlText(c.Name) + ", " + std::to_string(c.Node) + ", " +
                       std::to_string(c.On) + ", " + std::to_string(c.Off) + ", 1, 0, 0, 0);";
                users += "INSERT INTO users VALUES (" + id + ", " + SqlText(c.Name) +
                         "); INSERT INTO details VALUES (" + id + ", 'location', " +
                         SqlText(c.Location) + ");";
            }
            WriteDatabase(data + "/call_log.sqlite3", log);
            WriteDatabase(data + "/users.sqlite3", users);
            break;
        }
        case Host::Wwiv: {
            // gfiles/laston.txt, emptied and written again at each log-on:
            // the older lines end in LF, the newest in CR LF (bbs/lilo.cpp),
            // here in the SHOW_CITY_ST layout.
            fs::create_directories(bbs + "/gfiles");
            std::string text;
            for (size_t i = 0; i < calls.size(); ++i) {
                const HostCall& c = calls[i];
                tm day = clock.Local(c.On);
                char date[16];
                snprintf(date, sizeof date, "%02d/%02d", day.tm_mon + 1, day.tm_mday);
                text += WwivCityLine(long(100 + i), c.Name + " #" + std::to_string(10 + i),
                                     clock.At(c.On), date, c.Location, "", "", "TELNET", 1) +
                        (i + 1 == calls.size() ? "\r\n" : "\n");
            }
            WriteFile(bbs + "/gfiles/laston.txt", text);
            break;
        }
        case Host::Magicka: {
            // last10v2.dat in the BBS path, oldest first, written whole at
            // each log-on (src/bbs.c); calls 1 for a new caller.
            std::string records;
            for (const HostCall& c : calls)
                records += MagickaRecord(c.Name, c.Location, c.On, c.FirstCall ? 1 : 12);
            WriteFile(bbs + "/last10v2.dat", records);
            break;
        }
        case Host::Mystic: {
            // callers.dat in the data path, oldest first, appended at log-on
            // (bbs_common.pas, 1.10 source).
            fs::create_directories(bbs + "/data");
            std::string records;
            uint32_t number = 100;
            for (const HostCall& c : calls) {
                tm on = clock.Local(c.On);
                records += MysticRecord(c.Name, c.Location, DosDateOf(on), DosTimeOf(on),
                                        c.FirstCall, uint8_t(c.Node), number++);
            }
            WriteFile(bbs + "/data/callers.dat", records);
            break;
        }
        case Host::Maximus: {
            // data/users/callers.bbs in its directory, a record appended at
            // log-off, marked logged on (callinfo.c).
            fs::create_directories(bbs + "/data/users");
            std::string records;
            for (const HostCall& c : calls) {
                if (c.Off == 0) continue;
                tm on = clock.Local(c.On), off = clock.Local(c.Off);
                records += MaximusRecord(c.Name, c.Location, DosDateOf(on), DosTimeOf(on),
                                         DosTimeOf(off), uint16_t(c.Node), MaxLoggedOn);
            }
            WriteFile(bbs + "/data/users/callers.bbs", records);
            break;
        }
    }
}

// WWIV's CHAIN.TXT, written beside door.sys (bbs/dropfile.cpp): line 17 the
// gfiles directory. HOSTS.md gives no other line, nor the line ends: the
// others stand as zeros, CR LF as WWIV's DOOR.SYS here.
std::string ChainTxt(const std::string& gfiles) {
    std::string text;
    for (int line = 1; line <= 31; ++line) text += (line == 17 ? gfiles : "0") + "\r\n";
    return text;
}

// A row of the table as the caller sees it.
struct TableCells {
    std::string Name, Location, LogOn, LogOff, Speed;
};

// The table's rows for the calls in the BBS's record: the fields each BBS's
// record holds, and only the calls it has written.
std::vector<TableCells> HostRows(Host host, const std::vector<HostCall>& calls,
                                 const WallClock& clock) {
    std::vector<TableCells> rows;
    for (const HostCall& c : calls) {
        if (RecordsAtLogOff(host) && c.Off == 0) continue;
        TableCells row{c.Name, c.Location, clock.At(c.On), "", ""};
        switch (host) {
            case Host::Synchronet:
            case Host::SynchronetSocket:
                if (c.Off != 0) row.LogOff = clock.At(c.Off);
                row.Speed = "Telne";
                break;
            case Host::Enigma:
                // The log-on and the whole minutes of the session.
                if (c.Off != 0) row.LogOff = clock.At(c.On + (c.Off - c.On) / 60 * 60);
                break;
            case Host::Talisman:
                row.LogOff = c.Off != 0 ? clock.At(c.Off) : "now";
                break;
            case Host::Maximus:
                row.LogOff = clock.At(c.Off);
                break;
            case Host::Wwiv:
                row.Speed = "TELNE";
                break;
            default:
                break;
        }
        rows.push_back(row);
    }
    return rows;
}

bool WritesDoor32(Host host) {
    return host == Host::SynchronetSocket || host == Host::Mystic || host == Host::Maximus;
}

std::string TextAt(const std::string& record, size_t offset) {
    return record.substr(offset + 1, uint8_t(record[offset]));
}

uint32_t NumberAt(const std::string& record, size_t offset, size_t bytes) {
    uint32_t n = 0;
    for (size_t i = bytes; i-- > 0;) n = n << 8 | uint8_t(record[offset + i]);
    return n;
}

// True when HH:MM lies from one clock reading to a later one (across
// midnight too).
bool Within(const std::string& t, const std::string& from, const std::string& to) {
    return from <= to ? from <= t && t <= to : t >= from || t <= to;
}

// Every quoted string of an argument list, in order.
std::vector<std::string> QuotedStrings(const std::string& list) {
    std::vector<std::string> out;
    for (size_t at = list.find('"'); at != std::string::npos; at = list.find('"', at + 1)) {
        size_t end = list.find('"', at + 1);
        if (end == std::string::npos) break;
        out.push_back(list.substr(at + 1, end - at - 1));
        at = end;
    }
    return out;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    for (size_t at = line.find_first_not_of(' '); at != std::string::npos;) {
        size_t end = line.find(' ', at);
        out.push_back(line.substr(at, end - at));
        at = line.find_first_not_of(' ', end);
    }
    return out;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The picture's row with texts written at their columns (from 1), as the
// table's cells are drawn; the row is UTF-8, the texts ASCII.
std::string Overlay(const std::string& row, const std::vector<std::pair<int, std::string>>& cells) {
    std::vector<std::string> chars;
    for (unsigned char c : row) {
        if ((c & 0xC0) != 0x80 || chars.empty())
            chars.emplace_back(1, char(c));
        else
            chars.back() += char(c);
    }
    for (const auto& [column, text] : cells)
        for (size_t i = 0; i < text.size() && size_t(column) + i <= chars.size(); ++i)
            chars[size_t(column) - 1 + i] = std::string(1, text[i]);
    std::string out;
    for (const std::string& c : chars) out += c;
    return out;
}

// The picture's row with the cells at the columns the bulletin gives them.
std::string TableRow(const std::string& pictureRow, const TableCells& cells) {
    return Overlay(pictureRow, {{1, cells.Name},
                                {31, cells.Location},
                                {59, cells.LogOn},
                                {67, cells.LogOff},
                                {75, cells.Speed}});
}

bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        auto b = uint8_t(s[i]);
        size_t n = b < 0x80 ? 0 : b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : 3;
        if (b >= 0x80 && (b < 0xC2 || b > 0xF4)) return false;
        if (n > 0 && i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

class RecipeRun : public ::testing::TestWithParam<Recipe> {
  protected:
    void SetUp() override {
        const Recipe& r = GetParam();
        bbs_ = Dir.Path() + "/bbs";
        door_ = Dir.Path() + "/doors/lastcallers";
        dropFile_ = bbs_ + "/" + r.DropFile;
        fs::create_directories(fs::path(dropFile_).parent_path());
        fs::create_directories(door_);
        // The door's directory as the README sets it up: LAST.CTL alone.
        fs::copy_file(Source("packaging/examples/LAST.CTL"), door_ + "/LAST.CTL");
        readme_ = ReadFile(Source("README.md"));
        ASSERT_FALSE(readme_.empty());
        if (!r.Script.empty()) script_ = InstalledScript();
    }

    static std::string Source(const std::string& path) {
        return std::string(KIVA_TEST_SOURCE_DIR) + "/../" + path;
    }

    std::string Filled(std::string text) const {
        for (const auto& [placeholder, fill] : GetParam().Placeholders)
            ReplaceAll(text, placeholder, Value(fill));
        for (const auto& [placeholder, fill] : ScriptPaths)
            ReplaceAll(text, placeholder, Value(fill));
        ReplaceAll(text, ReadmeDoorDir, door_);
        return WithHistory(text);
    }

    // The text with KivaHistory's value the one this test asks for, when it
    // asks for one.
    std::string WithHistory(std::string text) const {
        if (history_.empty()) return text;
        const std::string name = "KivaHistory=";
        for (size_t at = text.find(name); at != std::string::npos;
             at = text.find(name, at + 1)) {
            size_t from = at + name.size(), end = text.find_first_of(" \"\n", from);
            text.replace(from, (end == std::string::npos ? text.size() : end) - from, history_);
        }
        return text;
    }

    std::string Value(Fill fill) const {
        switch (fill) {
            case Fill::DropFilePath:
                return dropFile_;
            case Fill::DropFileDir:
                // With the trailing slash where the BBS's placeholder has
                // one (Mystic's %P), without it elsewhere (Maximus' %#).
                return fs::path(dropFile_).parent_path().string() +
                       (GetParam().Bbs == Host::Mystic ? "/" : "");
            case Fill::Port:
                return std::to_string(port_ ? port_->Port : 0);
            case Fill::Node:
                return std::to_string(GetParam().Node);
            case Fill::Socket:
                // The caller's socket as the door has it; a BBS handing the
                // caller over on standard I/O still names its own.
                return GetParam().Line == Handed::Socket ? "3" : "9";
            case Fill::BbsDir:
                return bbs_;
            case Fill::DoorDir:
                return door_;
            case Fill::Door:
                return LastCallersPath();
        }
        return "";
    }

    // The shipped script, copied beside the BBS with the lines the sysop
    // sets set, as the README shows it.
    std::string InstalledScript() {
        const Recipe& r = GetParam();
        std::string script = ReadFile(Source("packaging/examples/" + r.Script));
        if (r.How == Runs::Script) {
            EXPECT_NE(readme_.find(script), std::string::npos) << "the README shows " << r.Script;
        }
        for (const std::string& setting : r.ScriptSettings) {
            std::string name = setting.substr(0, setting.find('=') + 1);
            size_t at = script.find("\n" + name);
            EXPECT_NE(at, std::string::npos) << name;
            if (at == std::string::npos) continue;
            size_t end = script.find('\n', at + 1);
            script.replace(at + 1, end - at - 1, Filled(setting));
        }
        script = WithHistory(script);
        std::string path = bbs_ + "/" + r.Script;
        WriteFile(path, script);
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // Starts the door as the BBS does, for the caller whose drop file is
    // written; the caller's end is the test's.
    std::unique_ptr<ProgramRun> Start(const std::vector<std::string>& extraEnv) {
        const Recipe& r = GetParam();
        if (r.Line == Handed::LoopbackPort) port_ = std::make_unique<LoopbackPort>(true);
        std::string program;
        std::vector<std::string> args;
        switch (r.How) {
            case Runs::Itself:
                // The line's first word is a program of the system's (env).
                args = Words(Filled(r.Text));
                program = "/usr/bin/" + args.front();
                args.erase(args.begin());
                break;
            case Runs::Shell:
            case Runs::Bash:
                program = r.How == Runs::Shell ? "/bin/sh" : "/bin/bash";
                args = {"-c", Filled(r.Text)};
                break;
            case Runs::Arguments:
                program = "/usr/bin/env";
                for (const std::string& a : QuotedStrings(r.Text)) args.push_back(Filled(a));
                break;
            case Runs::Script:
                // Executed as it is, as execvp runs it (Magicka) or a menu
                // command runs a script (Talisman).
                program = script_;
                for (const std::string& a : r.ScriptArguments) args.push_back(Filled(a));
                break;
        }
        CallerLine line = r.Line == Handed::StdioPipes ? CallerLine::StdioPipes
                          : r.Line == Handed::StdioPty ? CallerLine::StdioPty
                          : r.Line == Handed::Socket   ? CallerLine::Socket
                                                       : CallerLine::None;
        // The BBS's PATH, with the door installed in it, and the clock.
        std::vector<std::string> env{
            "PATH=" + fs::path(LastCallersPath()).parent_path().string() + ":/usr/bin:/bin",
            clock_.Tz()};
        // What the BBS tells a door about its files: Synchronet its data
        // directory (xtrn.cpp), Maximus's telnet supervisor its directory
        // (maxtel.c).
        if (r.Bbs == Host::Synchronet || r.Bbs == Host::SynchronetSocket)
            env.push_back("SBBSDATA=" + bbs_ + "/data/");
        if (r.Bbs == Host::Maximus) env.push_back("MAXIMUS=" + bbs_);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        // The BBS runs the door in its own directory (Maximus NG in its
        // install directory).
        auto run =
            std::make_unique<ProgramRun>(program, args, env, bbs_, line, LineVariable::AsGiven);
        if (port_) {
            int caller = port_->Accept();
            EXPECT_GE(caller, 0) << "the door did not connect: " << run->Errors();
            run->TakeCaller(caller);
        }
        return run;
    }

    void WriteDropFile(const Caller& c) {
        const Recipe& r = GetParam();
        std::string handle = r.Bbs == Host::Mystic ? "1" : r.Line == Handed::Socket ? "3" : "7";
        WriteFile(dropFile_, WritesDoor32(r.Bbs) ? Door32(r.Bbs, c, r.Node, handle)
                                                 : DoorSys(r.Bbs, c, r.Node, clock_));
        if (r.Bbs == Host::Wwiv)
            WriteFile(fs::path(dropFile_).parent_path().string() + "/CHAIN.TXT",
                      ChainTxt(bbs_ + "/gfiles/"));
    }

    // Every file under the BBS's directory, with its bytes.
    std::map<std::string, std::string> BbsFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(bbs_))
            files[entry.path().string()] = entry.is_regular_file() ? ReadFile(entry.path()) : "";
        return files;
    }

    // The caller's terminal (encoding as it draws what the BBS passes on, and
    // how it wraps) up to the bulletin's prompt: it answers each of the
    // door's position requests as it comes. Returns the bytes of the screen,
    // less the telnet offers, which it checks.
    std::string ScreenBytes(ProgramRun& run, const std::string& encoding, bool late) {
        const Recipe& r = GetParam();
        const std::string request = "\x1B[6n";
        size_t answered = 0;
        for (int i = 0; i < 250 && run.Received().find("PRESS ENTER") == std::string::npos; ++i) {
            run.ReadUntil(request, 20);
            std::string got = run.Received();
            if (r.Telnet && got.rfind(Offer, 0) == 0) got = got.substr(Offer.size());
            size_t asked = 0;
            for (size_t at = got.find(request); at != std::string::npos;
                 at = got.find(request, at + 1))
                ++asked;
            if (asked == answered) continue;
            std::string answers = TerminalAnswers(got, encoding, late);
            if (answers.empty()) {
                // No emulator: the first question answered by counting.
                if (answered == 0)
                    run.Send(PositionReport(got.substr(0, got.find(request)), encoding == "utf-8"));
                answered = asked;
                continue;
            }
            size_t from = 0;
            for (size_t k = 0; k < answered; ++k) from = answers.find('R', from) + 1;
            EXPECT_NE(answers.size(), from);
            run.Send(answers.substr(from));
            answered = asked;
        }
        EXPECT_TRUE(run.ReadUntil("PRESS ENTER", 5000)) << run.Errors();
        EXPECT_GT(answered, 0u) << "the door asked the terminal nothing";
        std::string got = run.Received();
        got = got.substr(0, got.find("PRESS ENTER") + 11);
        if (r.Telnet) {
            EXPECT_EQ(got.rfind(Offer, 0), 0u) << "no telnet offers on a telnet line";
            got = got.substr(std::min(got.size(), Offer.size()));
        }
        EXPECT_EQ(got.find('\xFF'), std::string::npos) << "a telnet command where none belongs";
        return got;
    }

    // The screen as the caller's terminal draws it: the picture, and the
    // table's rows as given (the rest empty).
    void ExpectScreen(const std::string& bytes, const std::string& encoding, bool late,
                      const std::vector<TableCells>& callers) {
        if (encoding == "utf-8") {
            EXPECT_TRUE(IsUtf8(bytes));
            EXPECT_NE(bytes.find("\u2502"), std::string::npos);
        } else {
            EXPECT_NE(bytes.find('\xB3'), std::string::npos);
        }
        std::vector<std::string> rows = RenderAnsi(bytes, encoding, late);
        if (rows.empty()) return;  // no python3-pyte: the bytes above only
        std::vector<std::string> picture = BulletinPicture();
        ASSERT_EQ(picture.size(), 21u);
        ASSERT_GE(rows.size(), 22u);
        for (int r : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 21})
            EXPECT_EQ(rows[size_t(r - 1)], picture[size_t(r - 1)]) << "row " << r;
        const TableCells empty{"NO USER AT THIS TIME", "UNKNOWN LOCATION", "00-00", "00-00", "0"};
        for (size_t i = 0; i < 8; ++i) {
            std::string want = TableRow(picture[12 + i], i < callers.size() ? callers[i] : empty);
            EXPECT_EQ(rows[12 + i], want) << "row " << 13 + i;
        }
        EXPECT_EQ(rows[21].substr(33, 11), "PRESS ENTER");
    }

    // The caller's name as the door must take it: Talisman writes UNKNOWN
    // for it, beside the alias.
    std::string NameOf(const Caller& c) const {
        return GetParam().Bbs == Host::Talisman ? c.Alias : c.Name;
    }

    // The history's record of a caller, field by field; the log-on time the
    // host's line 44 where it is this call's, else the door's start; the
    // log-off time the door's end.
    void ExpectRecord(const std::string& record, const Caller& c, const std::string& started,
                      const std::string& ended, const std::string& written) {
        const Recipe& r = GetParam();
        bool door32 = WritesDoor32(r.Bbs);
        EXPECT_EQ(uint8_t(record[HrLine]), r.Node);
        EXPECT_EQ(TextAt(record, HrName), NameOf(c));
        EXPECT_EQ(TextAt(record, HrHandle), c.Alias);
        EXPECT_EQ(TextAt(record, HrLocation), door32 ? "" : c.Location);
        EXPECT_EQ(NumberAt(record, HrBaud, 2), uint32_t(c.Baud));
        EXPECT_EQ(NumberAt(record, HrTimesCalled, 4), door32 ? 0u : uint32_t(c.TimesOn));
        std::string logOn = TextAt(record, HrLogOn), logOff = TextAt(record, HrLogOff);
        // Synchronet and WWIV write the time of this call; ENiGMA's
        // afternoon on a 12-hour clock and the 00:00 of Magicka and
        // Talisman are not.
        if (r.Bbs == Host::Synchronet || r.Bbs == Host::Wwiv)
            EXPECT_EQ(logOn, written);
        else
            EXPECT_TRUE(Within(logOn, started, ended)) << logOn;
        EXPECT_TRUE(Within(logOff, started, ended)) << logOff;
        EXPECT_EQ(record[HrSize - 1], '\0');
    }

    // Line 44 of the DOOR.SYS last written ("" for DOOR32.SYS).
    std::string WrittenCallTime() const {
        std::string text = ReadFile(dropFile_);
        for (int i = 0; i < 43; ++i) text = text.substr(std::min(text.size(), text.find('\n') + 1));
        return text.substr(0, text.find_first_of("\r\n"));
    }

    std::string History() const { return ReadFile(door_ + "/LASTCALL.BBS"); }

    TempDir Dir;
    WallClock clock_;
    std::string bbs_, door_, dropFile_, readme_, script_;
    // KivaHistory's value in place of the README's ("": the README's).
    std::string history_;
    std::unique_ptr<LoopbackPort> port_;
};

TEST_P(RecipeRun, TwoCallersInTurnAsTheBbsRunsTheDoor) {
    const Recipe& r = GetParam();
    if (r.How != Runs::Script) {
        EXPECT_NE(readme_.find(r.Text), std::string::npos) << "the README gives " << r.Text;
    }
    if (r.MostCharacters > 0) {
        EXPECT_LE(r.Text.size(), r.MostCharacters) << "the BBS takes no longer command line";
    }
    // The first caller's terminal is UTF-8 and wraps late; behind a BBS
    // that converts, it draws the door's code page 437 as the BBS passes it
    // on. The second's is code page 437 and wraps as a PC does.
    const std::string firstEncoding = r.Converts ? "cp437" : "utf-8";
    // Two who called before, on other lines, in the BBS's record.
    time_t now = time(nullptr);
    std::vector<HostCall> calls{
        {"Cy Earlier", "Old Town", now - 95 * 60, now - 80 * 60, r.Node + 20, false},
        {"Di Before", "Riverside", now - 70 * 60, now - 41 * 60, r.Node + 21, true}};

    // The first caller: logged on (where the BBS records a log-on), the BBS's
    // callers in the table; Enter hands them back.
    WriteDropFile(First);
    std::string firstDropFile = ReadFile(dropFile_);
    calls.push_back({First.Name, First.Location, time(nullptr) - MinutesOnline * 60, 0, r.Node,
                     false});
    WriteHostRecord(r.Bbs, bbs_, calls, clock_);
    std::map<std::string, std::string> bbsFiles = BbsFiles();
    auto run = Start({});
    std::string screen = ScreenBytes(*run, firstEncoding, true);
    ExpectScreen(screen, firstEncoding, true, HostRows(r.Bbs, calls, clock_));
    run->Send("\r");
    EXPECT_TRUE(run->ReadUntil("Returning to BBS", 5000)) << run->Errors();
    EXPECT_EQ(run->Wait(10000), 0) << run->Errors();
    EXPECT_EQ(run->Received().find("WARNING -- Time remaining"), std::string::npos);
    EXPECT_EQ(run->Received().find("s3cretpw"), std::string::npos);
    EXPECT_EQ(ReadFile(dropFile_), firstDropFile) << "the drop file is the BBS's";
    EXPECT_EQ(run->Errors().find("KivaHistory="), std::string::npos) << run->Errors();
    EXPECT_TRUE(BbsFiles() == bbsFiles) << "the door changed a file of the BBS";
    EXPECT_FALSE(fs::exists(door_ + "/LASTCALL.BBS")) << "the BBS keeps the history";
    run.reset();
    port_.reset();

    // The BBS records the first caller's log-off and the second's log-on.
    calls.back().Off = time(nullptr);
    WriteDropFile(Second);
    calls.push_back({Second.Name, Second.Location, time(nullptr), 0, r.Node, Second.TimesOn == 1});
    WriteHostRecord(r.Bbs, bbs_, calls, clock_);
    bbsFiles = BbsFiles();

    // The second caller, with three minutes: the first in the table as the
    // BBS recorded them, then warned as each minute is charged, and handed
    // back when the last is gone.
    const char* asan = std::getenv("ASAN_OPTIONS");
    run = Start({"LD_PRELOAD=" + std::string(KIVA_FAST_CLOCK),
                 "FAST_CLOCK_SCALE=" + std::to_string(ClockScale),
                 "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"});
    screen = ScreenBytes(*run, "cp437", false);
    std::vector<TableCells> rows = HostRows(r.Bbs, calls, clock_);
    ExpectScreen(screen, "cp437", false, rows);
    bool firstShown = false;
    for (const TableCells& row : rows) firstShown = firstShown || row.Name == First.Name;
    EXPECT_TRUE(firstShown) << "the second caller sees the first";
    const std::string warnings[] = {"WARNING -- Time remaining: 2 minutes!",
                                    "WARNING -- Time remaining: 1 minutes!",
                                    "Sorry, daily time limit exceeded -- call back tomorrow."};
    for (const std::string& warning : warnings)
        EXPECT_TRUE(run->ReadUntil(warning, 15000)) << warning << "\n" << run->Errors();
    EXPECT_EQ(run->Wait(10000), 0) << run->Errors();
    const std::string& got = run->Received();
    size_t at = 0;
    for (const std::string& warning : warnings) {
        size_t next = got.find(warning, at);
        EXPECT_NE(next, std::string::npos) << warning << " out of order";
        at = next == std::string::npos ? at : next;
    }
    EXPECT_EQ(got.find("Returning to BBS"), std::string::npos) << "the caller pressed no key";
    EXPECT_TRUE(BbsFiles() == bbsFiles) << "the door changed a file of the BBS";
    EXPECT_FALSE(fs::exists(door_ + "/LASTCALL.BBS")) << "the BBS keeps the history";
}

// The recipe with KivaHistory=on in place of the BBS's kind, for a sysop who
// wants the door's own history: the caller's record, field by field, as the
// door takes it from what this BBS's drop file really holds.
TEST_P(RecipeRun, WithTheDoorsOwnHistoryTheDropFileMakesTheRecord) {
    const Recipe& r = GetParam();
    history_ = "on";
    if (!r.Script.empty()) script_ = InstalledScript();
    const std::string encoding = r.Converts ? "cp437" : "utf-8";
    WriteDropFile(First);
    std::string written = WrittenCallTime();
    std::string started = clock_.Time();
    auto run = Start({});
    std::string screen = ScreenBytes(*run, encoding, true);
    ExpectScreen(screen, encoding, true, {});
    run->Send("\r");
    EXPECT_TRUE(run->ReadUntil("Returning to BBS", 5000)) << run->Errors();
    EXPECT_EQ(run->Wait(10000), 0) << run->Errors();
    std::string ended = clock_.Time();
    std::string history = History();
    ASSERT_EQ(history.size(), HrSize) << run->Errors();
    ExpectRecord(history, First, started, ended, written);
}

INSTANTIATE_TEST_SUITE_P(Bbs, RecipeRun, ::testing::ValuesIn(Recipes),
                         [](const ::testing::TestParamInfo<Recipe>& recipe) {
                             return std::string(recipe.param.Name);
                         });

}  // namespace
}  // namespace door::test
