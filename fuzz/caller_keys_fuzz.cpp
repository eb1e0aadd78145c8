// The caller's key stream through the key poll: bytes arrive in pieces on a
// raw or telnet line, keys are taken as they come, time passes, the sysop
// presses keys, and the caller may hang up at any point. The door ends in
// order (a hang-up, time used up) or when the input is used up.
#include <memory>

#include "door/console/session_clock.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "fuzz/fuzz_support.h"

using door::Session;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    bool telnet = input.ConsumeBool();
    bool ansi = input.ConsumeBool();

    Session.KitStarted = true;
    Session.LocalMode = false;
    Session.AnsiMode = ansi;
    Session.ExitInfo.TimeLimit = input.ConsumeIntegralInRange<uint16_t>(1, 90);
    Session.ExitInfo.StatusLine = 1;
    Session.TimeWarningHook = door::WarnTimeLeft;
    Session.InactivityHook = door::WarnInactivity;
    door::fuzz::Caller caller(telnet);
    door::FossilOpen();

    door::fuzz::RunAsProgram([&] {
        door::InstallDoorDevice();
        while (input.remaining_bytes() > 0) {
            switch (input.ConsumeIntegralInRange(0, 9)) {
                case 0:
                    caller.HangUp();
                    break;
                case 1:
                    door::fuzz::Clock().AdvanceTicks(input.ConsumeIntegralInRange(0, 3000));
                    break;
                case 2: {
                    std::string keys = door::fuzz::TakeFile(input, 8);
                    door::ConPushTestKeys(keys, input.ConsumeIntegral<uint8_t>());
                    break;
                }
                case 3:
                    door::SetStopKeys(door::fuzz::TakeFile(input, 4));
                    door::StopKeyPressed();
                    break;
                case 4:
                    door::FlushKeys();
                    break;
                default:
                    caller.Send(door::fuzz::TakeFile(input, 256));
                    break;
            }
            // Every key the poll finds is taken; the poll itself never waits.
            for (int n = 0; n < 1024 && door::KeyAvailable(); ++n) door::GetKey();
            caller.Drain();
        }
    });
    return 0;
}
