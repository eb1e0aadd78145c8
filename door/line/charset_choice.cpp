// The choice of the caller's character set and wrap at start-up: KivaCharset
// and KivaWrap, and for auto two position requests on the caller's line,
// whose answers tell how the terminal draws UTF-8 and where it wraps. An
// answer that comes after the wait is taken out of the keys by
// DropLateProbeAnswer (caller_charset.cpp).
#include "door/line/charset_choice.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/caller_charset.h"
#include "door/line/fossil.h"
#include "door/line/line_signals.h"
#include "door/line/line_state.h"
#include "door/platform/environment.h"
#include "door/platform/ticks.h"

namespace door {

namespace {

// About one second: a terminal answers a position request at once, so a
// line that says nothing in that time is taken for code page 437.
constexpr uint32_t ProbeTicks = 18;

// A box-drawing line (U+2500) in UTF-8 and a position request, written from
// the start of the row: a UTF-8 terminal draws one character and answers
// column 2, a code page 437 terminal draws three and answers column 4.
constexpr std::string_view ProbeText = "\r\xE2\x94\x80\x1B[6n";
// Then a blank written into column 80 and a second request: a terminal
// that wraps at once, as a PC screen does, answers column 1 of the next
// row; one that wraps late keeps its cursor in that row (column 80, or
// further on a wider terminal).
constexpr std::string_view WrapProbeText = "\r\x1B[79C \x1B[6n";
// What the probe drew is erased before the first screen: the row it
// started in, which is the row above after a wrap.
constexpr std::string_view ProbeErase = "\r\x1B[K";
constexpr std::string_view ProbeEraseAbove = "\x1B[A\r\x1B[K";

struct ProbeAnswers {
    bool Utf8 = false;
    bool WrapKnown = false;
    bool WrapsLate = false;
};

// Asks the terminal how it draws UTF-8, and how it wraps when askWrap. What
// arrives meanwhile, the answers or anything else, never reaches the keys.
ProbeAnswers AskTerminal(bool askWrap) {
    FossilSendText(ProbeText);
    if (askWrap) FossilSendText(WrapProbeText);
    FossilSendHeld();
    int asked = askWrap ? 2 : 1;
    CursorReport reports[2];
    int answered = 0;
    uint32_t start = BiosTicks();
    while (answered < asked && FossilCarrier() && !TerminateRequested()) {
        while (answered < asked && FossilByteReady())
            answered += reports[answered].Feed(FossilReceiveByte()) ? 1 : 0;
        // Unsigned: a counter that falls back below the start ends it too.
        if (answered == asked || BiosTicks() - start >= ProbeTicks) break;
        ReleaseTimeSlice();
    }
    ProbeAnswers result;
    result.Utf8 = answered >= 1 && reports[0].Column == 2;
    result.WrapKnown = answered == 2;
    result.WrapsLate = result.WrapKnown && reports[1].Column != 1;
    FossilSendText(result.WrapKnown && !result.WrapsLate ? ProbeEraseAbove : ProbeErase);
    FossilSendHeld();
    Line.ProbeAnswerDue = uint8_t(asked - answered);
    Line.ProbeGaveUpAt = BiosTicks();
    // An answer the wait ended in goes on with the caller's next input; one
    // longer than an answer can be is no answer, and is not held.
    std::string begun = answered < asked ? reports[answered].Begun() : "";
    Line.ProbeAnswerHeld =
        begun.size() <= sizeof Line.ProbeAnswerHeld.Chars ? begun : std::string();
    Line.ProbeHeldAt = Line.ProbeGaveUpAt;
    return result;
}

}  // namespace

void ChooseCallerCharset() {
    Session.LineCharset = CharsetCp437;
    Line.LineWrapsLate = false;
    Line.LineWrap = LineWrapState{};
    std::string wanted = UpCaseText(Trim(GetEnv("KivaCharset")));
    std::string wrap = UpCaseText(Trim(GetEnv("KivaWrap")));
    Session.CharsetChosen = !wanted.empty();
    // AVATAR commands carry binary parameters that must reach the caller as
    // they are, and an AVATAR terminal is a PC screen; a local session has
    // no caller's terminal.
    if (Session.AvatarMode || Session.LocalMode || FossilLineFd() < 0) return;
    // KivaWrap says how the terminal wraps where it cannot be asked.
    bool wrapSaid = wrap == "LATE" || wrap == "PC";
    Line.LineWrapsLate = wrap == "LATE";
    if (wanted == "UTF8" || wanted == "UTF-8") {
        Session.LineCharset = CharsetUtf8;
    } else if (wanted == "AUTO" && Session.AnsiMode) {
        ProbeAnswers answers = AskTerminal(!wrapSaid);
        if (answers.Utf8) Session.LineCharset = CharsetUtf8;
        if (!wrapSaid) Line.LineWrapsLate = answers.WrapsLate;
    }
}

}  // namespace door
