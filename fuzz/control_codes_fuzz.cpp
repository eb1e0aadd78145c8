// The control-code expander through the output pass: texts full of
// backquote, ^K and ^F codes and single control characters, written as the
// door's own text, as literal text and as text a caller typed, for a caller
// record, a MsgInfo.Bbs and a Users.Bbs taken from the input. The
// expander's collectors must stay within their sizes, the cursor on the
// screen, and a typed write must act on nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/core/session_record.h"
#include "door/line/line_state.h"
#include "door/output/control_codes.h"
#include "door/output/door_output.h"
#include "door/output/output_state.h"
#include "door/output/remote_encoding.h"
#include "fuzz/fuzz_support.h"

namespace {

using door::Session;
using door::Line;
using door::Output;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "control codes: %s\n", what);
    std::abort();
}

void CheckState() {
    if (Output.PendingCode.Length > 10 || Output.ColourDigits.Length > 3 ||
        Output.TextNumberDigits.Length > 4)
        Fail("a collector outgrew its size");
    if (!Output.PendingCode.Empty() && Output.PendingCode.Chars[0] != '`')
        Fail("a pending code that does not start with a backquote");
    if (Output.OutputCount != 0) Fail("output left in the buffer after a write call");
    if (Session.CursorX < 1 || Session.CursorX > door::ScreenColumns || Session.CursorY < 1 ||
        Session.CursorY > door::ScreenRows)
        Fail("cursor off the screen");
}

struct ExpanderState {
    std::string Pending, Colour, Number;
    bool AfterK, AfterF;
    bool operator==(const ExpanderState&) const = default;
};

ExpanderState Snapshot() {
    return {Output.PendingCode.Str(), Output.ColourDigits.Str(), Output.TextNumberDigits.Str(),
            Output.AfterCtrlK, Output.AfterCtrlF};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    int kind = input.ConsumeIntegralInRange(0, 3);  // ANSI, AVATAR, plain, local

    // The caller's record: the input's bytes over an empty image.
    std::string record = door::fuzz::TakeFile(input, sizeof(Session.ExitInfo));
    std::memcpy(&Session.ExitInfo, record.data(), record.size());
    // The message base is the work directory.
    std::string msgInfo = door::fuzz::TakeFile(input, 16);
    if (!msgInfo.empty()) door::fuzz::PutFile("MsgInfo.Bbs", msgInfo);
    std::string users = door::fuzz::TakeFile(input, 4096);
    if (!users.empty()) door::fuzz::PutFile("Users.Bbs", users);

    // ^A gets the input's keys, then Enter.
    auto caller = door::fuzz::StartWriting(kind, false, door::fuzz::TakeFile(input, 64));

    door::fuzz::RunAsProgram(
        [&] {
            door::InstallDoorDevice();
            while (input.remaining_bytes() > 0) {
                int how = input.ConsumeIntegralInRange(0, 4);
                std::string text = door::fuzz::TakeFile(input, 1024);
                if (how == 0) {
                    door::DoorWriteLiteral(text);
                } else if (how == 1) {
                    // Typed text leaves the expander and the colours as they
                    // were and keeps the line up, unless the door's own text
                    // left an ANSI or AVATAR sequence open, which the typed
                    // bytes then end on both screens alike.
                    ExpanderState before = Snapshot();
                    bool sequenceOpen = Output.LocalEscape.InSequence() || !Output.AvatarSeq.Empty();
                    uint8_t attr = Session.LocalAttr;
                    bool carrier = !Line.LineCarrierLost;
                    door::DoorWriteTyped(text);
                    if (!sequenceOpen && !(Snapshot() == before))
                        Fail("typed text changed the expander's state");
                    if (!sequenceOpen && Session.LocalAttr != attr)
                        Fail("typed text changed the colour");
                    if (!sequenceOpen && carrier && Line.LineCarrierLost && caller &&
                        caller->Connected())
                        Fail("typed text hung up the caller");
                } else if (how == 2) {
                    door::DoorClrScr();
                } else {
                    door::DoorWrite(text);
                }
                CheckState();
                if (caller) caller->Drain();
            }
        },
        false);
    CheckState();
    return 0;
}
