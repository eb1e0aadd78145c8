// DOOR.SYS: the long form's 52 lines and the short form's 31 taken as a
// DORINFO caller is taken, a remote caller on standard I/O, every bad field
// ended with a message naming its line and exit code 0, and the password
// kept nowhere. The files are built line by line from the GAP layout.
#include "door/bbsfiles/door_sys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "door/bbsfiles/bbs_files_state.h"
#include "door/bbsfiles/drop_files.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/line/line_transport.h"
#include "door/session/drop_file_choice.h"
#include "door/session/start_up.h"
#include "door/session/start_up_state.h"
#include "session/session_files.h"

namespace door::test {
namespace {

const std::string Password = "Qx7#unseen";

// The 52 lines of the GAP layout, one a value as a BBS writes it.
std::vector<std::string> LongForm() {
    return {
        "COM1:",             // 1 port
        "38400",             // 2 baud rate
        "8",                 // 3 parity/data bits
        "3",                 // 4 node
        "38400",             // 5 DTE rate
        "Y",                 // 6 screen display
        "N",                 // 7 printer
        "Y",                 // 8 page bell
        "Y",                 // 9 caller alarm
        "JOHN SMITH",        // 10 full name
        "Harbour City, ST",  // 11 calling from
        "555 123-4567",      // 12 home phone
        "555 765-4321",      // 13 work/data phone
        Password,            // 14 password
        "100",               // 15 security level
        "17",                // 16 times on
        "12/20/26",          // 17 last call date
        "2700",              // 18 seconds left
        "45",                // 19 minutes left
        "GR",                // 20 graphics
        "24",                // 21 page length
        "N",                 // 22 expert
        "1,2,3",             // 23 conferences
        "1",                 // 24 conference exited from
        "12/31/99",          // 25 expiration date
        "5",                 // 26 user record number
        "Z",                 // 27 default protocol
        "4",                 // 28 uploads
        "9",                 // 29 downloads
        "0",                 // 30 daily K downloaded
        "9999",              // 31 daily K limit
        "01/01/70",          // 32 birth date
        "C:\\BBS\\",         // 33 main path
        "C:\\BBS\\GEN\\",    // 34 general path
        "Ansel Grimaud",     // 35 sysop's name
        "Johnny",            // 36 alias
        "00:00",             // 37 event time
        "Y",                 // 38 error-correcting
        "N",                 // 39 ANSI in NG mode
        "Y",                 // 40 record locking
        "7",                 // 41 default colour
        "0",                 // 42 time credits
        "12/20/26",          // 43 last new-files scan date
        "14:32",             // 44 time of this call
        "13:05",             // 45 time of last call
        "32767",             // 46 max daily files
        "0",                 // 47 files downloaded today
        "100",               // 48 total K up
        "200",               // 49 total K down
        "No comment",        // 50 comment
        "3",                 // 51 doors opened
        "12",                // 52 messages posted
    };
}

std::vector<std::string> ShortForm() {
    std::vector<std::string> lines = LongForm();
    lines.resize(31);
    return lines;
}

// A copy of lines with line n (from 1) replaced.
std::vector<std::string> With(std::vector<std::string> lines, size_t n, std::string value) {
    lines.at(n - 1) = std::move(value);
    return lines;
}

std::string Join(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

struct DoorSysCase {
    const char* Name;
    std::vector<std::string> Lines;
    std::string LineEnd = "\r\n";
    // "" for a good file, else a part of the message on the screen.
    std::string Problem = "";
    // Expected of a good file.
    bool Ansi = true;
    uint16_t Baud = 38400;
    uint8_t Port = 1;
    uint8_t Node = 3;
    std::string UserName = "JOHN SMITH";
    std::string Alias = "Johnny";
    uint16_t TimeLimit = 45;
    uint16_t PageLength = 24;
    std::string Line = "stdio";
    std::string TimeOn = "14:32";  // else the time start-up read the file at
    std::string SysopName = "Ansel Grimaud";
    std::string Location = "Harbour City, ST";
    // Bytes before the first line.
    std::string Prefix = "";
    // When the door starts (the test's clock, HH:MM).
    std::string Started = "17:30";
};

class DoorSysTest : public SessionTest {
  protected:
    // Reads text as DOORSYS names it (the name in another case, as a BBS on
    // a case-sensitive system may write it), as start-up does; a refused
    // file ends the door (Early).
    int Read(const std::string& text, BodyEnd end = BodyEnd::Reached) {
        Dir.Write("door.sys", text);
        setenv("DOORSYS", "DOOR.SYS", 1);
        return RunDoor(
            [] {
                DetectHost();
                ReadDropFiles();
            },
            end);
    }

    // True when the password's bytes lie anywhere in the session record or
    // in the state of the floors that read the drop files.
    template <typename State>
    static bool PasswordIn(const State& state) {
        const char* bytes = reinterpret_cast<const char*>(&state);
        const char* end = bytes + sizeof state;
        return std::search(bytes, end, Password.begin(), Password.end()) != end;
    }
    static bool PasswordInSession() {
        return PasswordIn(Session) || PasswordIn(BbsFiles) || PasswordIn(StartUp);
    }

    // Reads the case's file as the door starts at its time, and checks what
    // the door took of it, or its message.
    void Expect(const DoorSysCase& c) {
        SCOPED_TRACE(c.Name);
        ResetSession();
        Now.Hour = uint8_t(std::stoi(c.Started.substr(0, 2)));
        Now.Minute = uint8_t(std::stoi(c.Started.substr(3, 2)));
        EXPECT_EQ(Read(c.Prefix + Join(c.Lines, c.LineEnd),
                       c.Problem.empty() ? BodyEnd::Reached : BodyEnd::Early),
                  0);
        EXPECT_TRUE(Session.NoRaHost);
        EXPECT_FALSE(Session.ExitInfoRead);
        EXPECT_FALSE(PasswordInSession());
        EXPECT_EQ(CountOnScreen(Password), 0);
        if (!c.Problem.empty()) {
            EXPECT_EQ(CountOnScreen("\xFE Error in DOOR.SYS: "), 1) << Screen();
            EXPECT_EQ(CountOnScreen(c.Problem), 1) << Screen();
            EXPECT_FALSE(Session.CallerTaken);
            EXPECT_TRUE(Session.ExitInfo.UserName.Empty());
            EXPECT_TRUE(Session.DropFileLine.Empty());
            return;
        }
        EXPECT_EQ(CountOnScreen("Error"), 0) << Screen();
        EXPECT_TRUE(Session.CallerTaken);
        const ExitInfoImage& x = Session.ExitInfo;
        EXPECT_EQ(Session.DropFileLine.Str(), c.Line);
        EXPECT_EQ(Session.AnsiMode, c.Ansi);
        EXPECT_FALSE(Session.AvatarMode);
        EXPECT_EQ((x.Attribute & 8) != 0, c.Ansi);
        EXPECT_EQ(x.Attribute & 6, 6);
        EXPECT_EQ(x.Attribute2 & 1, 1);
        EXPECT_EQ(x.Baud, c.Baud);
        EXPECT_EQ(Session.Node, c.Node);
        EXPECT_EQ(x.UserName.Str(), c.UserName);
        EXPECT_EQ(x.Handle.Str(), c.Alias);
        EXPECT_EQ(x.Location.Str(), c.Location);
        EXPECT_EQ(x.Security, 100);
        EXPECT_EQ(x.TimesCalled, 17);
        EXPECT_EQ(x.TimeLimit, c.TimeLimit);
        EXPECT_EQ(x.ScreenLength, c.PageLength);
        EXPECT_EQ(x.Language, 1);
        EXPECT_EQ(x.DateFormat, 1);
        EXPECT_EQ(Session.CallTimeOn.Str(), c.TimeOn);
        EXPECT_EQ(Session.ConfigRa.SysopName.Str(), c.SysopName);
        EXPECT_EQ(Session.ComPort, c.Port);
    }
};

TEST_F(DoorSysTest, FilesAreTakenOrRefused) {
    std::vector<std::string> aliasOnly = With(LongForm(), 10, "");
    std::vector<std::string> noName = With(With(LongForm(), 10, " "), 36, "");
    std::vector<std::string> blanks = With(With(LongForm(), 2, " 38400 "), 19, "\t45");
    std::vector<std::string> longer = LongForm();
    longer.insert(longer.end(), {"extra", std::string(3000, 'x')});

    std::vector<std::string> thirty = ShortForm();
    thirty.resize(30);
    const std::string now = "17:30";  // the test's clock

    const DoorSysCase cases[] = {
        {.Name = "long form, CR LF", .Lines = LongForm()},
        {.Name = "long form, LF", .Lines = LongForm(), .LineEnd = "\n"},
        {.Name = "short form, CR LF",
         .Lines = ShortForm(),
         .Alias = "",
         .TimeOn = now,
         .SysopName = ""},
        {.Name = "short form, LF",
         .Lines = ShortForm(),
         .LineEnd = "\n",
         .Alias = "",
         .TimeOn = now,
         .SysopName = ""},
        {.Name = "local session",
         .Lines = With(LongForm(), 1, "COM0:"),
         .Baud = 0,
         .Port = 0,
         .Line = ""},
        {.Name = "port without its colon", .Lines = With(LongForm(), 1, "COM2"), .Port = 2},
        {.Name = "plain text", .Lines = With(LongForm(), 20, "NG"), .Ansi = false},
        {.Name = "seven-bit plain text", .Lines = With(LongForm(), 20, "7E"), .Ansi = false},
        {.Name = "graphics in lower case", .Lines = With(LongForm(), 20, "gr")},
        {.Name = "RIP draws ANSI", .Lines = With(LongForm(), 20, "RIP")},
        {.Name = "node 0 is node 1", .Lines = With(LongForm(), 4, "0"), .Node = 1},
        {.Name = "speed past 16 bits", .Lines = With(LongForm(), 2, "115200"), .Baud = 65535},
        {.Name = "remote without speed", .Lines = With(LongForm(), 2, "0"), .Baud = 0},
        {.Name = "page length not known", .Lines = With(LongForm(), 21, "0"), .PageLength = 23},
        {.Name = "minutes past 16 bits",
         .Lines = With(With(LongForm(), 18, "5999940"), 19, "99999"),
         .TimeLimit = 65535},
        {.Name = "alias stands in for the name", .Lines = aliasOnly, .UserName = "Johnny"},
        {.Name = "blanks around numbers", .Lines = blanks},
        {.Name = "lines after the 52nd", .Lines = longer},
        {.Name = "time of call with seconds", .Lines = With(LongForm(), 44, "14:32:10")},
        {.Name = "time of call not a time", .Lines = With(LongForm(), 44, "25:00"), .TimeOn = now},

        {.Name = "empty", .Lines = {}, .Problem = "0 lines, 31 needed"},
        {.Name = "short by one line", .Lines = thirty, .Problem = "30 lines, 31 needed"},
        {.Name = "port not a COM port",
         .Lines = With(LongForm(), 1, "LPT1:"),
         .Problem = "line 1 (port) must be COM0: to COM255:"},
        {.Name = "port without a number",
         .Lines = With(LongForm(), 1, "COM:"),
         .Problem = "line 1 (port) must be"},
        {.Name = "port past 255",
         .Lines = With(LongForm(), 1, "COM256:"),
         .Problem = "line 1 (port) must be"},
        {.Name = "speed in words",
         .Lines = With(LongForm(), 2, "fast"),
         .Problem = "line 2 (baud rate) is not a number"},
        {.Name = "node in words",
         .Lines = With(LongForm(), 4, "three"),
         .Problem = "line 4 (node number) is not a number"},
        {.Name = "node 256",
         .Lines = With(LongForm(), 4, "256"),
         .Problem = "line 4 (node number) must be 1 to 255"},
        {.Name = "negative security",
         .Lines = With(LongForm(), 15, "-5"),
         .Problem = "line 15 (security level) is not a number"},
        {.Name = "times on in words",
         .Lines = With(LongForm(), 16, "many"),
         .Problem = "line 16 (times on) is not a number"},
        {.Name = "minutes in words",
         .Lines = With(With(LongForm(), 18, "some"), 19, "lots"),
         .Problem = "line 19 (minutes left) is not a number"},
        {.Name = "graphics unknown",
         .Lines = With(LongForm(), 20, "XX"),
         .Problem = "line 20 (graphics) must be GR, NG or 7E"},
        {.Name = "page length in words",
         .Lines = With(LongForm(), 21, "tall"),
         .Problem = "line 21 (page length) is not a number"},
        {.Name = "page length 300",
         .Lines = With(LongForm(), 21, "300"),
         .Problem = "line 21 (page length) must be 0 to 255"},
        {.Name = "no name at all", .Lines = noName, .Problem = "no caller's name on line 10"},
    };
    for (const DoorSysCase& c : cases) Expect(c);
}

// What the hosts write, each quirk on the lines it writes its own way, as each
// host's writer makes it: taken, the caller's time, name and log-on time
// as the host meant them. The door starts at 17:30 unless a case says.
TEST_F(DoorSysTest, WhatTheHostsWriteIsTaken) {
    // Talisman (Door.cpp, createDropfiles): UNKNOWN for a caller without a
    // real name, the alias on line 36, 999 on line 19, the seconds on 18,
    // 00:00 on line 44.
    std::vector<std::string> talisman =
        With(With(With(With(LongForm(), 10, "UNKNOWN"), 18, "1800"), 19, "999"), 44, "00:00");
    // ENiGMA (core/dropfile.js): line 19 capped at 256, the seconds on 18,
    // line 44 on a 12-hour clock without AM or PM.
    std::vector<std::string> enigma = With(With(LongForm(), 19, "256"), 18, "2700");
    // Synchronet (xtrn_sec.cpp, the XTRN_GAP branch): COM1: for a remote
    // caller, seconds and minutes, the log-on time in 24 hours; LF ends.
    std::vector<std::string> synchronet = With(LongForm(), 44, "17:05");
    const DoorSysCase cases[] = {
        {.Name = "Talisman: UNKNOWN, 999 minutes, 00:00",
         .Lines = talisman,
         .UserName = "Johnny",
         .TimeLimit = 30,
         .TimeOn = "17:30"},
        {.Name = "Talisman: UNKNOWN in any case",
         .Lines = With(talisman, 10, "Unknown"),
         .UserName = "Johnny",
         .TimeLimit = 30,
         .TimeOn = "17:30"},
        {.Name = "Talisman: UNKNOWN without an alias is the name",
         .Lines = With(talisman, 36, ""),
         .UserName = "UNKNOWN",
         .Alias = "",
         .TimeLimit = 30,
         .TimeOn = "17:30"},
        {.Name = "ENiGMA: a 14:30 call written 02:30",
         .Lines = With(enigma, 44, "02:30"),
         .TimeOn = "14:35",
         .Started = "14:35"},
        {.Name = "ENiGMA: a 09:15 call at 09:40",
         .Lines = With(enigma, 44, "09:15"),
         .TimeOn = "09:15",
         .Started = "09:40"},
        {.Name = "ENiGMA: a 00:20 call written 12:20",
         .Lines = With(enigma, 44, "12:20"),
         .TimeOn = "00:25",
         .Started = "00:25"},
        {.Name = "ENiGMA: 256 minutes on line 19, the seconds on 18",
         .Lines = With(enigma, 18, "600"),
         .TimeLimit = 10},
        {.Name = "Magicka: 00:00 on line 44",
         .Lines = With(LongForm(), 44, "00:00"),
         .TimeOn = "17:30"},
        {.Name = "Synchronet: the log-on time, LF ends",
         .Lines = synchronet,
         .LineEnd = "\n",
         .TimeOn = "17:05"},
        {.Name = "Synchronet: a call before midnight, the door after it",
         .Lines = With(synchronet, 44, "23:50"),
         .LineEnd = "\n",
         .TimeOn = "23:50",
         .Started = "00:10"},
        {.Name = "WWIV: COM1 without its colon, line 44 as the file was written",
         .Lines = With(With(LongForm(), 1, "COM1"), 44, "17:30"),
         .TimeOn = "17:30"},
        {.Name = "a time after the door started is not this call's",
         .Lines = With(LongForm(), 44, "17:45"),
         .TimeOn = "17:30"},
        {.Name = "a time more than six hours before is not this call's",
         .Lines = With(LongForm(), 44, "11:29"),
         .TimeOn = "17:30"},
        {.Name = "six hours before is", .Lines = With(LongForm(), 44, "11:30"), .TimeOn = "11:30"},
        {.Name = "port with its speed", .Lines = With(LongForm(), 1, "COM1:19200")},
        {.Name = "speed LOCAL", .Lines = With(LongForm(), 2, "LOCAL"), .Baud = 0},
        {.Name = "speed local in lower case", .Lines = With(LongForm(), 2, "local"), .Baud = 0},
        {.Name = "speed left out", .Lines = With(LongForm(), 2, ""), .Baud = 0},
        {.Name = "seconds run out", .Lines = With(LongForm(), 18, "-42"), .TimeLimit = 0},
        {.Name = "minutes run out, no seconds",
         .Lines = With(With(LongForm(), 18, ""), 19, "-3"),
         .TimeLimit = 0},
        {.Name = "minutes when line 18 is no number",
         .Lines = With(With(LongForm(), 18, "n/a"), 19, "12"),
         .TimeLimit = 12},
        {.Name = "seconds short of a minute",
         .Lines = With(LongForm(), 18, "2759"),
         .TimeLimit = 45},
        {.Name = "no seconds (0) beside the minutes",
         .Lines = With(LongForm(), 18, "0"),
         .TimeLimit = 45},
        {.Name = "seconds short of one minute",
         .Lines = With(LongForm(), 18, "59"),
         .TimeLimit = 0},
        {.Name = "a UTF-8 byte-order mark", .Lines = LongForm(), .Prefix = "\xEF\xBB\xBF"},
        {.Name = "CR CR LF line ends", .Lines = LongForm(), .LineEnd = "\r\r\n"},
        {.Name = "CR CR LF with an empty line",
         .Lines = With(LongForm(), 11, ""),
         .LineEnd = "\r\r\n",
         .Location = ""},

        {.Name = "port with a speed in words",
         .Lines = With(LongForm(), 1, "COM1:fast"),
         .Problem = "line 1 (port) must be"},
        {.Name = "speed neither a number nor LOCAL",
         .Lines = With(LongForm(), 2, "REMOTE"),
         .Problem = "line 2 (baud rate) is not a number"},
        {.Name = "negative minutes and no seconds, in words",
         .Lines = With(With(LongForm(), 18, ""), 19, "-x"),
         .Problem = "line 19 (minutes left) is not a number"},
    };
    for (const DoorSysCase& c : cases) Expect(c);
}

TEST_F(DoorSysTest, MissingFileEndsWithAMessage) {
    setenv("DOORSYS", "NOWHERE.SYS", 1);
    EXPECT_EQ(RunDoorEndingEarly([] {
                  DetectHost();
                  ReadDropFiles();
              }),
              0);
    EXPECT_EQ(CountOnScreen("\xFE Error opening DOOR.SYS!"), 1);
}

// A remote caller is on standard I/O; KivaLine, when set, still names the
// line; a local session opens none.
TEST_F(DoorSysTest, RemoteCallerIsOnStandardIoUnlessKivaLineSays) {
    ASSERT_EQ(Read(Join(LongForm(), "\r\n")), 0);
    EXPECT_EQ(LineSetting(), "stdio");
    setenv("KivaLine", "fd:7", 1);
    EXPECT_EQ(LineSetting(), "fd:7");
    unsetenv("KivaLine");

    ResetSession();
    Dir.Write("door.sys", Join(With(LongForm(), 1, "COM0:"), "\r\n"));
    Dir.Write("ENGLISH.RAL", "");
    BbsFiles.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
    EXPECT_EQ(RunDoor([] {
                  StartDoor();
                  EXPECT_TRUE(Session.LocalMode);
                  EXPECT_EQ(Session.FossilPort, NoPort);
              }),
              0);
    EXPECT_EQ(LineSetting(), "");
}

// DOOR.SYS alone names the caller: EXITINFO.BBS beside it is neither read
// nor written, CONFIG.RA does not make an RA host of it, and the door never
// writes DOOR.SYS back.
TEST_F(DoorSysTest, OtherDropFilesAreLeftAloneAndDoorSysIsNotWritten) {
    std::string exitInfo = ExitInfoFile("OTHER CALLER", 2400, 10);
    Dir.Write("EXITINFO.BBS", exitInfo);
    Dir.Write("CONFIG.RA", ConfigRaFile(Dir.Path() + "/", Dir.Path() + "/LOG.TXT"));
    setenv("RA", Dir.Path().c_str(), 1);
    std::string doorSys = Join(With(LongForm(), 1, "COM0:"), "\r\n");
    Dir.Write("DOOR.SYS", doorSys);
    setenv("DOORSYS", (Dir.Path() + "/DOOR.SYS").c_str(), 1);
    Dir.Write("ENGLISH.RAL", "");
    BbsFiles.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
    EXPECT_EQ(RunDoor([] {
                  StartDoor();
                  EXPECT_TRUE(Session.NoRaHost);
                  EXPECT_FALSE(Session.ConfigLoaded);
                  EXPECT_EQ(Session.ExitInfo.UserName.Str(), "JOHN SMITH");
              }),
              0);
    EXPECT_EQ(Dir.Read("EXITINFO.BBS"), exitInfo);
    EXPECT_EQ(Dir.Read("DOOR.SYS"), doorSys);
}

// A whole session of a DOOR.SYS caller that ends with a log line: the
// password is in no byte of the session record, the screen or the log.
TEST_F(DoorSysTest, ThePasswordIsKeptShownAndLoggedNowhere) {
    Dir.Write("DOOR.SYS", Join(With(LongForm(), 1, "COM0:"), "\r\n"));
    setenv("DOORSYS", "DOOR.SYS", 1);
    Dir.Write("ENGLISH.RAL", "");
    BbsFiles.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
    EXPECT_EQ(RunDoorEndingEarly([] {
                  StartDoor();
                  ASSERT_FALSE(PasswordInSession());
                  RunTimeFailure(201);  // logged, with the session's state
              }),
              201);
    EXPECT_FALSE(PasswordInSession());
    EXPECT_EQ(CountOnScreen(Password), 0);
    std::string log = Dir.Read("KIVA.LOG");
    EXPECT_NE(log.find("Runtime error 201"), std::string::npos) << log;
    EXPECT_EQ(log.find(Password), std::string::npos);
    // Nor in any other file the session left.
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
        if (entry.path().filename() == "DOOR.SYS") continue;
        std::string bytes = Dir.Read(entry.path().filename().string());
        EXPECT_EQ(bytes.find(Password), std::string::npos) << entry.path();
    }
}

// A password the test itself never keeps: it lives in a stack buffer only
// while DOOR.SYS is written, then is wiped. What the test keeps is a
// scrambled value of each 8 bytes of it, so that a search of the process's
// memory finds only the door's copies, whole or in part.
class PasswordTrace {
  public:
    static constexpr size_t Window = 8;

    // Writes DOOR.SYS at path: lines as given, line 14 a password of length
    // letters drawn at random.
    PasswordTrace(const std::string& path, std::vector<std::string> lines, size_t length) {
        char password[128] = {};
        EXPECT_LT(length, sizeof password);
        EXPECT_EQ(getrandom(password, length, 0), ssize_t(length));
        for (size_t i = 0; i < length; ++i) {
            auto byte = static_cast<unsigned char>(password[i]);
            password[i] = char((byte & 32 ? 'a' : 'A') + byte % 26);
        }
        for (size_t i = 0; i + Window <= length; ++i) windows_.push_back(Scramble(password + i));
        std::sort(windows_.begin(), windows_.end());
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        auto put = [fd](const void* bytes, size_t size) {
            EXPECT_EQ(write(fd, bytes, size), ssize_t(size));
        };
        lines.resize(52);
        for (size_t n = 1; n <= lines.size(); ++n) {
            if (n == 14)
                put(password, length);
            else
                put(lines[n - 1].data(), lines[n - 1].size());
            put("\r\n", 2);
        }
        close(fd);
        explicit_bzero(password, sizeof password);
    }

    // How many places of the process's writable memory (heap, stacks, the
    // program's data, anonymous maps) hold 8 bytes in a row of the password.
    size_t CopiesInMemory() const {
        constexpr size_t Piece = 1 << 20;
        // The scan's own buffer is no copy the door made.
        void* map =
            mmap(nullptr, Piece, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(map, MAP_FAILED);
        auto* buffer = static_cast<unsigned char*>(map);
        int mem = open("/proc/self/mem", O_RDONLY);
        EXPECT_GE(mem, 0);
        std::ifstream maps("/proc/self/maps");
        size_t found = 0;
        for (std::string entry; std::getline(maps, entry);) {
            std::istringstream fields(entry);
            std::string range, perms;
            fields >> range >> perms;
            uintptr_t from = std::stoull(range, nullptr, 16);
            uintptr_t to = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
            // A sanitizer's shadow memory is terabytes that were never written.
            if (perms.substr(0, 2) != "rw" || to - from > (size_t(1) << 30) ||
                from == uintptr_t(map))
                continue;
            for (uintptr_t at = from; at < to; at += Piece - Window) {
                ssize_t got = pread(mem, buffer, std::min<uintptr_t>(Piece, to - at), off_t(at));
                for (ssize_t i = 0; i + ssize_t(Window) <= got; ++i)
                    if (std::binary_search(windows_.begin(), windows_.end(), Scramble(buffer + i)))
                        ++found;
                if (got < ssize_t(Piece)) break;
            }
        }
        close(mem);
        munmap(map, Piece);
        return found;
    }

  private:
    static uint64_t Scramble(const void* bytes) {
        uint64_t v;
        memcpy(&v, bytes, sizeof v);
        return (v * 0x9E3779B97F4A7C15u) ^ 0x5DEECE66Du;
    }
    std::vector<uint64_t> windows_;
};

// After start-up no 8 bytes in a row of the DOOR.SYS password are anywhere
// in the process: not in the read buffer, a line buffer, a list of lines
// that grew, nor in what the kind probe of -D read.
class PasswordInMemory : public DoorSysTest,
                         public ::testing::WithParamInterface<std::tuple<size_t, bool>> {};

TEST_P(PasswordInMemory, NoCopyIsLeftAfterStartUp) {
    const auto [length, probed] = GetParam();
    Dir.Write("ENGLISH.RAL", "");
    BbsFiles.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
    const std::string name = probed ? "caller.txt" : "DOOR.SYS";
    PasswordTrace trace(Dir.Path() + "/" + name, With(LongForm(), 1, "COM0:"), length);
    {
        // The search finds a copy where there is one.
        std::vector<char> copy(8192);
        int fd = open(name.c_str(), O_RDONLY);
        ASSERT_GT(read(fd, copy.data(), copy.size()), 0);
        close(fd);
        EXPECT_GE(trace.CopiesInMemory(), 1u);
        explicit_bzero(copy.data(), copy.size());
    }
    if (probed)
        NameDropFile(name);
    else
        setenv("DOORSYS", name.c_str(), 1);
    size_t copies = SIZE_MAX;
    EXPECT_EQ(RunDoor([&] {
                  StartDoor();
                  EXPECT_EQ(Session.ExitInfo.UserName.Str(), "JOHN SMITH");
                  copies = trace.CopiesInMemory();
              }),
              0);
    NameDropFile("");
    EXPECT_EQ(copies, 0u);
    EXPECT_EQ(trace.CopiesInMemory(), 0u);  // nor once the door has ended
}

// 14 letters fit inside a line object, 40 take a buffer of their own, and
// past 80 only the read buffer ever held the rest; DOORSYS names the file,
// or -D does and the kind probe reads it first.
INSTANTIATE_TEST_SUITE_P(Lengths, PasswordInMemory,
                         ::testing::Combine(::testing::Values(14, 40, 100), ::testing::Bool()));

// -D names a drop file of any kind: by its name in any case, or, where the
// name says nothing, by its first lines.
TEST_F(DoorSysTest, KindOfADropFileByNameOrContents) {
    const std::string door32 =
        "2\r\n5\r\n38400\r\nVorel BBS\r\n1\r\nJane\r\nJ\r\n10\r\n20\r\n1\r\n1\r\n";
    const std::string dorInfo = DorInfoFile({"DOOR BBS", "JOHN", "SYSOP", "COM1", "2400 BAUD,N,8,1",
                                             "0", "ANN", "CALLER", "TOWN", "1", "100", "30"});
    std::filesystem::create_directory(Dir.Path() + "/folder");
    const struct {
        const char* Path;
        std::string Bytes;  // written unless empty
        DropFileKind Kind;
    } cases[] = {
        {"door32.sys", "", DropFileKind::Door32},
        {"DOOR32.SYS", "", DropFileKind::Door32},
        {"node1/Door.Sys", "", DropFileKind::DoorSys},
        {"C:\\BBS\\NODE2\\DOOR.SYS", "", DropFileKind::DoorSys},
        {"/srv/bbs/DORINFO3.DEF", "", DropFileKind::DorInfo},
        {"dorinfo1.def", "", DropFileKind::DorInfo},
        {"DORINFO.DEF", "", DropFileKind::DorInfo},
        {"drop-a.txt", Join(LongForm(), "\r\n"), DropFileKind::DoorSys},
        {"drop-b.txt", Join(ShortForm(), "\n"), DropFileKind::DoorSys},
        {"drop-c.txt", door32, DropFileKind::Door32},
        {"drop-d.txt", dorInfo, DropFileKind::DorInfo},
        {"drop-e.txt", "hello\r\nworld\r\n", DropFileKind::Unknown},
        {"drop-f.txt", std::string("\x00\xFF\x1B[2J", 6), DropFileKind::Unknown},
        {"drop-g.txt", "", DropFileKind::Unreadable},  // missing
        {"folder", "", DropFileKind::Unreadable},      // a directory
        {"DOOR32.SYS.bak", door32, DropFileKind::Door32},
        {"drop-h.txt", "0\n-1\n0\nSynchronet\n1\nJane\nJ\n10\n20\n1\n1\n", DropFileKind::Door32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        if (!c.Bytes.empty()) Dir.Write(c.Path, c.Bytes);
        EXPECT_EQ(DropFileKindOf(c.Path), c.Kind);
    }
}

// -D comes before the variables and CONFIG.RA; a file the door cannot take
// ends it before anything is read, with a message and exit code 0.
TEST_F(DoorSysTest, DashDNamesTheHost) {
    Dir.Write("CONFIG.RA", ConfigRaFile(Dir.Path() + "/", Dir.Path() + "/LOG.TXT"));
    Dir.Write("caller.txt", Join(LongForm(), "\r\n"));
    Dir.Write("door32.sys", "0\r\n0\r\n0\r\nBBS\r\n1\r\nOTHER\r\nO\r\n10\r\n20\r\n1\r\n1\r\n");
    setenv("DOOR32", "door32.sys", 1);
    NameDropFile("caller.txt");
    EXPECT_EQ(RunDoor([] {
                  DetectHost();
                  ReadDropFiles();
              }),
              0);
    EXPECT_TRUE(Session.NoRaHost);
    EXPECT_EQ(Session.ExitInfo.UserName.Str(), "JOHN SMITH");

    const struct {
        const char* Path;
        const char* Message;
    } refused[] = {
        {"nowhere.txt", "\xFE Error opening nowhere.txt!"},
        {"CONFIG.RA", "\xFE Not a DOOR32.SYS, DOOR.SYS or DORINFO file: CONFIG.RA!"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Path);
        ResetSession();
        NameDropFile(c.Path);
        EXPECT_EQ(RunDoorEndingEarly([] {
                      DetectHost();
                      ADD_FAILURE() << "went on past the drop file";
                  }),
                  0);
        EXPECT_EQ(CountOnScreen(c.Message), 1) << Screen();
        EXPECT_FALSE(Session.KitStarted);
    }
    unsetenv("DOOR32");
}

}  // namespace
}  // namespace door::test
