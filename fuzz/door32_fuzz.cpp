// DOOR32.SYS: any bytes as the file the DOOR32 variable names, with or
// without KivaLine set, read as start-up reads it and shown on every status
// page. A bad file ends in order; a handle is only ever checked, never used.
#include <stdlib.h>

#include "door/console/status_line.h"
#include "door/core/session_record.h"
#include "door/session/drop_file_choice.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    bool kivaLine = input.ConsumeBool();
    door::fuzz::PutFile("DOOR32.SYS", input.ConsumeRemainingBytesAsString());
    setenv("DOOR32", "door32.sys", 1);
    if (kivaLine) setenv("KivaLine", "fd:99", 1);

    door::fuzz::RunAsProgram(
        [] {
            door::DetectHost();
            door::ReadDropFiles();
            door::Session.KitStarted = true;
            for (int page = 11; page <= 20; ++page) door::ShowStatusPage(page);
        },
        false);
    return 0;
}
