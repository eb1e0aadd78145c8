// The README's door set-up for each BBS by name, run as that BBS runs its
// doors: the drop file where and in the case the BBS writes it, the caller
// handed over on pipes, a pseudo-terminal, a socket or a loopback port, raw
// or telnet, the command line with the BBS's own placeholders filled in (a
// launch script run through /bin/sh). Two callers in turn: the first leaves
// with Enter; the second sees the first in the table and is charged their
// minutes until their time runs out (the door's clock sped up). The drop
// files are written line by line and the history read back by its offsets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/program_run.h"
#include "support/ansi_render.h"
#include "support/door_test.h"

namespace door::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// LASTCALL.BBS offsets.
constexpr size_t HrLine = 0, HrName = 1, HrHandle = 37, HrLocation = 73, HrBaud = 99,
                 HrTimesCalled = 101, HrLogOn = 105, HrLogOff = 111, HrSize = 118;

// The door's directory in the README; the test's own stands in for it.
const std::string ReadmeDoorDir = "/srv/bbs/doors/lastcallers";
// The door's telnet offers at open.
const std::string Offer = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00"s;
// The door's minutes pass this many times as fast in the second visit.
constexpr int ClockScale = 60;

// How the BBS turns its door set-up into a program run.
enum class Runs {
    Words,      // a command line it splits at blanks and runs itself
    Shell,      // a command line it gives to /bin/sh -c, in the node's directory
    Arguments,  // /usr/bin/env with a list of arguments (cmd and args)
    Script,     // a launch script, run through /bin/sh with the BBS's own arguments
};

// How the caller reaches the door.
enum class Handed {
    StdioPipes,    // standard input and output, a read pipe and a write pipe
    StdioPty,      // standard input and output, one pseudo-terminal
    Socket,        // the caller's connection, inherited as descriptor 3
    LoopbackPort,  // the door connects to a port the BBS listens on
};

enum class Drop { DoorSys, DoorSysShort, Door32 };
enum class Charset { Cp437, Auto };

// What the BBS fills a placeholder with.
enum class Fill { DropFilePath, DropFileDir, Port, Node, Socket, BbsDir, DoorDir };

struct Recipe {
    const char* Name;
    Runs How;
    // The command line, the argument list or the shipped script's name,
    // exactly as the README gives it.
    std::string Text;
    // The BBS's placeholders in the text, in a script's arguments and in
    // the lines of a script the sysop sets.
    std::vector<std::pair<std::string, Fill>> Placeholders;
    std::vector<std::string> ScriptArguments;
    std::vector<std::string> ScriptSettings;
    // Where the BBS writes the drop file, under its own directory.
    std::string DropFile;
    Drop Kind;
    // Line 2 of a DOOR32.SYS: the handle as the BBS writes it.
    std::string Door32Handle;
    Handed Line;
    bool Telnet;
    Charset Set;
    int Node;
};

void PrintTo(const Recipe& recipe, std::ostream* out) {
    *out << recipe.Name;
}

const Recipe Recipes[] = {
    {"Synchronet",
     Runs::Words,
     "env -C /srv/bbs/doors/lastcallers KivaLocal=none KivaCharset=auto lastcallers -D %f",
     {{"%f", Fill::DropFilePath}},
     {},
     {},
     "node2/DOOR.SYS",
     Drop::DoorSys,
     "",
     Handed::StdioPty,
     false,
     Charset::Auto,
     2},
    {"SynchronetSocket",
     Runs::Words,
     "env -C /srv/bbs/doors/lastcallers KivaLocal=none KivaCharset=auto lastcallers -D %f",
     {{"%f", Fill::DropFilePath}},
     {},
     {},
     "node3/door32.sys",
     Drop::Door32,
     "3",
     Handed::Socket,
     true,
     Charset::Auto,
     3},
    {"Mystic",
     Runs::Words,
     "env -C /srv/bbs/doors/lastcallers KivaLocal=none KivaCharset=auto lastcallers -D "
     "%Pdoor32.sys",
     {{"%P", Fill::DropFileDir}},
     {},
     {},
     "temp4/door32.sys",
     Drop::Door32,
     "1",
     Handed::StdioPipes,
     false,
     Charset::Auto,
     4},
    {"Enigma",
     Runs::Arguments,
     R"(args: [ "-C", "/srv/bbs/doors/lastcallers", "KivaLocal=none", "KivaLine=tcp:127.0.0.1:{srvPort}", "lastcallers", "-D", "{dropFilePath}" ])",
     {{"{srvPort}", Fill::Port}, {"{dropFilePath}", Fill::DropFilePath}},
     {},
     {},
     "drop/node5/DOOR.SYS",
     Drop::DoorSys,
     "",
     Handed::LoopbackPort,
     false,
     Charset::Cp437,
     5},
    {"EnigmaStdio",
     Runs::Arguments,
     R"(args: [ "-C", "/srv/bbs/doors/lastcallers", "KivaLocal=none", "lastcallers", "-D", "{dropFilePath}" ])",
     {{"{dropFilePath}", Fill::DropFilePath}},
     {},
     {},
     "drop/node6/DOOR.SYS",
     Drop::DoorSys,
     "",
     Handed::StdioPty,
     false,
     Charset::Cp437,
     6},
    {"Talisman",
     Runs::Script,
     "lastcallers-talisman",
     {{"$1", Fill::Node}, {"{bbs}", Fill::BbsDir}, {"{door}", Fill::DoorDir}},
     {"$1"},
     {"talisman_dir={bbs}", "door_dir={door}"},
     "temp/7/door.sys",
     Drop::DoorSys,
     "",
     Handed::StdioPipes,
     false,
     Charset::Auto,
     7},
    {"Wwiv",
     Runs::Words,
     "env -C /srv/bbs/doors/lastcallers KivaLocal=none KivaCharset=auto lastcallers -D %R",
     {{"%R", Fill::DropFilePath}},
     {},
     {},
     "e/8/temp/DOOR.SYS",
     Drop::DoorSys,
     "",
     Handed::StdioPty,
     false,
     Charset::Auto,
     8},
    {"Magicka",
     Runs::Script,
     "lastcallers-magicka",
     {{"{node}", Fill::Node},
      {"{socket}", Fill::Socket},
      {"{bbs}", Fill::BbsDir},
      {"{door}", Fill::DoorDir}},
     {"{node}", "{socket}"},
     {"magicka_dir={bbs}", "door_dir={door}"},
     "node9/door.sys",
     Drop::DoorSysShort,
     "",
     Handed::StdioPipes,
     false,
     Charset::Cp437,
     9},
    {"MagickaSocket",
     Runs::Script,
     "lastcallers-magicka",
     {{"{node}", Fill::Node},
      {"{socket}", Fill::Socket},
      {"{bbs}", Fill::BbsDir},
      {"{door}", Fill::DoorDir}},
     {"{node}", "{socket}"},
     {"magicka_dir={bbs}", "door_dir={door}", "line=socket"},
     "node10/door.sys",
     Drop::DoorSysShort,
     "",
     Handed::Socket,
     true,
     Charset::Auto,
     10},
    {"MaximusDoor32",
     Runs::Shell,
     R"(exec env -C /srv/bbs/doors/lastcallers KivaLocal=none KivaCharset=auto lastcallers -D "$PWD/door32.sys")",
     {},
     {},
     {},
     "node11/door32.sys",
     Drop::Door32,
     "3",
     Handed::Socket,
     true,
     Charset::Auto,
     11},
    {"MaximusRun",
     Runs::Shell,
     R"(exec env -C /srv/bbs/doors/lastcallers KivaLocal=none KivaLine=stdio KivaCharset=auto lastcallers -D "$PWD/door32.sys")",
     {},
     {},
     {},
     "node12/door32.sys",
     Drop::Door32,
     "7",  // a descriptor of Maximus' own, none of the door's
     Handed::StdioPty,
     false,
     Charset::Auto,
     12},
};

// One caller's visit, as their drop file gives it.
struct Caller {
    std::string Name, Alias, Location;
    int Baud, TimesOn, Minutes;
    std::string CallTime;  // DOOR.SYS line 44
};

const Caller First{"Ann Example", "Annie", "Lakeside", 38400, 7, 30, "07:45"};
const Caller Second{"Bo Second", "Bo", "Hill Town", 19200, 1, 3, "08:10"};

// A DOOR.SYS as the BBS writes it: the 52-line form, or its 31-line short
// form; dates as MM/DD/YY, a password on line 14.
std::string DoorSys(const Caller& c, int node, bool shortForm) {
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
    lines[43] = c.CallTime;                      // 44 time of this call
    lines[44] = "21:00";                         // 45 time of last call
    lines[49] = "";                              // 50 comment
    lines.resize(shortForm ? 31 : 52);
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A DOOR32.SYS of a telnet caller (comm type 2) with the handle given.
std::string Door32(const Caller& c, int node, const std::string& handle) {
    return "2\r\n" + handle + "\r\n" + std::to_string(c.Baud) + "\r\nSome BBS 1.0\r\n12\r\n" +
           c.Name + "\r\n" + c.Alias + "\r\n50\r\n" + std::to_string(c.Minutes) + "\r\n1\r\n" +
           std::to_string(node) + "\r\n";
}

std::string TextAt(const std::string& record, size_t offset) {
    return record.substr(offset + 1, uint8_t(record[offset]));
}

uint32_t NumberAt(const std::string& record, size_t offset, size_t bytes) {
    uint32_t n = 0;
    for (size_t i = bytes; i-- > 0;) n = n << 8 | uint8_t(record[offset + i]);
    return n;
}

// The wall clock as HH:MM, as the door writes the times of a call.
std::string ClockNow() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char text[8];
    strftime(text, sizeof text, "%H:%M", &local);
    return text;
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

// A row of the table as the caller sees it.
struct TableCells {
    std::string Name, Location, LogOn, LogOff;
    int Baud;
};

// The picture's row with the cells at the columns the bulletin gives them.
std::string TableRow(const std::string& pictureRow, const TableCells& cells) {
    return Overlay(pictureRow, {{1, cells.Name},
                                {31, cells.Location},
                                {59, cells.LogOn},
                                {67, cells.LogOff},
                                {75, std::to_string(cells.Baud)}});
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
    }

    static std::string Source(const std::string& path) {
        return std::string(KIVA_TEST_SOURCE_DIR) + "/../" + path;
    }

    std::string Filled(std::string text) const {
        for (const auto& [placeholder, fill] : GetParam().Placeholders)
            ReplaceAll(text, placeholder, Value(fill));
        ReplaceAll(text, ReadmeDoorDir, door_);
        return text;
    }

    std::string Value(Fill fill) const {
        switch (fill) {
            case Fill::DropFilePath:
                return dropFile_;
            case Fill::DropFileDir:
                return fs::path(dropFile_).parent_path().string() + "/";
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
        }
        return "";
    }

    // The shipped script, copied beside the BBS with the lines the sysop
    // sets set.
    std::string InstalledScript() {
        const Recipe& r = GetParam();
        std::string script = ReadFile(Source("packaging/examples/" + r.Text));
        EXPECT_NE(readme_.find(script), std::string::npos) << "the README shows " << r.Text;
        for (const std::string& setting : r.ScriptSettings) {
            std::string name = setting.substr(0, setting.find('=') + 1);
            size_t at = script.find("\n" + name);
            EXPECT_NE(at, std::string::npos) << name;
            if (at == std::string::npos) continue;
            size_t end = script.find('\n', at + 1);
            script.replace(at + 1, end - at - 1, Filled(setting));
        }
        std::string path = bbs_ + "/" + r.Text;
        WriteFile(path, script);
        return path;
    }

    // Starts the door as the BBS does, for the caller whose drop file is
    // written; the caller's end is the test's.
    std::unique_ptr<ProgramRun> Start(const std::vector<std::string>& extraEnv) {
        const Recipe& r = GetParam();
        if (r.Line == Handed::LoopbackPort) port_ = std::make_unique<LoopbackPort>(true);
        std::string program;
        std::vector<std::string> args;
        std::string dir = bbs_;
        switch (r.How) {
            case Runs::Words:
                // The line's first word is a program of the system's (env).
                args = Words(Filled(r.Text));
                program = "/usr/bin/" + args.front();
                args.erase(args.begin());
                break;
            case Runs::Shell:
                program = "/bin/sh";
                args = {"-c", Filled(r.Text)};
                dir = fs::path(dropFile_).parent_path().string();
                break;
            case Runs::Arguments:
                program = "/usr/bin/env";
                for (const std::string& a : QuotedStrings(r.Text)) args.push_back(Filled(a));
                break;
            case Runs::Script:
                program = "/bin/sh";
                args = {InstalledScript()};
                for (const std::string& a : r.ScriptArguments) args.push_back(Filled(a));
                break;
        }
        CallerLine line = r.Line == Handed::StdioPipes ? CallerLine::StdioPipes
                          : r.Line == Handed::StdioPty ? CallerLine::StdioPty
                          : r.Line == Handed::Socket   ? CallerLine::Socket
                                                       : CallerLine::None;
        // The BBS's PATH, with the door installed in it.
        std::vector<std::string> env{"PATH=" + fs::path(LastCallersPath()).parent_path().string() +
                                     ":/usr/bin:/bin"};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        auto run =
            std::make_unique<ProgramRun>(program, args, env, dir, line, LineVariable::AsGiven);
        if (port_) {
            int caller = port_->Accept();
            EXPECT_GE(caller, 0) << "the door did not connect: " << run->Errors();
            run->TakeCaller(caller);
        }
        return run;
    }

    void WriteDropFile(const Caller& c) {
        const Recipe& r = GetParam();
        WriteFile(dropFile_, r.Kind == Drop::Door32
                                 ? Door32(c, r.Node, r.Door32Handle)
                                 : DoorSys(c, r.Node, r.Kind == Drop::DoorSysShort));
    }

    // The caller's terminal up to the bulletin's prompt: answers the door's
    // question about UTF-8 as a UTF-8 terminal or a code page 437 one, and
    // returns the bytes of the screen, less the telnet offers, which it
    // checks.
    std::string ScreenBytes(ProgramRun& run, bool utf8Terminal) {
        const Recipe& r = GetParam();
        const std::string request = "\x1B[6n";
        if (r.Set == Charset::Auto) {
            EXPECT_TRUE(run.ReadUntil(request, 5000)) << run.Errors();
            std::string shown = run.Received().substr(0, run.Received().find(request));
            run.Send(PositionReport(shown, utf8Terminal));
        }
        EXPECT_TRUE(run.ReadUntil("PRESS ENTER", 5000)) << run.Errors();
        std::string got = run.Received();
        got = got.substr(0, got.find("PRESS ENTER") + 11);
        if (r.Set == Charset::Cp437) {
            EXPECT_EQ(got.find(request), std::string::npos)
                << "the door asked the terminal, though the BBS converts for it";
        }
        if (r.Telnet) {
            EXPECT_EQ(got.rfind(Offer, 0), 0u) << "no telnet offers on a telnet line";
            got = got.substr(std::min(got.size(), Offer.size()));
        }
        EXPECT_EQ(got.find('\xFF'), std::string::npos) << "a telnet command where none belongs";
        return got;
    }

    // The screen as the caller's terminal draws it: the picture, and the
    // table's rows as given (the rest empty).
    void ExpectScreen(const std::string& bytes, bool utf8, const std::vector<TableCells>& callers) {
        if (utf8) {
            EXPECT_TRUE(IsUtf8(bytes));
            EXPECT_NE(bytes.find("\u2502"), std::string::npos);
        } else {
            EXPECT_NE(bytes.find('\xB3'), std::string::npos);
        }
        std::vector<std::string> rows = RenderAnsi(bytes, utf8 ? "utf-8" : "cp437");
        if (rows.empty()) return;  // no python3-pyte: the bytes above only
        std::vector<std::string> picture = BulletinPicture();
        ASSERT_EQ(picture.size(), 21u);
        ASSERT_GE(rows.size(), 22u);
        for (int r : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 21})
            EXPECT_EQ(rows[size_t(r - 1)], picture[size_t(r - 1)]) << "row " << r;
        const TableCells empty{"NO USER AT THIS TIME", "UNKNOWN LOCATION", "00-00", "00-00", 0};
        for (size_t i = 0; i < 8; ++i) {
            std::string want = TableRow(picture[12 + i], i < callers.size() ? callers[i] : empty);
            EXPECT_EQ(rows[12 + i], want) << "row " << 13 + i;
        }
        EXPECT_EQ(rows[21].substr(33, 11), "PRESS ENTER");
    }

    // The history's record of a caller, field by field; the log-on time
    // from DOOR.SYS's line 44 where the long form has it, else the door's
    // start, the log-off time the door's end.
    void ExpectRecord(const std::string& record, const Caller& c, const std::string& started,
                      const std::string& ended) {
        const Recipe& r = GetParam();
        bool door32 = r.Kind == Drop::Door32, longForm = r.Kind == Drop::DoorSys;
        EXPECT_EQ(uint8_t(record[HrLine]), r.Node);
        EXPECT_EQ(TextAt(record, HrName), c.Name);
        EXPECT_EQ(TextAt(record, HrHandle), door32 || longForm ? c.Alias : "");
        EXPECT_EQ(TextAt(record, HrLocation), door32 ? "" : c.Location);
        EXPECT_EQ(NumberAt(record, HrBaud, 2), uint32_t(c.Baud));
        EXPECT_EQ(NumberAt(record, HrTimesCalled, 4), door32 ? 0u : uint32_t(c.TimesOn));
        std::string logOn = TextAt(record, HrLogOn), logOff = TextAt(record, HrLogOff);
        if (longForm)
            EXPECT_EQ(logOn, c.CallTime);
        else
            EXPECT_TRUE(Within(logOn, started, ended)) << logOn;
        EXPECT_TRUE(Within(logOff, started, ended)) << logOff;
        EXPECT_EQ(record[HrSize - 1], '\0');
    }

    std::string History() const { return ReadFile(door_ + "/LASTCALL.BBS"); }

    TempDir Dir;
    std::string bbs_, door_, dropFile_, readme_;
    std::unique_ptr<LoopbackPort> port_;
};

TEST_P(RecipeRun, TwoCallersInTurnAsTheBbsRunsTheDoor) {
    const Recipe& r = GetParam();
    if (r.How != Runs::Script) {
        EXPECT_NE(readme_.find(r.Text), std::string::npos) << "the README gives " << r.Text;
    }
    bool door32 = r.Kind == Drop::Door32;

    // The first caller: a UTF-8 terminal where the door asks; an empty
    // table; Enter hands them back, with one record in the history.
    WriteDropFile(First);
    std::string firstDropFile = ReadFile(dropFile_);
    std::string started = ClockNow();
    auto run = Start({});
    std::string screen = ScreenBytes(*run, true);
    ExpectScreen(screen, r.Set == Charset::Auto, {});
    run->Send("\r");
    EXPECT_TRUE(run->ReadUntil("Returning to BBS", 5000)) << run->Errors();
    EXPECT_EQ(run->Wait(10000), 0) << run->Errors();
    std::string ended = ClockNow();
    EXPECT_EQ(run->Received().find("WARNING -- Time remaining"), std::string::npos);
    EXPECT_EQ(run->Received().find("s3cretpw"), std::string::npos);
    EXPECT_EQ(ReadFile(dropFile_), firstDropFile) << "the drop file is the BBS's";
    std::string history = History();
    ASSERT_EQ(history.size(), HrSize) << run->Errors();
    ExpectRecord(history, First, started, ended);
    std::string firstOn = TextAt(history, HrLogOn), firstOff = TextAt(history, HrLogOff);
    run.reset();
    port_.reset();

    // The second caller, with three minutes and a code page 437 terminal:
    // the first in the table, then warned as each minute is charged, and
    // handed back when the last is gone.
    WriteDropFile(Second);
    const char* asan = std::getenv("ASAN_OPTIONS");
    started = ClockNow();
    run = Start({"LD_PRELOAD=" + std::string(KIVA_FAST_CLOCK),
                 "FAST_CLOCK_SCALE=" + std::to_string(ClockScale),
                 "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"});
    screen = ScreenBytes(*run, false);
    ExpectScreen(screen, false,
                 {{First.Name, door32 ? "UNKNOWN LOCATION" : First.Location, firstOn, firstOff,
                   First.Baud}});
    const std::string warnings[] = {"WARNING -- Time remaining: 2 minutes!",
                                    "WARNING -- Time remaining: 1 minutes!",
                                    "Sorry, daily time limit exceeded -- call back tomorrow."};
    for (const std::string& warning : warnings)
        EXPECT_TRUE(run->ReadUntil(warning, 15000)) << warning << "\n" << run->Errors();
    EXPECT_EQ(run->Wait(10000), 0) << run->Errors();
    ended = ClockNow();
    const std::string& got = run->Received();
    size_t at = 0;
    for (const std::string& warning : warnings) {
        size_t next = got.find(warning, at);
        EXPECT_NE(next, std::string::npos) << warning << " out of order";
        at = next == std::string::npos ? at : next;
    }
    EXPECT_EQ(got.find("Returning to BBS"), std::string::npos) << "the caller pressed no key";
    history = History();
    ASSERT_EQ(history.size(), 2 * HrSize) << run->Errors();
    EXPECT_EQ(TextAt(history, HrName), First.Name);
    ExpectRecord(history.substr(HrSize), Second, started, ended);
}

INSTANTIATE_TEST_SUITE_P(Bbs, RecipeRun, ::testing::ValuesIn(Recipes),
                         [](const ::testing::TestParamInfo<Recipe>& recipe) {
                             return std::string(recipe.param.Name);
                         });

}  // namespace
}  // namespace door::test
