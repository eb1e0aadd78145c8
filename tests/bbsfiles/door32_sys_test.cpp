// DOOR32.SYS: the eleven lines taken as a DORINFO caller is taken, the
// handle checked before the line is opened on it, the line it names (telnet
// only on a socket handed over by number), and every bad file ended with a
// message and exit code 0 instead of a run on a wrong descriptor.
#include "door/bbsfiles/door32_sys.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/bbsfiles/bbs_files_state.h"
#include "door/bbsfiles/drop_files.h"
#include "door/core/session_record.h"
#include "door/line/line_transport.h"
#include "door/session/drop_file_choice.h"
#include "door/session/start_up.h"
#include "line/fossil_test_util.h"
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
    std::string Line = "";  // Session.DropFileLine, "{fd}" for the number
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
        {"node 255, the last a byte holds", Handle::Socket, Lines("2", "1", "255"), "\r\n", "",
         "telnet:fd:{fd}", true, false, 38400, 255},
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
         "is a regular file, not a socket, a terminal or a pipe"},
    };
    for (const Door32Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string fd = MakeHandle(c.Kind);
        std::string text;
        for (const std::string& line : c.Lines) text += Replace(line, fd) + c.LineEnd;
        Dir.Write("door32.sys", text);
        setenv("DOOR32", "DOOR32.SYS", 1);  // found regardless of case, as DOS would
        ResetSession();
        int code = RunDoor(
            [] {
                DetectHost();
                ReadDropFiles();
            },
            c.Problem.empty() ? BodyEnd::Reached : BodyEnd::Early);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(Session.NoRaHost);
        EXPECT_FALSE(Session.ExitInfoRead);
        if (!c.Problem.empty()) {
            EXPECT_EQ(CountOnScreen("\xFE Error in DOOR32.SYS: "), 1) << Screen();
            EXPECT_EQ(CountOnScreen(c.Problem), 1) << Screen();
            EXPECT_TRUE(Session.DropFileLine.Empty());
            continue;
        }
        EXPECT_EQ(CountOnScreen("Error"), 0) << Screen();
        EXPECT_EQ(Session.DropFileLine.Str(), Replace(c.Line, fd));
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

// What a descriptor handed over is, for the table below.
enum class Given {
    Socket,
    Terminal,      // a pseudo-terminal's slave
    Fifo,          // a named pipe open both ways
    PipeReadEnd,   // the reading end of a pipe
    PipeWriteEnd,  // its writing end
    RegularFile,
    Directory,
    NullDevice,  // a character device that is not a terminal
    Closed,
};

struct HandleCase {
    const char* Name;
    bool Stdio;         // the handle is 0 or 1: In and Out become descriptors 0 and 1
    Given In, Out;      // Out only for standard I/O
    const char* Comm1;  // the line for comm type 1, or "!" and a part of the message
    const char* Comm2;  // the same for comm type 2
};

class Door32HandleTest : public Door32Test {
  protected:
    // A descriptor of the kind given (-1 for a closed one), kept open for the case.
    int Make(Given kind) {
        int fds[2] = {-1, -1};
        int fd = -1;
        switch (kind) {
            case Given::Socket:
                socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
                open_.push_back(fds[1]);
                fd = fds[0];
                break;
            case Given::Terminal:
                openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr);
                open_.push_back(fds[0]);
                fd = fds[1];
                break;
            case Given::Fifo: {
                std::string path = Dir.Path() + "/fifo" + std::to_string(open_.size());
                mkfifo(path.c_str(), 0600);
                fd = open(path.c_str(), O_RDWR);
                break;
            }
            case Given::PipeReadEnd:
            case Given::PipeWriteEnd:
                if (pipe(fds) != 0) ADD_FAILURE() << "pipe: " << strerror(errno);
                fd = fds[kind == Given::PipeReadEnd ? 0 : 1];
                open_.push_back(fds[kind == Given::PipeReadEnd ? 1 : 0]);
                break;
            case Given::RegularFile:
                Dir.Write("plain.txt", "x");
                fd = open((Dir.Path() + "/plain.txt").c_str(), O_RDWR);
                break;
            case Given::Directory:
                fd = open(Dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
                break;
            case Given::NullDevice:
                fd = open("/dev/null", O_RDWR);
                break;
            case Given::Closed:
                return -1;
        }
        open_.push_back(fd);
        return fd;
    }

    // Reads a DOOR32.SYS naming handle with the comm type; a refused handle
    // ends the door (Early).
    void Read(const std::string& comm, const std::string& handle, BodyEnd end = BodyEnd::Reached) {
        std::string text;
        for (const std::string& line : Lines(comm, "1")) text += Replace(line, handle) + "\r\n";
        Dir.Write("DOOR32.SYS", text);
        setenv("DOOR32", "DOOR32.SYS", 1);
        ResetSession();
        Code = RunDoor(
            [] {
                DetectHost();
                ReadDropFiles();
            },
            end);
    }
    int Code = -1;
};

// The line a DOOR32.SYS names follows what its handle is: a socket speaks
// telnet for comm type 2; a terminal, a pipe or standard I/O (handle 0 or 1)
// is a raw line, its host having done the telnet work; anything else is
// refused before the door uses it.
TEST_F(Door32HandleTest, TheLineFollowsWhatTheHandleIs) {
    const HandleCase cases[] = {
        {"socket", false, Given::Socket, Given::Socket, "fd:{fd}", "telnet:fd:{fd}"},
        {"terminal", false, Given::Terminal, Given::Terminal, "fd:{fd}", "fd:{fd}"},
        {"named pipe both ways", false, Given::Fifo, Given::Fifo, "fd:{fd}", "fd:{fd}"},
        {"reading end of a pipe", false, Given::PipeReadEnd, Given::PipeReadEnd,
         "!is not open for reading and writing", "!is not open for reading and writing"},
        {"writing end of a pipe", false, Given::PipeWriteEnd, Given::PipeWriteEnd,
         "!is not open for reading and writing", "!is not open for reading and writing"},
        {"regular file", false, Given::RegularFile, Given::RegularFile,
         "!is a regular file, not a socket, a terminal or a pipe",
         "!is a regular file, not a socket, a terminal or a pipe"},
        {"directory", false, Given::Directory, Given::Directory, "!is a directory, not",
         "!is a directory, not"},
        {"null device", false, Given::NullDevice, Given::NullDevice, "!is a character device, not",
         "!is a character device, not"},
        {"closed", false, Given::Closed, Given::Closed, "!is not open", "!is not open"},
        {"standard I/O on two pipes", true, Given::PipeReadEnd, Given::PipeWriteEnd, "stdio",
         "stdio"},
        {"standard I/O on a socket", true, Given::Socket, Given::Socket, "stdio", "stdio"},
        {"standard I/O on a terminal", true, Given::Terminal, Given::Terminal, "stdio", "stdio"},
        {"standard input a regular file", true, Given::RegularFile, Given::PipeWriteEnd,
         "!standard input is a regular file", "!standard input is a regular file"},
        {"standard input closed", true, Given::Closed, Given::PipeWriteEnd,
         "!standard input is not open", "!standard input is not open"},
        {"standard output the null device", true, Given::PipeReadEnd, Given::NullDevice,
         "!standard output is a character device, not",
         "!standard output is a character device, not"},
        {"standard output closed", true, Given::PipeReadEnd, Given::Closed,
         "!standard output is not open", "!standard output is not open"},
        {"pipes the wrong way round", true, Given::PipeWriteEnd, Given::PipeReadEnd,
         "!standard input is not open for reading", "!standard input is not open for reading"},
    };
    for (const HandleCase& c : cases) {
        for (const char* comm : {"1", "2"}) {
            for (const char* stdioHandle : {"0", "1"}) {
                if (!c.Stdio && stdioHandle[0] == '1') continue;
                SCOPED_TRACE(std::string(c.Name) + ", comm type " + comm +
                             (c.Stdio ? std::string(", handle ") + stdioHandle : ""));
                std::string want = comm[0] == '1' ? c.Comm1 : c.Comm2;
                std::string handle;
                {
                    StandardIo io;
                    if (c.Stdio) {
                        int in = Make(c.In), out = Make(c.Out);
                        io.Lend(in, out);
                        handle = stdioHandle;
                    } else {
                        int fd = Make(c.In);
                        handle = fd >= 0 ? std::to_string(fd) : MakeHandle(Handle::Closed);
                    }
                    Read(comm, handle, want[0] == '!' ? BodyEnd::Early : BodyEnd::Reached);
                    io.Restore();
                }
                EXPECT_EQ(Code, 0);
                if (want[0] == '!') {
                    EXPECT_EQ(
                        CountOnScreen("\xFE Error in DOOR32.SYS: comm handle " + handle + " "), 1)
                        << Screen();
                    EXPECT_EQ(CountOnScreen(want.substr(1)), 1) << Screen();
                    EXPECT_TRUE(Session.DropFileLine.Empty());
                } else {
                    EXPECT_EQ(CountOnScreen("Error"), 0) << Screen();
                    EXPECT_EQ(Session.DropFileLine.Str(), Replace(want, handle));
                }
                for (int fd : open_) close(fd);
                open_.clear();
            }
        }
    }
}

// What the hosts write, each quirk as the host's writer makes it: taken,
// the line the host meant (the caller's standard I/O two pipes here).
TEST_F(Door32HandleTest, WhatTheHostsWriteIsTaken) {
    const struct {
        const char* Name;
        std::vector<std::string> Lines;
        const char* Handle;    // line 2, "{fd}" a socket's number
        const char* Bbs;       // line 4
        const char* KivaLine;  // "" unset
        std::string Line;      // Session.DropFileLine, "{fd}" for the number
        bool Ansi, Avatar;
        uint16_t Baud;
        std::string Problem = "";  // else a part of the message
    } cases[] = {
        // Synchronet, Standard I/O (xtrn.cpp): comm type 0, INVALID_SOCKET.
        {"Synchronet, Standard I/O: a local session", Lines("0", "1"), "-1", "Synchronet BBS 3.19c",
         "", "", true, false, 0},
        // The same with the caller's line named: a caller on it.
        {"Synchronet, Standard I/O, KivaLine=stdio", Lines("0", "1"), "-1", "Synchronet BBS 3.19c",
         "stdio", "stdio", true, false, 38400},
        // WWIV (dropfile.cpp): comm type 0 for every caller on Linux.
        {"WWIV, KivaLine=stdio", Lines("0", "1"), "5", "WWIV 5.7", "stdio", "stdio", true, false,
         38400},
        // ENiGMA (dropfile.js, getDoor32Buffer): comm type 2, handle -1, the
        // caller on the door's pseudo-terminal.
        {"ENiGMA: handle -1 is standard I/O", Lines("2", "1"), "-1", "ENiGMA 0.0.14", "", "stdio",
         true, false, 38400},
        {"handle -1 of a serial line", Lines("1", "1"), "-1", "Some BBS", "", "stdio", true, false,
         38400},
        // Synchronet, socket I/O (main.cpp, the passthru socket): its own
        // telnet end, named on line 4.
        {"Synchronet's passthru socket", Lines("2", "1"), "{fd}", "Synchronet BBS 3.19c", "",
         "fd:{fd}", true, false, 38400},
        {"Synchronet in other case", Lines("2", "1"), "{fd}", "SYNCHRONET 3.20", "", "fd:{fd}",
         true, false, 38400},
        // Maximus NG (dropfile.c): the emulation as a word.
        {"Maximus NG: ANSI", Lines("2", "ANSI"), "{fd}", "Maximus 3.04", "", "telnet:fd:{fd}", true,
         false, 38400},
        {"Maximus NG: ASCII", Lines("2", "ASCII"), "{fd}", "Maximus 3.04", "", "telnet:fd:{fd}",
         false, false, 38400},
        {"emulation AVATAR", Lines("2", "Avatar"), "{fd}", "Some BBS", "", "telnet:fd:{fd}", true,
         true, 38400},
        {"emulation rip", Lines("2", " rip "), "{fd}", "Some BBS", "", "telnet:fd:{fd}", true,
         false, 38400},
        {"emulation a word of no emulation", Lines("2", "ANSI-BBS"), "{fd}", "Some BBS", "", "",
         false, false, 0, "line 10 (emulation) is not a number"},
        {"handle -2", Lines("2", "1"), "-2", "Some BBS", "", "", false, false, 0,
         "line 2 (comm handle) is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int fds[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        open_.push_back(fds[0]);
        open_.push_back(fds[1]);
        std::string fd = std::to_string(fds[0]);
        std::vector<std::string> lines = c.Lines;
        lines[1] = Replace(c.Handle, fd);
        lines[3] = c.Bbs;
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        Dir.Write("door32.sys", text);
        setenv("DOOR32", "door32.sys", 1);
        if (c.KivaLine[0] != '\0') setenv("KivaLine", c.KivaLine, 1);
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        open_.insert(open_.end(), {in[0], in[1], out[0], out[1]});
        {
            StandardIo io;
            io.Lend(in[0], out[1]);
            ResetSession();
            Code = RunDoor(
                [] {
                    DetectHost();
                    ReadDropFiles();
                },
                c.Problem.empty() ? BodyEnd::Reached : BodyEnd::Early);
            io.Restore();
        }
        unsetenv("KivaLine");
        EXPECT_EQ(Code, 0);
        if (!c.Problem.empty()) {
            EXPECT_EQ(CountOnScreen(c.Problem), 1) << Screen();
            EXPECT_TRUE(Session.DropFileLine.Empty());
        } else {
            EXPECT_EQ(CountOnScreen("Error"), 0) << Screen();
            EXPECT_EQ(Session.DropFileLine.Str(), Replace(c.Line, fd));
            EXPECT_EQ(Session.AnsiMode, c.Ansi);
            EXPECT_EQ(Session.AvatarMode, c.Avatar);
            EXPECT_EQ(Session.ExitInfo.Baud, c.Baud);
            EXPECT_EQ(Session.ExitInfo.UserName.Str(), "JOHN SMITH");
        }
        for (int open : open_) close(open);
        open_.clear();
    }
}

// A local session (comm type 0) names no line, whatever the handle is.
TEST_F(Door32HandleTest, ALocalSessionLooksAtNoHandle) {
    int fd = Make(Given::RegularFile);
    Read("0", std::to_string(fd));
    EXPECT_EQ(Code, 0);
    EXPECT_EQ(CountOnScreen("Error"), 0) << Screen();
    EXPECT_TRUE(Session.DropFileLine.Empty());
}

TEST_F(Door32Test, MissingFileEndsWithAMessage) {
    setenv("DOOR32", "NOWHERE.SYS", 1);
    EXPECT_EQ(RunDoorEndingEarly([] {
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
    BbsFiles.DefaultLanguageFile = Dir.Path() + "/ENGLISH.RAL";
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
    EXPECT_EQ(RunDoorEndingEarly([this] {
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
    EXPECT_TRUE(Session.DropFileLine.Empty());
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
