// LIMITS.RA: the sysop gives the caller a new security level and the door
// takes the level's daily time and download limit for the caller's speed.
#include "door/bbsfiles/config_files.h"
#include "door/core/session_record.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    uint16_t level = input.ConsumeIntegral<uint16_t>();
    static const uint16_t speeds[] = {0,     300,   1200,  2400,  4800,  7200, 9600,
                                      12000, 14400, 16800, 19200, 38400, 65535};
    door::Session.ExitInfo.Baud = input.PickValueInArray(speeds);
    door::Session.ExitInfo.TimeLimit = input.ConsumeIntegral<uint16_t>();
    door::Session.ExitInfo.Security = input.ConsumeIntegral<uint16_t>();
    door::fuzz::PutFile("LIMITS.RA", input.ConsumeRemainingBytesAsString());

    door::fuzz::RunAsProgram([level] { door::ApplySecurityLimits(level); }, false);
    return 0;
}
