// The text-file display: which version of a file is shown for each terminal
// and directory, where the more prompt falls for lines built to hit each
// counting rule, the prompt's answers and erasure, the stop keys, and files
// that are not files.
#include "door/sysop/text_display.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bbsfiles/bbs_fixtures.h"
#include "console/key_test_support.h"
#include "door/bbsfiles/language_texts.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/platform/ticks.h"
#include "output/output_fixture.h"

namespace door::test {
namespace {

using namespace std::string_literals;

const std::string Prompt = "Continue? [Yes/no/=]";

// The display's ends, as ShowTextFile gives them.
const TextOutcome ShownToTheEnd{TextResult::Shown};
const TextOutcome NotFound{TextResult::NotFound};
const TextOutcome StoppedAtPrompt{TextResult::StoppedAtPrompt};
TextOutcome StoppedBy(char key) {
    return {TextResult::StoppedByKey, key};
}
std::string Erase() {
    std::string e;
    for (int i = 0; i < 20; ++i) e += "\b \b";
    return e;
}

// n lines "Line 1" ... "Line n", each with CR LF.
std::string Lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "Line " + std::to_string(i) + "\r\n";
    return text;
}

class TextDisplayTest : public OutputTest {
  protected:
    void SetUp() override {
        OutputTest::SetUp();
        // The real clock: the caller answers from a thread of its own, and
        // a test clock would race through minutes while the door waits.
        InstallTestClock(nullptr);
        Start(Terminal::Plain);
        Session.ExitInfo.ScreenLength = 24;
        std::filesystem::create_directories(Dir.Path() + "/lang");
        std::filesystem::create_directories(Dir.Path() + "/prog");
        std::filesystem::create_directories(Dir.Path() + "/text");
        Session.LanguageTextPath = Dir.Path() + "/lang";
        Session.ProgramDir = Dir.Path() + "/prog/";
        Session.ConfigRa.TextPath = Dir.Path() + "/text";
    }
    void TearDown() override {
        RemoveDoorDevice();
        OutputTest::TearDown();
    }

    // Shows the file to a caller who reads along and, at each more prompt
    // that arrives, types the next of the answers. What the caller received
    // comes in Received.
    TextOutcome Show(std::string_view name, std::string_view stopKeys, bool paging,
                     const std::vector<std::string>& answers = {},
                     const std::string& prompt = Prompt) {
        std::atomic<bool> done{false};
        std::string got;
        std::thread caller([&] {
            size_t answered = 0, prompts = 0, searched = 0;
            char buffer[65536];
            while (!done) {
                pollfd p{CallerFd, POLLIN, 0};
                if (poll(&p, 1, 2) <= 0) continue;
                ssize_t n = read(CallerFd, buffer, sizeof buffer);
                if (n <= 0) continue;
                got.append(buffer, size_t(n));
                for (size_t at; (at = got.find(prompt, searched)) != std::string::npos;) {
                    ++prompts;
                    searched = at + prompt.size();
                }
                for (; answered < prompts && answered < answers.size(); ++answered)
                    SendFromCaller(answers[answered]);
            }
        });
        TextOutcome result = ShowTextFile(name, stopKeys, paging);
        done = true;
        caller.join();
        Received = got + ReadCaller();
        return result;
    }

    std::string Received;
    HangWatchdog Guard;
};

// Which file a bare name finds: the language's directory, then the
// program's, the current one and the BBS's text directory, each with the
// versions the caller's terminal takes.
TEST_F(TextDisplayTest, PicksTheVersionForTheTerminalAndTheFirstDirectoryThatHasOne) {
    struct Case {
        const char* What;
        bool Avatar, Ansi;
        std::vector<const char*> Files;  // relative to the working directory
        const char* Shown;               // the file whose bytes the caller gets
    };
    const Case cases[] = {
        {"AVATAR and ANSI",
         true,
         true,
         {"lang/LockOut.AVT", "lang/LockOut.ANS", "lang/LockOut.ASC"},
         "lang/LockOut.AVT"},
        {"ANSI only",
         false,
         true,
         {"lang/LockOut.AVT", "lang/LockOut.ANS", "lang/LockOut.ASC"},
         "lang/LockOut.ANS"},
        {"neither",
         false,
         false,
         {"lang/LockOut.AVT", "lang/LockOut.ANS", "lang/LockOut.ASC"},
         "lang/LockOut.ASC"},
        {"AVATAR without its file takes the ANSI one in the language's directory",
         true,
         false,
         {"lang/LockOut.ANS", "lang/LockOut.ASC"},
         "lang/LockOut.ANS"},
        {"but not in the program's",
         true,
         false,
         {"prog/LockOut.ANS", "prog/LockOut.ASC"},
         "prog/LockOut.ASC"},
        {"the language's ASCII version before the program's ANSI one",
         false,
         true,
         {"lang/LockOut.ASC", "prog/LockOut.ANS"},
         "lang/LockOut.ASC"},
        {"the program's directory before the current one",
         false,
         true,
         {"prog/LockOut.ANS", "LockOut.ANS", "text/LockOut.ANS"},
         "prog/LockOut.ANS"},
        {"the current directory before the BBS's text directory",
         false,
         true,
         {"LockOut.ASC", "text/LockOut.ANS"},
         "LockOut.ASC"},
        {"the BBS's text directory", true, true, {"text/LockOut.AVT"}, "text/LockOut.AVT"},
        {"names in any case", false, true, {"lang/lockout.ans"}, "lang/lockout.ans"},
        {"the bare name last", false, true, {"LockOut"}, "LockOut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (const char* file : c.Files) Dir.Write(file, std::string("bytes of ") + file + "\r\n");
        Session.AvatarMode = c.Avatar;
        Session.AnsiMode = c.Ansi;
        EXPECT_EQ(Show("LockOut", "", false), ShownToTheEnd);
        EXPECT_EQ(Received, std::string("bytes of ") + c.Shown + "\r\n");
        for (const char* file : c.Files) std::filesystem::remove(Dir.Path() + "/" + file);
    }
}

TEST_F(TextDisplayTest, NameWithExtensionOrPathIsTriedOnlyAsGiven) {
    Session.AnsiMode = true;
    Dir.Write("LockOut.ANS", "the ANSI file");
    Dir.Write("lang/LOCKOUT.TXT.ANS", "a candidate");
    EXPECT_EQ(Show("LOCKOUT.TXT", "", false), NotFound);
    EXPECT_EQ(Received, "");
    Dir.Write("lockout.txt", "the text file");
    EXPECT_EQ(Show("LOCKOUT.TXT", "", false), ShownToTheEnd);
    EXPECT_EQ(Received, "the text file");
    EXPECT_EQ(Show(Dir.Path() + "/LockOut.ANS", "", false), ShownToTheEnd);
    EXPECT_EQ(Received, "the ANSI file");
    EXPECT_EQ(Show("lang\\lockout.txt.ans", "", false), ShownToTheEnd);  // a DOS path
    EXPECT_EQ(Received, "a candidate");
}

TEST_F(TextDisplayTest, NoFileShowsNothing) {
    Session.AvatarMode = Session.AnsiMode = true;
    EXPECT_EQ(Show("LockOut", "S", true), NotFound);
    EXPECT_EQ(Received, "");
    EXPECT_TRUE(Session.StopKeys.Empty());
}

// A directory or a FIFO where a version belongs is no file: the next
// candidate is shown, and a FIFO nobody writes to cannot hold the door.
TEST_F(TextDisplayTest, DirectoryOrFifoInPlaceOfTheFileIsPassedOver) {
    Session.AnsiMode = true;
    Dir.Write("lang/LockOut.ASC", "plain");
    std::filesystem::create_directories(Dir.Path() + "/lang/LockOut.ANS");
    EXPECT_EQ(Show("LockOut", "", false), ShownToTheEnd);
    EXPECT_EQ(Received, "plain");
    std::filesystem::remove(Dir.Path() + "/lang/LockOut.ANS");

    ASSERT_EQ(mkfifo((Dir.Path() + "/lang/LockOut.ANS").c_str(), 0600), 0);
    EXPECT_EQ(Show("LockOut", "", false), ShownToTheEnd);
    EXPECT_EQ(Received, "plain");
    std::filesystem::remove(Dir.Path() + "/lang/LockOut.ASC");
    EXPECT_EQ(Show("LockOut", "", false), NotFound);
    EXPECT_EQ(Show(Dir.Path() + "/lang", "", false), NotFound);
}

// Where the prompt falls: the bytes before it are the page the counting
// rules allow. Each file is answered "=" at its first prompt.
TEST_F(TextDisplayTest, PromptFallsWhereTheRowCountReachesThePageLength) {
    const std::string a78(78, 'a'), a79(79, 'a'), a80(80, 'a'), a159(159, 'a'), a160(160, 'a');
    struct Case {
        const char* What;
        uint16_t PageLength;
        std::string Page;  // the bytes before the prompt
        std::string Rest;  // the bytes after it
    };
    const Case cases[] = {
        {"23 lines fill a page of 24", 24, Lines(1, 23), Lines(24, 30)},
        {"a line of 78 is one row", 3, a78 + "\r\nb\r\n", "c\r\n"},
        {"a line of 79 is two rows", 3, a79 + "\r\n", "b\r\n"},
        {"a line of 80 is two rows", 3, a80 + "\r\n", "b\r\n"},
        {"a line of 159 is two rows", 3, a159 + "\r\n", "b\r\n"},
        {"a line of 160 is three rows: its CR is the third wrap", 4, "x\r\n" + a160 + "\r",
         "\nb\r\n"},
        // The byte after column 80 is the wrap and leaves the column at 0, so
        // every row after the first takes 81 bytes.
        {"without line ends", 24, std::string(80 + 22 * 81, '\xFF'), std::string(100, '\xFF')},
        {"a form feed counts the page from 0", 3, "a\r\n\fb\r\nc\r\nd\r\n", "e\r\n"},
        {"a backspace goes back a column", 3, a78 + "\ba\r\nb\r\n", "c\r\n"},
        {"a backspace stops at column 1", 3, "\b\b\b" + a78 + "\r\nb\r\n", "c\r\n"},
        {"a bell takes no column", 3, a78 + "\a\r\nb\r\n", "c\r\n"},
        {"over several chunks, a line after a wrap starts at column 0", 5,
         a79 + "\r\n" + a79 + "\r\n" + a79 + "\r", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Dir.Write("PAGE.TXT", c.Page + c.Rest);
        Session.ExitInfo.ScreenLength = c.PageLength;
        EXPECT_EQ(Show("PAGE.TXT", "", true, {"="}), ShownToTheEnd);
        size_t at = Received.find(Prompt);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(Received.substr(at), Prompt + Erase() + c.Rest);
        // A form feed reaches the caller as the terminal's clear screen.
        if (c.Page.find('\f') == std::string::npos) {
            EXPECT_EQ(Received.substr(0, at), c.Page);
        }
    }
}

TEST_F(TextDisplayTest, PromptAnswers) {
    Dir.Write("PAGES.TXT", Lines(1, 60));
    struct Case {
        const char* What;
        std::vector<std::string> Answers;  // one entry for each prompt
        TextOutcome Result;
        std::string Shown;
    };
    const std::string prompt = Prompt + Erase();
    const Case cases[] = {
        {"Enter goes on a page at a time",
         {"\r", "\r"},
         ShownToTheEnd,
         Lines(1, 23) + prompt + Lines(24, 46) + prompt + Lines(47, 60)},
        {"Y and y go on",
         {"Y", "y"},
         ShownToTheEnd,
         Lines(1, 23) + prompt + Lines(24, 46) + prompt + Lines(47, 60)},
        {"= shows the rest without pauses",
         {"="},
         ShownToTheEnd,
         Lines(1, 23) + prompt + Lines(24, 60)},
        {"N stops", {"N"}, StoppedAtPrompt, Lines(1, 23) + prompt},
        {"n stops too", {"n"}, StoppedAtPrompt, Lines(1, 23) + prompt},
        {"other keys wait", {"x \x1B[A!n"}, StoppedAtPrompt, Lines(1, 23) + prompt},
        {"an extended key's code is no answer",
         {"\0N\0Y="s},
         ShownToTheEnd,
         Lines(1, 23) + prompt + Lines(24, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Show("PAGES.TXT", "S", true, c.Answers), c.Result);
        EXPECT_EQ(Received, c.Shown);
        // The stop keys end with the display, whatever its end.
        EXPECT_TRUE(Session.StopKeys.Empty());
    }
}

// The prompt is language text 68: its first three characters are the keys
// (continue, stop, no more pauses), the fourth a separator, the rest shown
// and erased again. Enter is always the continue key.
TEST_F(TextDisplayTest, PromptKeysAndTextComeFromLanguageText68) {
    struct Case {
        const char* Text68;
        std::vector<std::string> Answers;
        TextOutcome Result;
        std::string Shown;  // the bytes the caller receives
    };
    const std::string german = "Weiter? [Ja/nein/=]";
    std::string erase;
    for (size_t i = 0; i < german.size(); ++i) erase += "\b \b";
    const Case cases[] = {
        {"JN= Weiter? [Ja/nein/=]",
         {"yj", "\r"},
         ShownToTheEnd,
         Lines(1, 23) + german + erase + Lines(24, 46) + german + erase + Lines(47, 50)},
        {"JN= Weiter? [Ja/nein/=]", {"n"}, StoppedAtPrompt, Lines(1, 23) + german + erase},
        // Keys only: nothing is shown or erased, so the caller types ahead.
        {"JN=", {"\r="}, ShownToTheEnd, Lines(1, 50)},
        {"J", {"x\rj"}, ShownToTheEnd, Lines(1, 50)},
        {"J", {"x\r\0jj"s}, ShownToTheEnd, Lines(1, 50)},  // an extended key is no answer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text68);
        std::vector<std::string> texts(68, "text");
        texts[67] = c.Text68;
        Dir.Write("LANG.RAL", RalFile(texts));
        Dir.Write("LANGUAGE.RA",
                  LanguageRaRecord("Deutsch", Dir.Path() + "/LANG.RAL", Dir.Path() + "/lang"));
        Session.ExitInfo.Language = 1;
        LoadLanguage();
        ASSERT_EQ(GetLanguageText(68), c.Text68);
        Dir.Write("PAGES.TXT", Lines(1, 50));
        bool shown = std::string(c.Text68).size() > 4;
        if (!shown) SendFromCaller(c.Answers[0]);
        EXPECT_EQ(
            Show("PAGES.TXT", "", true, shown ? c.Answers : std::vector<std::string>{}, german),
            c.Result);
        EXPECT_EQ(Received, c.Shown);
        EXPECT_FALSE(KeyAvailable());
        CloseLanguageFile();
    }
}

// A page length too short for a prompt means no pauses.
TEST_F(TextDisplayTest, PageLengthBelowTwoMeansNoPauses) {
    Dir.Write("PAGES.TXT", Lines(1, 60));
    for (uint16_t length : {0, 1}) {
        Session.ExitInfo.ScreenLength = length;
        EXPECT_EQ(Show("PAGES.TXT", "", true), ShownToTheEnd);
        EXPECT_EQ(Received, Lines(1, 60));
    }
    Session.ExitInfo.ScreenLength = 2;
    EXPECT_EQ(Show("PAGES.TXT", "", true, {"="}), ShownToTheEnd);
    EXPECT_EQ(Received, Lines(1, 1) + Prompt + Erase() + Lines(2, 60));
}

TEST_F(TextDisplayTest, PagingOffSendsTheWholeFileWithoutPrompt) {
    std::string file;
    for (int i = 0; i < 1000; ++i) file += char(32 + i % 90);  // no line ends at all
    Dir.Write("LONG.TXT", file);
    EXPECT_EQ(Show("LONG.TXT", "", false), ShownToTheEnd);
    EXPECT_EQ(Received, file);
}

// A stop key that waits when the display starts ends it at once, and the
// key is the result; a key that is no stop key is dropped and the file goes on.
TEST_F(TextDisplayTest, StopKeyWaitingEndsTheDisplayWithItsKey) {
    Dir.Write("PAGES.TXT", Lines(1, 60));
    SendFromCaller("s");
    EXPECT_EQ(Show("PAGES.TXT", "sS", false), StoppedBy('s'));
    EXPECT_EQ(Received, "");
    EXPECT_TRUE(Session.StopKeys.Empty());

    ConPushTestKeys("S");  // the sysop's keyboard stops it as well
    EXPECT_EQ(Show("PAGES.TXT", "sS", true), StoppedBy('S'));
    EXPECT_EQ(Received, "");

    SendFromCaller("x");
    EXPECT_EQ(Show("PAGES.TXT", "sS", false), ShownToTheEnd);
    EXPECT_EQ(Received, Lines(1, 60));
}

// A stop key stops the display wherever the output meets it: at the start,
// in the page, or while the more prompt is written. Keys typed before it
// move it along, one key for each look the output takes; none of these
// leaves the caller at a prompt that was not shown in full.
TEST_F(TextDisplayTest, StopKeyStopsThePageAndThePromptWhereverItFalls) {
    Dir.Write("PAGES.TXT", Lines(1, 10));
    Session.ExitInfo.ScreenLength = 3;
    for (size_t before = 0; before <= 20; ++before) {
        SCOPED_TRACE(before);
        SendFromCaller(std::string(before, 'x') + "S");
        FossilLookAgain();  // the keys are on the line as the display starts
        EXPECT_EQ(Show("PAGES.TXT", "S", true), StoppedBy('S'));
        EXPECT_EQ(Received.find(Prompt + Erase()), std::string::npos);
        EXPECT_LT(Received.size(), (Lines(1, 2) + Prompt).size());
        EXPECT_TRUE(Session.StopKeys.Empty());
        EXPECT_FALSE(KeyAvailable());
    }
}

// With no stop keys armed, any key that waits at the end is the result.
TEST_F(TextDisplayTest, KeyWaitingAtTheEndIsTheResultWithoutStopKeys) {
    Dir.Write("SHORT.TXT", "short");
    SendFromCaller("q");
    EXPECT_EQ(Show("SHORT.TXT", "", false), StoppedBy('q'));
    EXPECT_EQ(Received, "short");
    EXPECT_FALSE(KeyAvailable());  // and the keys are flushed
}

// A stop key typed while a long file runs stops it, however long the file.
TEST_F(TextDisplayTest, StopKeyStopsALongFileWhileItRuns) {
    const size_t size = 4 << 20;
    Dir.Write("ENDLESS.TXT", std::string(size, 'z'));
    std::atomic<size_t> got{0};
    std::atomic<bool> done{false};
    std::thread caller([&] {
        bool sent = false;
        char buffer[65536];
        while (!done) {
            pollfd p{CallerFd, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            ssize_t n = read(CallerFd, buffer, sizeof buffer);
            if (n > 0) got += size_t(n);
            if (!sent && got > 10000) {
                sent = write(CallerFd, "S", 1) == 1;
            }
        }
    });
    TextOutcome result = ShowTextFile("ENDLESS.TXT", "S", false);
    done = true;
    caller.join();
    EXPECT_EQ(result, StoppedBy('S'));
    EXPECT_GT(got.load(), 10000u);
    EXPECT_LT(got.load(), size);
}

}  // namespace
}  // namespace door::test
