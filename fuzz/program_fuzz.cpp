// The whole program, from start-up to the exit handler, on a fuzzed BBS: an
// RA host (CONFIG.RA, MODEM.RA, EXITINFO.BBS) or a DORINFO host, with
// USERON.BBS, LANGUAGE.RA and its .RAL file, LAST.CTL, LASTCALL.BBS, a
// node message and the paging status, each present or missing, and the caller's keys on a raw or
// telnet line.
#include <stdlib.h>

#include "bulletin/last_callers.h"
#include "door/line/local_console.h"
#include "fuzz/fuzz_support.h"

namespace {

const char* const files[] = {"CONFIG.RA",  "MODEM.RA",     "EXITINFO.BBS", "DORINFO1.DEF",
                             "USERON.BBS", "LANGUAGE.RA",  "ENGLISH.RAL",  "LIMITS.RA",
                             "LAST.CTL",   "LASTCALL.BBS", "NODE1.RA",     "PAGESTAT.RA"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    uint16_t present = input.ConsumeIntegral<uint16_t>();
    bool dorInfoHost = input.ConsumeBool();
    bool telnet = input.ConsumeBool();
    bool hangUp = input.ConsumeBool();
    for (size_t i = 0; i < std::size(files); ++i) {
        std::string bytes = door::fuzz::TakeFile(input, 16384);
        std::string name = files[i];
        if (name == "CONFIG.RA") {
            if (dorInfoHost) continue;
            door::fuzz::ConfineConfigRa(bytes);
        }
        if (name == "LANGUAGE.RA") door::fuzz::ConfineLanguageRa(bytes);
        if (present & (1u << i)) door::fuzz::PutFile(name, bytes);
    }
    std::string keys = input.ConsumeRemainingBytesAsString();
    if (dorInfoHost) {
        setenv("DORINFO", "DORINFO1.DEF", 1);
        setenv("DORNODE", "1", 1);
    } else {
        setenv("RA", (door::fuzz::WorkDir() + "/").c_str(), 1);
    }
    door::fuzz::Caller caller(telnet);
    caller.Send(keys);
    // The caller hangs up at once, or after the door has read the keys; a
    // local session has the keys from the sysop, with Enter for every
    // prompt the keys leave unanswered.
    if (hangUp)
        caller.HangUp();
    else
        caller.StopSending();
    door::ConPushTestKeys(keys.substr(0, 32) + std::string(200, '\r'));

    door::fuzz::RunAsProgram([] {
        char name[] = "lastcallers";
        char* argv[] = {name, nullptr};
        lastcallers::RunLastCallers(1, argv);
    });
    return 0;
}
