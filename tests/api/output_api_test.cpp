// kiva/output.h: what each kind of caller receives for text, the kit's
// codes, colours, moves and clears, and the display files.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "api_fixture.h"
#include "kiva/kiva.h"

namespace kiva_test {
namespace {

// Runs calls of the kit inside a door session and compares the bytes the caller receives with
// exact strings. Each test hands a body to ReceivedFor, which sets up a Door32 caller with the
// wanted emulation, runs the body after Start and gives back what was sent after a marker. The
// display tests first write files for ShowFile to find and carry its outcome out of the body by
// reference. Format returns its text directly, so its tests run without a door.
class OutputApi : public DoorRun {
  protected:
    // What a caller of the emulation (0 plain, 1 ANSI, 2 AVATAR) receives
    // for the body after Start, without Start's clear screen.
    std::string ReceivedFor(int emulation, const std::function<void()>& body) {
        Door32Caller caller;
        caller.Emulation = emulation;
        Door32Host(caller);
        EXPECT_EQ(Run([&] {
                      kiva::Start();
                      // The bar marks where Start's output ends. It also leaves the cursor at
                      // column 2 of row 1, and the expected moves count from there.
                      kiva::Write("|");
                      body();
                  }),
                  0);
        std::string got = Received();
        // The first bar is the marker, so later bars sent by the body are kept. If no bar arrived,
        // the whole output is returned and shows up in the failed comparison.
        size_t from = got.find('|');
        return from == std::string::npos ? got : got.substr(from + 1);
    }
};

// The values are the emulation numbers and also the indexes into Sent in the colour test, so the
// two orders must agree.
constexpr int Plain = 0, Ansi = 1, Avatar = 2;

TEST_F(OutputApi, WriteCarriesOutTheCodesAndWriteTypedShowsTextAsTyped) {
    struct Case {
        const char* Name;
        // A plain function pointer takes only lambdas that capture nothing.
        void (*Body)();
        std::string Sent;
    } cases[] = {
        {"a colour code and a doubled backquote", [] { kiva::Write("`f14:x``y"); },
         "\x1B[1;33mx`y"},
        {"a line", [] { kiva::WriteLine("abc"); }, "abc\r\n"},
        {"an empty line", [] { kiva::WriteLine(); }, "\r\n"},
        {"a caller's field",
         [] {
             // The literal is split because A is a hex digit: unsplit, the escape would read as
             // \x06A. The pair \x06 and A becomes the caller's name, and the full stop is sent as
             // it stands.
             kiva::Write(
                 "Hi \x06"
                 "A.");
         },
         "Hi Ann Example."},
        {"typed text drives nothing",
         [] {
             // Split before b for the same reason, b being a hex digit. The bytes \x01, \x7F and
             // \x1B each arrive as a question mark, so [2J is mere text and clears nothing, and
             // the backquote code is shown instead of obeyed.
             kiva::WriteTyped(
                 "a`f14:\x01"
                 "b\x7F\x1B[2J");
         },
         "a`f14:?b??[2J"},
        // Five characters start at column 39; the cursor stood at column 2.
        {"centred", [] { kiva::Write("`C:Hello"); },
         "\x1B[37C"
         "Hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReceivedFor(Ansi, c.Body), c.Sent);
    }
}

TEST_F(OutputApi, ColoursMovesAndClearsReachEachCallerInItsTerminalsCodes) {
    struct Case {
        const char* Name;
        void (*Body)();
        // AVATAR gets a colour as a whole attribute byte, background in the high half: blue
        // background gives \x13, which is 1 over the foreground 3 already in force. Blinking
        // follows as a code of its own. A plain caller gets no colours, and a move to column 5 of
        // row 3 becomes two line ends and four blanks.
        std::string Sent[3];  // plain, ANSI, AVATAR
    } cases[] = {
        {"foreground", [] { kiva::SetColour(kiva::Yellow); }, {"", "\x1B[1;33m", "\x16\x01\x0E"}},
        {"blinking",
         [] { kiva::SetColour(kiva::LightRed + kiva::Blink); },
         {"", "\x1B[1;5;31m", "\x16\x01\x0C\x16\x02"}},
        {"background", [] { kiva::SetBackground(kiva::Blue); }, {"", "\x1B[44m", "\x16\x01\x13"}},
        {"cursor down and along",
         [] { kiva::GotoXY(5, 3); },
         {"\r\n\r\n    ", "\x1B[3;5H", "\x16\x08\x03\x05"}},
        {"to the end of the row", [] { kiva::ClearToEndOfLine(); }, {"", "\x1B[K", "\x16\x07"}},
        {"the screen",
         [] { kiva::ClearScreen(); },
         {":\b \b\x16\x01\x03\x0C", ":\b \b\x1B[0;36m\x1B[2J\x1B[H", ":\b \b\x16\x01\x03\x0C"}},
    };
    for (const Case& c : cases) {
        for (int emulation : {Plain, Ansi, Avatar}) {
            SCOPED_TRACE(std::string(c.Name) + ", emulation " + std::to_string(emulation));
            // The emulation number picks the expected string, so every case runs three times.
            EXPECT_EQ(ReceivedFor(emulation, c.Body), c.Sent[emulation]);
        }
    }
}

TEST_F(OutputApi, GotoXYIsHeldToTheScreen) {
    // From column 2 of row 1 (after the "|"): row 99 is row 23, the last the
    // door may use while the status line is shown; column 0 is column 1.
    EXPECT_EQ(ReceivedFor(Ansi, [] { kiva::GotoXY(0, 99); }), "\x1B[23H");
    // Column 200 is held to 80. The row does not change, so the move goes out as a step forward:
    // 80 - 2 = 78.
    EXPECT_EQ(ReceivedFor(Ansi, [] { kiva::GotoXY(200, 1); }), "\x1B[78C");
}

// Formatted text: fields filled in order, each kind of value, widths and
// precision; a format that does not fit its values throws.
TEST(FormatApi, FillsTheFormatsFields) {
    EXPECT_EQ(kiva::Format("{} of {}", 3, 10u), "3 of 10");
    EXPECT_EQ(kiva::Format("[{:>5}|{:<4}|{:^5}]", 42, "ab", 'x'), "[   42|ab  |  x  ]");
    // 2.25 is exact in binary, so one decimal is a true tie and goes to the even digit, 2.2 and
    // not 2.3.
    EXPECT_EQ(kiva::Format("{:03} {:.1f} {}", 7, 2.25, true), "007 2.2 true");
    // Bytes above 127 pass through unchanged, from a string and from a view.
    EXPECT_EQ(kiva::Format("{} {}", std::string("\xC4\xC4"), std::string_view("\xFE")),
              "\xC4\xC4 \xFE");
    EXPECT_EQ(kiva::Format("{:x} {}", 255ull, -5LL), "ff -5");
    EXPECT_EQ(kiva::Format("{{}}"), "{}");
    EXPECT_EQ(kiva::Format("{1}{0}", 'a', 'b'), "ba");
    // The second field has no value. The mistake shows at run time as an exception, not when
    // compiling.
    EXPECT_THROW(kiva::Format("{} {}", 1), std::runtime_error);
    EXPECT_THROW(kiva::Format("{:q}", 1), std::runtime_error);
}

TEST_F(OutputApi, WriteFormatWritesWithTheKitsCodes) {
    // The colon in the colour code lies outside the braces, so formatting leaves it alone. The
    // code is carried out afterwards, on the finished text.
    EXPECT_EQ(ReceivedFor(Ansi, [] { kiva::WriteFormat("`f14:{:>3}", 5); }), "\x1B[1;33m  5");
}

class ShowFileApi : public OutputApi {};

TEST_F(ShowFileApi, TheVersionForTheCallersTerminal) {
    // The stored names differ in case from some of the names asked for: NEWS must find news.asc
    // for the plain caller, and news must find NEWS.ANS. A name without an extension does not find
    // notes.txt.
    WriteFile("NEWS.ANS", "ansi news\r\n");
    WriteFile("news.asc", "plain news\r\n");
    WriteFile("notes.txt", "notes\r\n");
    struct Case {
        int Emulation;
        const char* Name;
        kiva::ShowResult Result;
        std::string Sent;
    } cases[] = {
        {Ansi, "NEWS", kiva::ShowResult::Shown, "ansi news\r\n"},
        {Ansi, "news", kiva::ShowResult::Shown, "ansi news\r\n"},
        {Plain, "NEWS", kiva::ShowResult::Shown, "plain news\r\n"},
        {Ansi, "notes.txt", kiva::ShowResult::Shown, "notes\r\n"},
        {Ansi, "notes", kiva::ShowResult::NotFound, ""},
        {Ansi, "NOTHING", kiva::ShowResult::NotFound, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        kiva::ShowOutcome outcome;
        std::string name = c.Name;
        // The false turns paging off, so no more prompt mixes with the bytes compared.
        EXPECT_EQ(ReceivedFor(c.Emulation, [&] { outcome = kiva::ShowFile(name, false); }), c.Sent);
        EXPECT_EQ(outcome.Result, c.Result);
    }
}

TEST_F(ShowFileApi, AStopKeyEndsTheDisplayAndOthersArePassedOver) {
    WriteFile("LONG.ASC", std::string(4000, 'x'));
    struct Case {
        const char* Typed;
        kiva::ShowResult Result;
        char Key;
        size_t Shown;
    } cases[] = {
        {"S", kiva::ShowResult::StoppedByKey, 'S', 0},
        {"q", kiva::ShowResult::Shown, 0, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        kiva::ShowOutcome outcome;
        std::string sent = ReceivedFor(Plain, [&] {
            TypeAhead(c.Typed);
            // The escape ends before S, which is no hex digit, so the string holds two characters.
            // S is waiting before the display starts and stops it with nothing sent, while q is
            // passed over and leaves Key at 0.
            outcome = kiva::ShowFile("LONG", false, "\x01S");
        });
        EXPECT_EQ(outcome.Result, c.Result);
        EXPECT_EQ(outcome.Key, c.Key);
        EXPECT_EQ(sent, std::string(c.Shown, 'x'));
    }
}

TEST_F(ShowFileApi, AKeyTypedAheadEndsADisplayWithoutStopKeys) {
    WriteFile("SHORT.ASC", "short\r\n");
    kiva::ShowOutcome outcome;
    std::string sent = ReceivedFor(Plain, [&] {
        TypeAhead("z");
        outcome = kiva::ShowFile("SHORT", false);
    });
    // The key does not cut this short file: all of it arrives, although the result says a key
    // stopped it.
    EXPECT_EQ(sent, "short\r\n");
    EXPECT_EQ(outcome.Result, kiva::ShowResult::StoppedByKey);
    EXPECT_EQ(outcome.Key, 'z');
}

// A control key typed ahead is a key like any other: ^B is not taken for
// the caller's answer at a more prompt that never came.
TEST_F(ShowFileApi, AControlKeyTypedAheadIsGivenBackAsTheKey) {
    WriteFile("SHORT.ASC", "short\r\n");
    kiva::ShowOutcome outcome;
    std::string sent = ReceivedFor(Plain, [&] {
        TypeAhead("\x02");
        outcome = kiva::ShowFile("SHORT", false);
    });
    EXPECT_EQ(sent, "short\r\n");
    EXPECT_EQ(outcome.Result, kiva::ShowResult::StoppedByKey);
    EXPECT_EQ(outcome.Key, '\x02');
}

TEST_F(ShowFileApi, PagingWaitsAtEachPageForTheMorePrompt) {
    std::string file;
    // Forty lines make one full page of 22 and a rest of 18, so a single answer is enough to reach
    // the end.
    for (int n = 1; n <= 40; ++n) file += "line " + std::to_string(n) + "\r\n";
    WriteFile("PAGES.ASC", file);
    const std::string prompt = "Continue? [Yes/no/=]";
    struct Case {
        const char* Typed;
        kiva::ShowResult Result;
        bool LastLineShown;
    } cases[] = {
        {"N", kiva::ShowResult::StoppedAtPrompt, false},
        {"=", kiva::ShowResult::Shown, true},
        {"\r", kiva::ShowResult::Shown, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        kiva::ShowOutcome outcome;
        std::string sent = ReceivedFor(Plain, [&] {
            Send(c.Typed);
            outcome = kiva::ShowFile("PAGES");
        });
        EXPECT_EQ(outcome.Result, c.Result);
        // The caller's 23 rows: 22 lines, then the prompt on the 23rd.
        EXPECT_EQ(sent.find("line 22\r\n" + prompt), file.find("line 22"));
        EXPECT_EQ(sent.find("line 23") == std::string::npos, c.Result != kiva::ShowResult::Shown);
        EXPECT_EQ(sent.find("line 40\r\n") != std::string::npos, c.LastLineShown);
    }
}

}  // namespace
}  // namespace kiva_test
