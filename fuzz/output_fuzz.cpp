// The output pass: fuzzed text through the door's standard output (stop
// keys, AVATAR filter, control codes, the caller's line, the local
// interpreter), mixed with the screen calls, for an ANSI, AVATAR or plain
// caller (on a terminal that wraps late, or at once) or a local session,
// with keys for the codes that wait for one.
// The cursor and window must stay on the screen.
#include <cstdio>
#include <cstdlib>

#include "door/core/session_record.h"
#include "door/line/line_state.h"
#include "door/output/door_output.h"
#include "door/output/remote_encoding.h"
#include "fuzz/fuzz_support.h"

namespace {

using door::Session;
using door::Line;

void CheckScreen() {
    bool window = Session.WindowLeft >= 1 && Session.WindowLeft <= Session.WindowRight &&
                  Session.WindowRight <= door::ScreenColumns && Session.WindowTop >= 1 &&
                  Session.WindowTop <= Session.WindowBottom &&
                  Session.WindowBottom <= door::ScreenRows;
    bool cursor = Session.CursorX >= 1 && Session.CursorX <= door::ScreenColumns &&
                  Session.CursorY >= 1 && Session.CursorY <= door::ScreenRows;
    if (!window || !cursor) {
        std::fprintf(stderr, "output pass: window %d,%d-%d,%d cursor %d,%d off the screen\n",
                     Session.WindowLeft, Session.WindowTop, Session.WindowRight,
                     Session.WindowBottom, Session.CursorX, Session.CursorY);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    int kind = input.ConsumeIntegralInRange(0, 3);  // ANSI, AVATAR, plain, local
    bool telnet = input.ConsumeBool();
    bool wrapsLate = input.ConsumeBool();

    // Codes that wait for a key get the input's keys, then Enter.
    auto caller = door::fuzz::StartWriting(kind, telnet, door::fuzz::TakeFile(input, 64));
    // A caller's terminal that wraps late follows the output's column.
    Line.LineWrapsLate = wrapsLate && !Session.AvatarMode;

    door::fuzz::RunAsProgram(
        [&] {
            door::InstallDoorDevice();
            while (input.remaining_bytes() > 0) {
                switch (input.ConsumeIntegralInRange(0, 7)) {
                    case 0: {
                        int column = input.ConsumeIntegralInRange(-2, 90);
                        door::DoorGotoXY(column, input.ConsumeIntegralInRange(-2, 30));
                        break;
                    }
                    case 1:
                        door::DoorTextColor(input.ConsumeIntegralInRange(-1, 40));
                        break;
                    case 2:
                        door::DoorTextBackground(input.ConsumeIntegralInRange(-1, 20));
                        break;
                    case 3: {
                        char c = input.ConsumeIntegral<char>();
                        door::DoorRepeatChar(c, input.ConsumeIntegralInRange(-1, 300));
                        break;
                    }
                    case 4:
                        if (input.ConsumeBool())
                            door::DoorClrScr();
                        else
                            door::DoorClrEol();
                        break;
                    default:
                        door::DoorWrite(door::fuzz::TakeFile(input, 4096));
                        break;
                }
                CheckScreen();
                if (caller) caller->Drain();
            }
        },
        false);
    CheckScreen();
    return 0;
}
