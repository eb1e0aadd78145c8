// EXITINFO.BBS: read at start-up, shown on a status page, charged and
// written back. The record written back must keep every byte the door did
// not change.
#include <cstdio>
#include <cstdlib>

#include "door/bbsfiles/drop_files.h"
#include "door/console/session_clock.h"
#include "door/console/status_line.h"
#include "door/console/status_pages.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr size_t RecordSize = 2363;
// What the door changes in the record: the minutes used and left (a zero
// limit becomes one at reading, the clock charges), the status page shown
// and the time the record was written.
struct Field {
    size_t At, Size;
};
constexpr Field Changed[] = {{721, 2}, {1293, 2}, {1307, 6}, {2263, 1}};

bool DoorChanges(size_t offset) {
    for (Field f : Changed)
        if (offset >= f.At && offset < f.At + f.Size) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    int page = input.ConsumeIntegralInRange(1, 10);
    uint32_t minutes = input.ConsumeIntegralInRange<uint32_t>(0, 120);
    std::string record = input.ConsumeRemainingBytesAsString();
    door::fuzz::PutFile("EXITINFO.BBS", record);

    bool writtenBack = false;
    door::fuzz::RunAsProgram(
        [minutes, page, &writtenBack] {
            door::ReadExitInfo();
            door::Session.KitStarted = true;
            door::ShowStatusPage(10 + page);
            door::ComputeAge();
            door::CheckClock();
            door::fuzz::Clock().AdvanceTicks(minutes * door::TicksPerMinute);
            door::CheckClock();
            door::WriteExitInfo();
            writtenBack = door::Session.ExitInfoRead && !door::Session.ExitInfo.UserName.Empty();
        },
        false);

    std::string written = door::fuzz::FileBytes("EXITINFO.BBS");
    if (!writtenBack) return 0;
    if (written.size() != std::max(record.size(), RecordSize)) {
        std::fprintf(stderr, "exit info: %zu bytes written back over %zu\n", written.size(),
                     record.size());
        std::abort();
    }
    for (size_t i = 0; i < std::min(record.size(), RecordSize); ++i) {
        if (written[i] != record[i] && !DoorChanges(i)) {
            std::fprintf(stderr, "exit info: byte %zu changed from %02x to %02x\n", i,
                         uint8_t(record[i]), uint8_t(written[i]));
            std::abort();
        }
    }
    return 0;
}
