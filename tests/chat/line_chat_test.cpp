// The line chat in a door session: what the caller receives and the local
// screen shows for each side's keys, the word wrap, the results, and the
// capture file's exact contents.
#include "door/chat/line_chat.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "chat/chat_test_support.h"
#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/line/local_console.h"

namespace door::test {
namespace {

// The two line ends put the start text on row 3 of the screen; the text itself is the one
// StartChatSession sets.
constexpr char Opened[] = "\r\n\r\nChat started\r\n";
constexpr char End[] = "\r\nChat ended\r\n";
// ANSI colours of the two sides: light red from grey, then cyan, then light red.
constexpr char AnsiSysop[] = "\x1B[1;31m";
// The 0 takes off the bold that the sysop's colour sets; without it the caller's text would be
// light cyan, attribute 11, and not 3.
constexpr char AnsiCaller[] = "\x1B[0;36m";

class LineChatTest : public ChatTest {};

TEST_F(LineChatTest, EachSideTypesInItsOwnColour) {
    StartChatSession(Terminal::Ansi);
    Play({Sysop("Hi"), Caller("yo!"), Sysop("\r\x1B")});
    EXPECT_EQ(LineChat(), ChatResult::Ended);
    // A colour is sent only when the typing side changes: one code covers both letters of "Hi",
    // and the sysop's Enter brings the sysop's colour back.
    EXPECT_EQ(ReadCaller(), std::string(Opened) + AnsiSysop + "Hi" + AnsiCaller + "yo!" +
                                AnsiSysop + "\r\n" + End);
    // The sysop's own screen also has the help line the caller never sees.
    EXPECT_EQ(ScreenRow(3).substr(0, 12), "Chat started");
    EXPECT_EQ(ScreenRow(4).substr(0, 51), "\xFE Press ^A for capture, or ^S for splitscreen chat.");
    EXPECT_EQ(ScreenRow(5).substr(0, 6), "Hiyo! ");
    EXPECT_EQ(ScreenAttr(1, 5), 12);
    EXPECT_EQ(ScreenAttr(3, 5), 3);
}

TEST_F(LineChatTest, PlainCallerGetsNoColoursAndNoSplitScreen) {
    StartChatSession(Terminal::Plain);
    // ^S cannot switch a plain caller to the split screen: it is dropped.
    Play({Sysop("a\x13"), Caller("b"), Sysop("c\x1B")});
    EXPECT_EQ(LineChat(), ChatResult::Ended);
    EXPECT_EQ(ReadCaller(), std::string(Opened) + "abc" + End);
}

struct EndCase {
    const char* name;
    Terminal terminal;
    bool emsiChat;
    std::string keys;  // the sysop's, after "x"
    ChatResult result;
};

// GoogleTest finds this by the type of its argument and prints the case's name in messages instead
// of the bytes of the struct.
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class LineChatEnd : public LineChatTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LineChatEnd, SysopEndsTheChat) {
    const EndCase& c = GetParam();
    StartChatSession(c.terminal);
    // These two fields let ^S switch even on a plain terminal; the same terminal without them
    // drops the key, and that row needs an Escape to end the chat.
    if (c.emsiChat) {
        Session.ExitInfo.EmsiSession = 1;
        Session.ExitInfo.EmsiCapabilities = "zap,cht,tab";
    }
    Play({Sysop("x" + c.keys)});
    EXPECT_EQ(LineChat(), c.result);
    std::string got = ReadCaller();
    // End is 14 characters and sizeof counts its zero byte as well, hence the - 1. A shorter text
    // must stop the test here, since the subtraction below would wrap round to a huge position.
    ASSERT_GE(got.size(), sizeof End - 1);
    EXPECT_EQ(got.substr(got.size() - (sizeof End - 1)), End);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineChatEnd,
    ::testing::Values(
        EndCase{"Escape", Terminal::Ansi, false, "\x1B", ChatResult::Ended},
        EndCase{"CtrlSForAnsi", Terminal::Ansi, false, "\x13", ChatResult::Switch},
        EndCase{"CtrlSForAvatar", Terminal::Avatar, false, "\x13", ChatResult::Switch},
        EndCase{"CtrlSForEmsiChat", Terminal::Plain, true, "\x13", ChatResult::Switch},
        EndCase{"CtrlSIgnoredForPlain", Terminal::Plain, false, "\x13\x1B", ChatResult::Ended},
        // An extended key's code is what the end test sees.
        EndCase{"AltR", Terminal::Ansi, false, ExtendedKey(scan::AltR), ChatResult::Switch},
        EndCase{"AltBracket", Terminal::Ansi, false, std::string("\0\x1B", 2), ChatResult::Ended}),
    [](const ::testing::TestParamInfo<EndCase>& end) { return std::string(end.param.name); });

TEST_F(LineChatTest, CallersEndKeysAndControlBytesDoNothing) {
    StartChatSession(Terminal::Ansi);
    // ^S, ^A, ^K, ^V, a backquote, DEL and an Up key from the caller.
    Play({Caller(std::string("\x13\x01\x0B\x16`\x7F\x1B[A", 9) + "ok"), Sysop("\x1B")});
    EXPECT_EQ(LineChat(), ChatResult::Ended);
    // The chat opens in the sysop's colour although the caller types first, and the sysop's Escape
    // brings it back before the end text.
    EXPECT_EQ(ReadCaller(), std::string(Opened) + AnsiSysop + AnsiCaller + "ok" + AnsiSysop + End);
    EXPECT_FALSE(Dir.Exists("ok"));
}

TEST_F(LineChatTest, BackspaceRubsOutOnlyWhatTheLineHolds) {
    StartChatSession(Terminal::Plain);
    Play({Sysop("ab\b\b\bc\x1B")});
    LineChat();
    // Each rub-out is a step back, a blank and a step back. Three backspaces give only two of
    // them, for "b" and "a"; the third finds the line empty and sends nothing.
    EXPECT_EQ(ReadCaller(), std::string(Opened) + "ab\b \b\b \bc" + End);
}

TEST_F(LineChatTest, SysopsBellGoesToTheCaller) {
    StartChatSession(Terminal::Plain);
    // The caller's ^G is the Del key: an extended key, shown as nothing.
    Play({Sysop("\a"), Caller("\a"), Sysop("\x1B")});
    LineChat();
    EXPECT_EQ(ReadCaller(), std::string(Opened) + "\a" + End);
}

TEST_F(LineChatTest, UnbrokenWordOfSeventyNineStartsANewLine) {
    StartChatSession(Terminal::Plain);
    std::string word(79, 'w');
    Play({Sysop(word + "z\x1B")});
    LineChat();
    // With no blank or hyphen in the line there is no word to move, so nothing is rubbed out and
    // the "z" just starts the next line.
    EXPECT_EQ(ReadCaller(), std::string(Opened) + word + "\r\nz" + End);
}

TEST_F(LineChatTest, LastWordMovesToTheNextLine) {
    StartChatSession(Terminal::Plain);
    std::string first = std::string(70, 'a') + " " + "bcdefgh";  // 78 characters
    Play({Sysop(first), Caller("i"), Sysop("j\x1B")});
    LineChat();
    // The 79th character completes "bcdefghi": it is rubbed out from the
    // end of the line and written again at the start of the next.
    std::string rubOut;
    for (int i = 0; i < 8; ++i) rubOut += "\b \b";
    // The moved word holds letters of both sides, seven of the sysop's and the caller's "i": the
    // wrap goes by the line and not by who typed.
    EXPECT_EQ(ReadCaller(), std::string(Opened) + first + "i" + rubOut + "\r\nbcdefghij" + End);
}

TEST_F(LineChatTest, HyphenBreaksALineToo) {
    StartChatSession(Terminal::Plain);
    std::string first = std::string(75, 'a') + "-xyz";  // 79 characters
    Play({Sysop(first + "\x1B")});
    LineChat();
    // The 79th character triggers the wrap: the hyphen stays as the 76th, and the three letters
    // after it are rubbed out and written again below.
    EXPECT_EQ(ReadCaller(), std::string(Opened) + first + "\b \b\b \b\b \b\r\nxyz" + End);
}

// A caller's line noise: every byte value, many times over.
std::string EveryByte(int rounds) {
    // 37 and 255 have no common factor, so each round holds every value from 1 to 255 exactly
    // once, and never 0. The first byte of round 0 is 37 % 255 + 1 = 38; r shifts the values by
    // one each round.
    std::string bytes;
    for (int r = 0; r < rounds; ++r)
        for (int b = 1; b < 256; ++b) bytes += char((b * 37 + r) % 255 + 1);
    return bytes;
}

// -- Capture file --

constexpr char Opening[] =
    "\r\n"
    "\xFE Logfile opened at 17:30:00 on 22-Dec-26\r\n"
    "\xFE Chatting with user: JOHN SMITH\r\n";

std::string Rule() {
    return std::string(79, '\xC4') + "\r\n";
}

TEST_F(LineChatTest, CaptureHoldsEachFinishedLineAndTheLastOneAtTheEnd) {
    StartChatSession(Terminal::Ansi);
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the "c" of the name is one.
    Play({Sysop("\x01"
                "chat.log\r"
                "hello\r"),
          Caller("hi there\r"), Sysop("bye\x1B")});
    LineChat();
    // The name typed at the prompt is not part of the capture. "bye" had no Enter: the end of the
    // chat writes the open line and its line end.
    EXPECT_EQ(Dir.Read("chat.log"), std::string(Opening) + Rule() +
                                        "hello\r\n"
                                        "hi there\r\n"
                                        "bye\r\n");
    std::string screen = Screen();
    EXPECT_NE(screen.find("\xFE Logfilename: chat.log"), std::string::npos);
    EXPECT_NE(screen.find("\xFE Logfile created."), std::string::npos);
    EXPECT_NE(screen.find("\xFE Logfile closed."), std::string::npos);
    // The prompt and messages are the sysop's only.
    EXPECT_EQ(ReadCaller().find("Logfile"), std::string::npos);
}

TEST_F(LineChatTest, CaptureNamesTheCallerAsTheScreensShowTheName) {
    StartChatSession(Terminal::Plain);
    // The length 11 is given because the name holds a zero byte. Escape, zero and DEL each come
    // out as one "?" below.
    Session.ExitInfo.UserName = std::string("JOHN\x1B[2J\0X\x7F", 11);
    Play({Sysop("\x01n.log\r\x1B")});
    LineChat();
    std::string capture = Dir.Read("n.log");
    EXPECT_NE(capture.find("\xFE Chatting with user: JOHN?[2J?X?\r\n"), std::string::npos)
        << capture;
}

TEST_F(LineChatTest, CaptureAppendsToAnExistingFile) {
    StartChatSession(Terminal::Plain);
    Dir.Write("CHAT.LOG", "earlier\r\n");
    Play({Sysop("\x01  CHAT.LOG  \rnow\r\x1B")});
    LineChat();
    // "now" was finished by Enter, so the line open at the end is empty and adds a bare line end.
    // The blanks typed round the name are not part of it.
    EXPECT_EQ(Dir.Read("CHAT.LOG"), "earlier\r\n" + std::string(Opening) + Rule() +
                                        "now\r\n"
                                        "\r\n");
    EXPECT_NE(Screen().find("\xFE Appending to existing logfile."), std::string::npos);
}

TEST_F(LineChatTest, ClosingMidLineWritesThePartialLine) {
    StartChatSession(Terminal::Plain);
    Play({Sysop("\x01"
                "c.txt\rhalf"),
          Sysop("\x01"), Sysop(" more\r\x1B")});
    LineChat();
    // The second ^A closes the file with the open line, so " more" and the end of the chat add
    // nothing to it.
    EXPECT_EQ(Dir.Read("c.txt"), std::string(Opening) + Rule() + "half\r\n");
    // The caller's screen knows nothing of the capture.
    EXPECT_EQ(ReadCaller(), std::string(Opened) + "half more\r\n" + End);
}

TEST_F(LineChatTest, WrappedLinesGoToTheCaptureAsShown) {
    StartChatSession(Terminal::Plain);
    std::string word(79, 'w');
    std::string words = std::string(70, 'a') + " bcdefghij";
    Play({Sysop("\x01w.txt\r" + word + words + "\x1B")});
    LineChat();
    // The 79 w's fill one line. In the next, "bcdefghi" reaches column 79 and moves down, so the
    // captured line keeps the 70 letters and the blank, and "j" joins the word below.
    EXPECT_EQ(Dir.Read("w.txt"), std::string(Opening) + Rule() + word + "\r\n" +
                                     std::string(70, 'a') + " \r\n" + "bcdefghij\r\n");
}

TEST_F(LineChatTest, CaptureHoldsOnlyWhatWasShown) {
    StartChatSession(Terminal::Plain);
    std::vector<Turn> turns = {Sysop("\x01noise.log\r")};
    for (int i = 0; i < 4; ++i) turns.push_back(Caller(EveryByte(4)));
    turns.push_back(Sysop("\x1B"));
    Play(turns);
    EXPECT_EQ(LineChat(), ChatResult::Ended);
    std::string capture = Dir.Read("noise.log");
    // The heading and the rule come to 160 bytes, so more than 200 shows that typed text got into
    // the file.
    ASSERT_GT(capture.size(), 200u);
    std::string lines = capture.substr(capture.find(Rule()) + Rule().size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // Unsigned, since bytes from 128 up may be negative as char and would fail the test for 32
        // and over.
        auto b = uint8_t(lines[i]);
        bool lineEnd =
            lines.compare(i, 2, "\r\n") == 0 || (i > 0 && lines.compare(i - 1, 2, "\r\n") == 0);
        ASSERT_TRUE(lineEnd || (b >= 32 && b != '`' && b != 127))
            << "byte " << int(b) << " at " << i;
    }
    // Every line as it was shown: at most 79 characters.
    for (size_t at = 0, end; (end = lines.find("\r\n", at)) != std::string::npos; at = end + 2)
        EXPECT_LE(end - at, 79u);
}

TEST_F(LineChatTest, CallersCtrlADoesNotOpenACapture) {
    StartChatSession(Terminal::Plain);
    Play({Caller("\x01"), Sysop("\x1B")});
    LineChat();
    EXPECT_EQ(Screen().find("Logfilename"), std::string::npos);
}

struct BadNameCase {
    const char* name;
    std::string typed;
    const char* message;
};

void PrintTo(const BadNameCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureName : public LineChatTest, public ::testing::WithParamInterface<BadNameCase> {};

TEST_P(CaptureName, GivesItsMessageAndTheChatGoesOn) {
    const BadNameCase& c = GetParam();
    StartChatSession(Terminal::Plain);
    ASSERT_EQ(mkdir((Dir.Path() + "/adir").c_str(), 0755), 0);
    Play({Sysop("\x01" + c.typed + "\r"), Sysop("still here\x1B")});
    EXPECT_EQ(LineChat(), ChatResult::Ended);
    EXPECT_NE(Screen().find(c.message), std::string::npos) << Screen();
    EXPECT_EQ(ReadCaller(), std::string(Opened) + "still here" + End);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaptureName,
    ::testing::Values(BadNameCase{"Directory", "adir", "\xFE Error creating file."},
                      BadNameCase{"NoSuchDirectory", "nodir/x.log", "\xFE Error creating file."},
                      BadNameCase{"Blank", "   ", "\xFE CANCELED"},
                      BadNameCase{"Empty", "", "\xFE CANCELED"}),
    [](const ::testing::TestParamInfo<BadNameCase>& bad) { return std::string(bad.param.name); });

// A file no one may write, the superuser included (the tests may run as root).
TEST_F(LineChatTest, UnwritableCaptureFileGivesTheErrorMessage) {
    const std::string path = "/sys/kernel/notes";
    int probe = open(path.c_str(), O_WRONLY);
    if (probe >= 0) close(probe);
    // The error must come from a file that exists and refuses writing, so the test is skipped if
    // the file opens or is absent.
    if (probe >= 0 || access(path.c_str(), F_OK) != 0) GTEST_SKIP() << path << " is writable here";
    StartChatSession(Terminal::Plain);
    Play({Sysop("\x01" + path + "\r"), Sysop("x\x1B")});
    EXPECT_EQ(LineChat(), ChatResult::Ended);
    EXPECT_NE(Screen().find("\xFE Error creating file."), std::string::npos);
}

TEST_F(LineChatTest, LongCaptureNameIsTakenWhole) {
    StartChatSession(Terminal::Plain);
    // Longer than three rows of the screen, yet under the 255 bytes Linux commonly allows for a
    // file name; the name on disk shows that nothing was cut.
    std::string name(252, 'n');
    Play({Sysop("\x01" + name + "\r"), Sysop("x\x1B")});
    EXPECT_EQ(LineChat(), ChatResult::Ended);
    EXPECT_TRUE(Dir.Exists(name));
    EXPECT_NE(Screen().find("\xFE Logfile created."), std::string::npos);
}

}  // namespace
}  // namespace door::test
