// kiva/input.h: keys as the caller's terminal sends them, with and without
// waiting, the line input and the yes-or-no question.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "api_fixture.h"
#include "kiva/kiva.h"

namespace kiva_test {
namespace {

// Feeds raw terminal bytes to a started door and checks what the kit's input calls make of them:
// key numbers, finished lines, yes-or-no answers and the echo. ReceivedFor sets up the host,
// starts the kit and runs a body, which usually sends its bytes first and then calls the input
// function that consumes them. Results come back through captured variables, while the echo is
// ReceivedFor's return value. The hang-up test uses RunEndingEarly directly, because its read must
// not return.
class InputApi : public DoorRun {
  protected:
    // Runs the body for an ANSI caller after Start; returns what the caller
    // received after Start's clear screen.
    std::string ReceivedFor(const std::function<void()>& body, const Door32Caller& caller = {}) {
        Door32Host(caller);
        EXPECT_EQ(Run([&] {
                      kiva::Start();
                      // Marks where Start's own output ends. Only the first bar is searched for,
                      // so a body may write bars itself; if the mark never arrived, everything
                      // received is returned and shows up in the failed comparison.
                      kiva::Write("|");
                      body();
                  }),
                  0);
        std::string got = Received();
        size_t from = got.find('|');
        return from == std::string::npos ? got : got.substr(from + 1);
    }
};

TEST_F(InputApi, GetKeyReadsTheCallersKeysAsThePcsKeys) {
    struct Case {
        const char* Name;
        std::string Sent;
        int Key;
    } cases[] = {
        {"a letter", "x", 'x'},
        {"Enter", "\r", kiva::KeyEnter},
        {"Backspace", "\b", kiva::KeyBackspace},
        {"Tab", "\t", kiva::KeyTab},
        {"a code page 437 letter", "\x82", 130},
        {"Up", "\x1B[A", kiva::KeyUp},
        {"Down", "\x1B[B", kiva::KeyDown},
        {"Right", "\x1B[C", kiva::KeyRight},
        {"Left", "\x1B[D", kiva::KeyLeft},
        {"Home", "\x1B[H", kiva::KeyHome},
        {"End", "\x1B[K", kiva::KeyEnd},
        {"DEL is the Del key", "\x7F", kiva::KeyDel},
        {"^V is Ins", "\x16", kiva::KeyIns},
        {"^R is PgUp", "\x12", kiva::KeyPgUp},
        {"^C is PgDn", "\x03", kiva::KeyPgDn},
        {"a PC key code sent as is", std::string("\0\x3B", 2), kiva::Extended(59)},
        {"Delete as VT220 sends it", "\x1B[3~", kiva::KeyDel},
        {"Insert as VT220 sends it", "\x1B[2~", kiva::KeyIns},
        {"Home as VT220 sends it", "\x1B[1~", kiva::KeyHome},
        {"End as xterm sends it", "\x1B[F", kiva::KeyEnd},
        {"Up in VT100's application mode", "\x1BOA", kiva::KeyUp},
        {"End in xterm's application mode", "\x1BOF", kiva::KeyEnd},
        {"PgDn", "\x1B[6~", kiva::KeyPgDn},
        {"F1 as VT100's PF1", "\x1BOP", kiva::KeyF1},
        {"F5", "\x1B[15~", kiva::KeyF5},
        {"F12", "\x1B[24~", kiva::KeyF12},
        {"a sequence that is no key arrives as nothing", "\x1B[200~z", 'z'},
        {"Escape alone", "\x1B", kiva::KeyEscape},
    };
    // All cases go out as one stream, so the kit must find the border between keys itself. Escape
    // alone has to stay last: with more bytes behind it, it could be taken for the start of a
    // sequence.
    std::string sent;
    for (const Case& c : cases) sent += c.Sent;
    std::vector<int> keys;
    ReceivedFor([&] {
        Send(sent);
        // One GetKey for each case. A sequence that is no key shares its case with the z behind
        // it; if it produced a key of its own, every later key would be off by one.
        for (size_t n = 0; n < std::size(cases); ++n) keys.push_back(kiva::GetKey());
    });
    ASSERT_EQ(keys.size(), std::size(cases));
    for (size_t n = 0; n < keys.size(); ++n) EXPECT_EQ(keys[n], cases[n].Key) << cases[n].Name;
}

TEST_F(InputApi, PollKeyAndKeyWaitingDoNotWait) {
    int before = 0, polled = kiva::NoKey, after = 0, read = 0;
    bool waiting = false, stillWaiting = false;
    ReceivedFor([&] {
        // Nothing has been sent yet, so PollKey must come back at once with NoKey.
        before = kiva::PollKey();
        Send("q");
        // The byte needs time to arrive, so this looks up to 2000 times with a millisecond's sleep
        // between, about two seconds before it gives up.
        for (int tries = 0; tries < 2000 && !waiting; ++tries) {
            waiting = kiva::KeyWaiting();
            if (!waiting) usleep(1000);
        }
        stillWaiting = kiva::KeyWaiting();  // looking takes nothing
        polled = kiva::PollKey();
        after = kiva::PollKey();
        TypeAhead("r");
        read = kiva::GetKey();
    });
    EXPECT_EQ(before, kiva::NoKey);
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(stillWaiting);
    EXPECT_EQ(polled, 'q');
    EXPECT_EQ(after, kiva::NoKey);
    EXPECT_EQ(read, 'r');
}

TEST_F(InputApi, FlushKeysDropsEveryKeyThatWaits) {
    int next = 0;
    ReceivedFor([&] {
        // The last key is a three-byte sequence. A flush that dropped only part of it would leave
        // '[' or 'A' to be read before the z.
        TypeAhead("abc\x1B[A");
        kiva::FlushKeys();
        Send("z");
        next = kiva::GetKey();
    });
    EXPECT_EQ(next, 'z');
}

TEST_F(InputApi, ReadLineTakesALineWithinItsLength) {
    struct Case {
        const char* Name;
        std::string Typed;
        // 0 takes no characters at all, and 1000 is held to 255.
        size_t Length;
        // A character beyond the length is neither kept nor echoed. A rubout echoes as back,
        // blank, back, and makes room again: at length 3, "abc", Backspace and "d" give "abd".
        std::string Line, Echo;
    } cases[] = {
        {"a line", "hello\r", 255, "hello", "hello\r\n"},
        {"held to its length", "abcdef\r", 3, "abc", "abc\r\n"},
        {"no room at all", "abc\r", 0, "", "\r\n"},
        {"Backspace", "ab\bc\r", 255, "ac", "ab\b \bc\r\n"},
        {"DEL, the Backspace of most terminals",
         "ab\x7F"
         "c\r",
         255, "ac", "ab\b \bc\r\n"},
        {"nothing to take back",
         "\b\x7F"
         "a\r",
         255, "a", "a\r\n"},
        {"room again after a rubout", "abc\bd\r", 3, "abd", "abc\b \bd\r\n"},
        {"^G, the Del of the editor keys",
         "ab\x07"
         "c\r",
         255, "ac", "ab\b \bc\r\n"},
        {"today's Delete and End keys never reach the line", "ab\x1B[3~c\x1B[4~d\r", 255, "acd",
         "ab\b \bcd\r\n"},
        {"control and cursor keys passed over", "a\x01\x02\x0E\x1B[Ab\x1B[D\r", 255, "ab",
         "ab\r\n"},
        {"a backquote", "a`f1:\r", 255, "a`f1:", "a`f1:\r\n"},
        {"a code page 437 letter", "caf\x82\r", 255, "caf\x82", "caf\x82\r\n"},
        {"at most the longest line", std::string(300, 'k') + "\r", 1000, std::string(255, 'k'),
         std::string(255, 'k') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string line = "not read";
        std::string echo = ReceivedFor([&] {
            Send(c.Typed);
            line = kiva::ReadLine(c.Length);
        });
        EXPECT_EQ(line, c.Line);
        EXPECT_EQ(echo, c.Echo);
    }
}

// The line editor on the three kinds of terminal: ANSI and AVATAR callers
// move in the line, a plain-text caller edits at its end.
TEST_F(InputApi, EditLineEditsWithTheCursorKeys) {
    struct Case {
        const char* Name;
        std::string Typed;
        // Stands in the line as if already typed, cut to Length: "hello" at length 3 starts as
        // "hel".
        std::string Default;
        char Mask;
        size_t Length;
        // Line is the result where the cursor can move, PlainLine where it cannot. "ab", Left, "c"
        // gives "acb" with a cursor and "abc" without; the Delete key on a plain terminal rubs out
        // the last character.
        std::string Line, PlainLine;
    } cases[] = {
        {"typed as ReadLine", "hello\r", "", 0, 255, "hello", "hello"},
        {"Left, then a character inserted", "ab\x1B[Dc\r", "", 0, 255, "acb", "abc"},
        {"Home and the Delete key", "abc\x1B[H\x1B[3~\r", "", 0, 255, "bc", "ab"},
        {"Ins types over", "abc\x1B[1~\x1B[2~XY\r", "", 0, 255, "XYc", "abcXY"},
        {"Backspace (DEL) in the middle", "abc\x1B[D\x7F\r", "", 0, 255, "ac", "ab"},
        {"the Delete key at the end takes nothing", "ab\x1B[3~c\x1B[4~d\r", "", 0, 255, "abcd",
         "acd"},
        {"Right and End stop at the end", "ab\x1B[C\x1BOF\r", "", 0, 255, "ab", "ab"},
        {"a default text, edited", "\b\bp\r", "hello", 0, 255, "help", "help"},
        {"a default text kept", "\r", "hello", 0, 255, "hello", "hello"},
        {"a default text longer than the line", "\r", "hello", 0, 3, "hel", "hel"},
        {"held to its length when inserting", "abcd\x1B[DX\r", "", 0, 3, "abc", "abc"},
        {"typing over needs no room", "abc\x1B[H\x16X\r", "", 0, 3, "Xbc", "abc"},
        {"a mask", "pw\x1B[Dx\r", "", '*', 255, "pxw", "pwx"},
    };
    const struct {
        const char* Name;
        int Emulation;
    } terminals[] = {{"ANSI", 1}, {"AVATAR", 2}, {"plain", 0}};
    for (const auto& terminal : terminals) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(terminal.Name) + ": " + c.Name);
            std::string line = "not read";
            std::string echo = ReceivedFor(
                [&] {
                    Send(c.Typed);
                    line = kiva::EditLine(c.Length, c.Default, c.Mask);
                },
                {.Emulation = terminal.Emulation});
            EXPECT_EQ(line, terminal.Emulation == 0 ? c.PlainLine : c.Line);
            // With a mask, none of the typed letters p, w and x may reach the screen, whatever the
            // terminal.
            if (c.Mask != 0) {
                EXPECT_EQ(echo.find_first_of("pwx"), std::string::npos) << echo;
            }
        }
    }
}

// What the caller's screen shows while the line is edited: the echo moves
// with backspaces and writes the rest of the line again.
TEST_F(InputApi, EditLineEchoesEachEdit) {
    struct Case {
        // In the first case Left sends one backspace, the inserted c is written with the b behind
        // it, and a backspace returns to the b; Enter writes that b again to reach the end before
        // the new line. After a deletion, a blank covers the character left over at the end.
        std::string Typed, Default, Echo;
    } cases[] = {
        {"ab\x1B[Dc\r", "", "ab\bcb\bb\r\n"},
        {"abc\x1B[H\x1B[3~\r", "", "abc\b\b\bbc \b\b\bbc\r\n"},
        {"\x7F!\r", "hey", "hey\b \b!\r\n"},
        {"`\r", "", "`\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        std::string echo = ReceivedFor([&] {
            Send(c.Typed);
            kiva::EditLine(255, c.Default);
        });
        EXPECT_EQ(echo, c.Echo);
    }
}

TEST_F(InputApi, ReadLineSpeaksTheCallersCharacterSet) {
    setenv("KivaCharset", "utf8", 1);
    std::string line;
    std::string echo = ReceivedFor([&] {
        // Nine bytes make six characters: C3 A9 becomes the single byte 82 and E2 94 80 becomes
        // C4. The line is handed over in code page 437, while the echo goes back in UTF-8.
        Send("caf\xC3\xA9 \xE2\x94\x80\r");
        line = kiva::ReadLine(20);
    });
    EXPECT_EQ(line, "caf\x82 \xC4");
    EXPECT_EQ(echo, "caf\xC3\xA9 \xE2\x94\x80\r\n");
}

TEST_F(InputApi, ACallerWhoHangsUpWhileTypingIsHandedBack) {
    Door32Host();
    bool returned = false;
    // Hanging up is no error, so the code is 0, yet the door ends inside ReadLine: the line that
    // sets returned must not be reached, and the half-typed text is not handed over.
    int code = RunEndingEarly([&] {
        kiva::Start();
        Send("half a li");
        HangUp();
        kiva::ReadLine();
        returned = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(returned);
}

TEST_F(InputApi, AskYesNoTakesYNOrEnterForTheDefault) {
    struct Case {
        std::string Typed;
        bool Default;
        bool Answer;
        // The capital in the brackets shows the default. The answer is echoed as a capital Y or N
        // even when Enter chose it, and other keys are passed over without an echo.
        std::string Shown;
    } cases[] = {
        {"y", true, true, "Sure? [Y/n] Y\r\n"},
        {"Y", false, true, "Sure? [y/N] Y\r\n"},
        {"n", true, false, "Sure? [Y/n] N\r\n"},
        {"\r", true, true, "Sure? [Y/n] Y\r\n"},
        {"\r", false, false, "Sure? [y/N] N\r\n"},
        {"x?\x1B[A\bq n", true, false, "Sure? [Y/n] N\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        // Starts as the opposite of the expected answer, so a question that was never asked fails.
        bool answer = !c.Answer;
        std::string shown = ReceivedFor([&] {
            Send(c.Typed);
            answer = kiva::AskYesNo("Sure?", c.Default);
        });
        EXPECT_EQ(answer, c.Answer);
        EXPECT_EQ(shown, c.Shown);
    }
}

TEST_F(InputApi, TheQuestionCarriesTheKitsCodes) {
    std::string shown = ReceivedFor([this] {
        Send("y");
        // The code in the question becomes a colour sequence instead of showing as text. With no
        // default given, Enter would mean yes, as the capital Y shows.
        kiva::AskYesNo("`f14:Play?");
    });
    EXPECT_EQ(shown, "\x1B[1;33mPlay? [Y/n] Y\r\n");
}

}  // namespace
}  // namespace kiva_test
