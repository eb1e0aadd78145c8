// LAST.CTL with LASTCALL.BBS through the whole bulletin: a DORINFO host's
// caller (ANSI, AVATAR or plain) is shown the screen of the last eight
// callers built from the fuzzed colours and history.
#include <stdlib.h>

#include <memory>

#include "bulletin/last_callers.h"
#include "door/line/local_console.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    static const char* const graphics[] = {"0", "1", "2", "3"};
    const char* kind = input.PickValueInArray(graphics);
    bool local = input.ConsumeBool();
    bool hasHistory = input.ConsumeBool();
    bool hangUp = input.ConsumeBool();
    std::string control = door::fuzz::TakeFile(input, 4096);
    std::string history = input.ConsumeRemainingBytesAsString();

    std::string dorInfo = std::string("Vorel Point BBS\r\nAnsel\r\nGrimaud\r\nCOM1\r\n") +
                          (local ? "0 BAUD,N,8,1" : "19200 BAUD,N,8,1") +
                          "\r\n0\r\nMarta\r\nQuillon\r\nHarbour City\r\n" + kind +
                          "\r\n20\r\n45\r\n";
    door::fuzz::PutFile("DORINFO1.DEF", dorInfo);
    door::fuzz::PutFile("LAST.CTL", control);
    if (hasHistory) door::fuzz::PutFile("LASTCALL.BBS", history);
    setenv("DORINFO", "DORINFO1.DEF", 1);
    setenv("DORNODE", "1", 1);
    door::fuzz::Caller caller(false);
    // The caller answers the prompt at once, or hangs up; in a local
    // session the sysop answers it.
    if (hangUp) {
        caller.HangUp();
    } else {
        caller.Send("\r");
        caller.StopSending();
    }
    door::ConPushTestKeys("\r");

    door::fuzz::RunAsProgram([] {
        char name[] = "lastcallers";
        char* argv[] = {name, nullptr};
        lastcallers::RunLastCallers(1, argv);
    });
    return 0;
}
