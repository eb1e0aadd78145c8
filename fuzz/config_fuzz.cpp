// CONFIG.RA with MODEM.RA: read at start-up, then what the door does with
// them (paging hours and the paging status file, the log, the status line's
// colours and pages).
#include <stdlib.h>

#include "door/bbsfiles/config_files.h"
#include "door/bbsfiles/log_records.h"
#include "door/console/status_line.h"
#include "door/core/session_record.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    int page = input.ConsumeIntegralInRange(1, 10);
    std::string config = door::fuzz::TakeFile(input, 8192);
    std::string modem = door::fuzz::TakeFile(input, 4096);
    door::fuzz::ConfineConfigRa(config);
    door::fuzz::PutFile("CONFIG.RA", config);
    std::string pageStatus = door::fuzz::TakeFile(input, 512);
    if (input.ConsumeBool()) door::fuzz::PutFile("MODEM.RA", modem);
    if (input.ConsumeBool()) door::fuzz::PutFile("PAGESTAT.RA", pageStatus);
    setenv("RA", door::fuzz::WorkDir().c_str(), 1);

    door::fuzz::RunAsProgram(
        [page] {
            door::LoadBbsConfig();
            door::SysopPageable();
            door::WriteLog("Config read");
            door::WriteUserDoes("Reading its configuration");
            door::ShowStatusPage(10 + page);
            door::RemoveUserDoes();
        },
        false);
    return 0;
}
