// DOOR32.SYS: the eleven lines taken as a DORINFO caller is taken, the
// handle checked before the line is opened on it, and every bad file ended
// with a message and exit code 0 instead of a run on a wrong descriptor.
#include "door/bbsfiles/door32_sys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/bbsfiles/drop_files.h"
#include "door/core/session_record.h"
#include "door/line/line_transport.h"
#include "door/session/drop_file_choice.h"
#include "door/session/start_up.h"
#include "session/session_files.h"

namespace door::test {
namespace {

enum class Handle { Socket, Terminal, Closed, RegularFile, PastTable, Zero };

struct Door32Case {
    const char* Name;
    Handle Kind;
    std::vector<std::string> Lines;  // "{fd}" stands for the handle's number
    std::string LineEnd;
    // Expected: "" for a good file, else a part of the message on the screen.
    std::string Problem;
    std::string Line = "";  // Session.Door32Line, "{fd}" for the number
    bool Ansi = false, Avatar = false;
    uint16_t Baud = 0;
    uint8_t Node = 0;
};

std::vector<std::string> Lines(std::string comm, std::string emulation, std::string node = "3") {
    return {comm,     "{fd}", "38400", "Vorel BBS 1.0", "17", "JOHN SMITH",
            "Johnny", "100",  "45",    emulation,       node};
}

std::string Replace(std::string text, const std::string& fd) {
    for (size_t at; (at = text.find("{fd}")) != std::string::npos;) text.replace(at, 4, fd);
    return text;
}

class Door32Test : public SessionTest {
  protected:
    void TearDown() override {
        for (int fd : open_) close(fd);
        unsetenv("DOOR32");
        SessionTest::TearDown();
    }

    // A descriptor of the kind asked for, kept open (or closed) for the case.
    std::string MakeHandle(Handle kind) {
        int fds[2] = {-1, -1};
        switch (kind) {
            case Handle::Socket:
                socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
                open_.push_back(fds[0]);
                open_.push_back(fds[1]);
                return std::to_string(fds[0]);
            case Handle::Terminal: {
                int master = posix_openpt(O_RDWR | O_NOCTTY);
                open_.push_back(master);
                return std::to_string(master);
            }
            case Handle::Closed: {
                int fd = dup(2);
                close(fd);
                return std::to_string(fd);
            }
            case Handle::RegularFile: {
                Dir.Write("plain.txt", "x");
                int fd = open((Dir.Path() + "/plain.txt").c_str(), O_RDONLY);
                open_.push_back(fd);
                return std::to_string(fd);
            }
            case Handle::PastTable:
                return "99999999999";
            case Handle::Zero:
                return "0";
        }
        return "";
    }

    std::vector<int> open_;
};

TEST_F(Door32Test, FilesAreTakenOrRefused) {
    std::vector<std::string> shortFile = Lines("2", "1");
    shortFile.resize(10);
    std::vector<std::string> longFile = Lines("2", "1");
    longFile.insert(longFile.end(), {"extra", "lines", std::string(300, 'x')});
    std::vector<std::string> longLines = Lines("2", "1");
    longLines[3] = std::string(5000, 'B');
    std::vector<std::string> letters = Lines("2", "1");
    letters[7] = "hundred";
    std::vector<std::string> noName = Lines("2", "1");
    noName[5] = noName[6] = "  ";
    std::vector<std::string> aliasOnly = Lines("2", "1");
    aliasOnly[5] = "";
    std::vector<std::string> fastLine = Lines("2", "1");
    fastLine[2] = "115200";
    std::vector<std::string> fasterThanAnyLine = Lines("2", "1");
    fasterThanAnyLine[2] = "4294967296";
    std::vector<std::string> noSpeed = Lines("2", "1");
    noSpeed[2] = "0";
    std::vector<std::string> blanks = Lines(" 2 ", " 1\t");
    std::vector<std::string> handleWord = Lines("2", "1");
    handleWord[1] = "five";

    const Door32Case cases[] = {
        {"telnet, ANSI, CR LF", Handle::Socket, Lines("2", "1"), "\r\n", "", "telnet:fd:{fd}", true,
         false, 38400, 3},
        {"telnet, ANSI, LF", Handle::Socket, Lines("2", "1"), "\n", "", "telnet:fd:{fd}", true,
         false, 38400, 3},
        {"serial on a terminal", Handle::Terminal, Lines("1", "1"), "\r\n", "", "fd:{fd}", true,
         false, 38400, 3},
        {"local session", Handle::Zero, Lines("0", "1"), "\r\n", "", "", true, false, 0, 3},
        {"ASCII", Handle::Socket, Lines("2", "0"), "\r\n", "", "telnet:fd:{fd}", false, false,
         38400, 3},
        {"AVATAR", Handle::Socket, Lines("2", "2"), "\r\n", "", "telnet:fd:{fd}", true, true, 38400,
         3},
        {"RIP draws ANSI", Handle::Socket, Lines("2", "3"), "\r\n", "", "telnet:fd:{fd}", true,
         false, 38400, 3},
        {"most graphics draw ANSI", Handle::Socket, Lines("2", "4"), "\r\n", "", "telnet:fd:{fd}",
         true, false, 38400, 3},
        {"node 0 is node 1", Handle::Socket, Lines("2", "1", "0"), "\r\n", "", "telnet:fd:{fd}",
         true, false, 38400, 1},
        {"blanks around numbers", Handle::Socket, blanks, "\r\n", "", "telnet:fd:{fd}", true, false,
         38400, 3},
        {"lines after the eleventh", Handle::Socket, longFile, "\r\n", "", "telnet:fd:{fd}", true,
         false, 38400, 3},
        {"overlong line", Handle::Socket, longLines, "\r\n", "", "telnet:fd:{fd}", true, false,
         38400, 3},
        {"alias stands in for the name", Handle::Socket, aliasOnly, "\r\n", "", "telnet:fd:{fd}",
         true, false, 38400, 3},
        {"speed past 16 bits", Handle::Socket, fastLine, "\r\n", "", "telnet:fd:{fd}", true, false,
         65535, 3},
        {"speed past 32 bits", Handle::Socket, fasterThanAnyLine, "\r\n", "", "telnet:fd:{fd}",
         true, false, 65535, 3},
        {"remote without speed", Handle::Socket, noSpeed, "\r\n", "", "telnet:fd:{fd}", true, false,
         0, 3},
        {"short", Handle::Socket, shortFile, "\r\n", "10 lines, 11 needed"},
        {"empty", Handle::Socket, {}, "", "0 lines, 11 needed"},
        {"security not a number", Handle::Socket, letters, "\r\n",
         "line 8 (security level) is not a number"},
        {"handle not a number", Handle::Socket, handleWord, "\r\n",
         "line 2 (comm handle) is not a number"},
        {"comm type 3", Handle::Socket, Lines("3", "1"), "\r\n", "line 1 (comm type) must be"},
        {"negative comm type", Handle::Socket, Lines("-1", "1"), "\r\n",
         "line 1 (comm type) is not a number"},
        {"emulation 5", Handle::Socket, Lines("2", "5"), "\r\n", "line 10 (emulation) must be"},
        {"node 256", Handle::Socket, Lines("2", "1", "256"), "\r\n",
         "line 11 (node number) must be"},
        {"no name at all", Handle::Socket, noName, "\r\n", "no caller's name"},
        {"closed handle", Handle::Closed, Lines("2", "1"), "\r\n", "is not open"},
        {"handle past the table", Handle::PastTable, Lines("2", "1"), "\r\n", "is not open"},
        {"regular file as handle", Handle::RegularFile, Lines("1", "1"), "\r\n",
         "is not a socket or a terminal"},
    };
    for (const Door32Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string fd = MakeHandle(c.Kind);
        std::string text;
        for (const std::string& line : c.Lines) text += Replace(line, fd) + c.LineEnd;
        Dir.Write("door32.sys", text);
        setenv("DOOR32", "DOOR32.SYS", 1);  // found regardless of case, as DOS would
        ResetSession();
        int code = RunDoor([] {
            DetectHost();
            ReadDropFiles();
        });
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(Session.NoRaHost);
        EXPECT_FALSE(Session.ExitInfoRead);
        if (!c.Problem.empty()) {
            EXPECT_EQ(CountOnScreen("\xFE Error in DOOR32.SYS: "), 1) << Screen();
            EXPECT_EQ(CountOnScreen(c.Problem), 1) << Screen();
            EXPECT_TRUE(Session.Door32Line.Empty());
            continue;
        }
        EXPECT_EQ(CountOnScreen("Error"), 0) << Screen();
        EXPECT_EQ(Session.Door32Line.Str(), Replace(c.Line, fd));
        EXPECT_EQ(Session.AnsiMode, c.Ansi);
        EXPECT_EQ(Session.AvatarMode, c.Avatar);
        EXPECT_EQ((Session.ExitInfo.Attribute & 8) != 0, c.Ansi);
        EXPECT_EQ((Session.ExitInfo.Attribute2 & 2) != 0, c.Avatar);
        EXPECT_EQ(Session.ExitInfo.Baud, c.Baud);
        EXPECT_EQ(Session.Node, c.Node);
        EXPECT_EQ(Session.ExitInfo.UserName.Str(),
                  c.Lines[5].empty() ? std::string("Johnny") : std::string("JOHN SMITH"));
        EXPECT_EQ(Session.ExitInfo.Handle.Str(), "Johnny");
        EXPECT_EQ(Session.ExitInfo.Security, 100);
        EXPECT_EQ(Session.ExitInfo.TimeLimit, 45);
        EXPECT_EQ(Session.ConfigRa.SystemName.Str(), c.Lines[3].substr(0, 30));
        EXPECT_EQ(Session.ComPort, 0);
    }
}

TEST_F(Door32Test, MissingFileEndsWithAMessage) {
    setenv("DOOR32", "NOWHERE.SYS", 1);
    EXPECT_EQ(RunDoor([] {
                  DetectHost();
                  ReadDropFiles();
              }),
              0);
    EXPECT_EQ(CountOnScreen("\xFE Error opening DOOR32.SYS!"), 1);
}

// The file alone names the caller: EXITINFO.BBS and DORINFO1.DEF lying
// beside it are neither read nor written, and CONFIG.RA does not make an
// RA host of it.
TEST_F(Door32Test, OtherDropFilesAreLeftAlone) {
    std::string exitInfo = ExitInfoFile("OTHER CALLER", 2400, 10);
    Dir.Write("EXITINFO.BBS", exitInfo);
    Dir.Write("CONFIG.RA", ConfigRaFile(Dir.Path() + "/", Dir.Path() + "/LOG.TXT"));
    setenv("RA", Dir.Path().c_str(), 1);
    std::string text;
    for (const std::string& line : Lines("0", "1")) text += Replace(line, "0") + "\r\n";
    Dir.Write("DOOR32.SYS", text);
    setenv("DOOR32", (Dir.Path() + "/DOOR32.SYS").c_str(), 1);
    Dir.Write("ENGLISH.RAL", "");
    Session.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
    EXPECT_EQ(RunDoor([] {
                  StartDoor();
                  EXPECT_TRUE(Session.NoRaHost);
                  EXPECT_TRUE(Session.LocalMode);
                  EXPECT_EQ(Session.ExitInfo.UserName.Str(), "JOHN SMITH");
              }),
              0);
    EXPECT_EQ(Dir.Read("EXITINFO.BBS"), exitInfo);
    unsetenv("RA");
}

// A handle the BBS did not hand over, whose number the door has taken for
// a descriptor of its own since it started (as the sysop's terminal view
// does), is refused: it is never the caller's line.
TEST_F(Door32Test, HandleOpenedByTheDoorItselfIsRefused) {
    setenv("DOOR32", "DOOR32.SYS", 1);
    EXPECT_EQ(RunDoor([this] {
                  int fds[2];
                  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
                  open_.push_back(fds[0]);
                  open_.push_back(fds[1]);
                  std::string text;
                  for (const std::string& line : Lines("2", "1"))
                      text += Replace(line, std::to_string(fds[0])) + "\r\n";
                  Dir.Write("DOOR32.SYS", text);
                  DetectHost();
                  ReadDropFiles();
              }),
              0);
    EXPECT_EQ(CountOnScreen("was not open when the door started!"), 1) << Screen();
    EXPECT_TRUE(Session.Door32Line.Empty());
}

// KivaLine still names the line, so the handle in the file is not used.
TEST_F(Door32Test, KivaLineWinsOverTheHandle) {
    std::string text;
    for (const std::string& line : Lines("2", "1")) text += Replace(line, "99999") + "\r\n";
    Dir.Write("DOOR32.SYS", text);
    setenv("DOOR32", "DOOR32.SYS", 1);
    setenv("KivaLine", "fd:7", 1);
    EXPECT_EQ(RunDoor([] {
                  DetectHost();
                  ReadDropFiles();
              }),
              0);
    EXPECT_EQ(CountOnScreen("Error"), 0);
    EXPECT_EQ(LineSetting(), "fd:7");
    unsetenv("KivaLine");
    EXPECT_EQ(LineSetting(), "telnet:fd:99999");
}

}  // namespace
}  // namespace door::test
