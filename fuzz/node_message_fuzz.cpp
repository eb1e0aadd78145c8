// NODEn.RA: a message from another line of a multi-line BBS, shown to the
// caller (each ^A waits for Enter from the caller's keys) and then deleted.
#include <memory>

#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/output/door_output.h"
#include "door/output/remote_encoding.h"
#include "fuzz/fuzz_support.h"

using door::Session;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    Session.Node = input.ConsumeIntegralInRange<uint8_t>(1, 12);
    Session.AnsiMode = input.ConsumeBool();
    Session.AvatarMode = input.ConsumeBool();
    std::string keys = door::fuzz::TakeFile(input, 256);
    std::string message = input.ConsumeRemainingBytesAsString();
    door::fuzz::PutFile("NODE" + std::to_string(Session.Node) + ".RA", message);

    Session.KitStarted = true;
    Session.LocalMode = false;
    Session.ExitInfo.TimeLimit = 60;
    Session.ConfigRa.MultiNode = 1;
    door::fuzz::Caller caller(false);
    door::FossilOpen();
    caller.Send(keys);
    // The caller hangs up after the keys, so that a wait for Enter ends.
    caller.HangUp();

    door::fuzz::RunAsProgram(
        [] {
            door::InstallDoorDevice();
            door::ShowNodeMessage();
        },
        false);
    return 0;
}
