// DORINFO?.DEF with USERON.BBS: the caller of a host without EXITINFO.BBS,
// named as the DORINFO variable names it or in the drop-file directory, and the
// caller's line number from USERON.BBS; then shown on a status page.
#include "door/bbsfiles/drop_files.h"
#include "door/console/status_line.h"
#include "door/core/session_record.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    int page = input.ConsumeIntegralInRange(1, 10);
    int naming = input.ConsumeIntegralInRange(0, 2);  // no variable, DORINFO, with DORNODE
    bool hasUserOn = input.ConsumeBool();
    std::string dorInfo = door::fuzz::TakeFile(input, 70000);
    std::string userOn = input.ConsumeRemainingBytesAsString();
    door::fuzz::PutFile(naming == 0 ? "DORINFO1.DEF" : "DORINFO3.DEF", dorInfo);
    const char* named = naming == 0 ? "" : " DORINFO3.DEF ";
    const char* dorNode = naming == 2 ? "7" : "";
    if (hasUserOn) door::fuzz::PutFile("USERON.BBS", userOn);

    door::fuzz::RunAsProgram(
        [page, named, dorNode] {
            door::ReadDorInfo(named, dorNode);
            door::Session.KitStarted = true;
            door::ShowStatusPage(10 + page);
        },
        false);
    return 0;
}
