// LASTCALL.BBS as the door keeps it: any bytes as the history there (a
// block repeated, so that a thousand records and their trim are in reach),
// a fuzzed record appended, perhaps on a disk that fills part-way, then the
// history read back as the bulletin reads it for a caller. After an append
// the history is whole records only, at most a thousand, the old whole
// records in their order and the new one last; after a failed one it holds
// what it held.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bulletin/last_callers.h"
#include "door/bbsfiles/history.h"
#include "door/platform/dos_files.h"
#include "fuzz/fuzz_support.h"
#include "kiva/file.h"

namespace {

constexpr size_t RecordSize = 118;
// Past a thousand records and a trim, whatever the block.
constexpr size_t MostHistoryBytes = 1100 * RecordSize;

[[noreturn]] void Fail(const char* what, size_t got, size_t want) {
    std::fprintf(stderr, "history: %s (%zu, %zu)\n", what, got, want);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    size_t copies = input.ConsumeIntegralInRange<size_t>(0, 1100);
    bool fault = input.ConsumeBool();
    size_t faultAfter = input.ConsumeIntegralInRange<size_t>(0, 2 * RecordSize);
    std::string record = input.ConsumeBytesAsString(RecordSize);
    record.resize(RecordSize, '\0');
    std::string block = input.ConsumeRemainingBytesAsString();

    std::string history;
    if (copies > 0) {
        for (size_t i = 0; i < copies && history.size() < MostHistoryBytes; ++i) history += block;
        if (history.size() > MostHistoryBytes) history.resize(MostHistoryBytes);
        door::fuzz::PutFile("LASTCALL.BBS", history);
    }
    if (fault) door::InjectWriteFault({ENOSPC, faultAfter, "LASTCALL", false});

    door::HistoryRecordImage image;
    static_assert(sizeof image == RecordSize);
    std::memcpy(&image, record.data(), RecordSize);
    std::string problem = door::AppendHistoryRecord(door::HistoryFileName, image);
    door::ClearFileFaults();

    std::string after = door::fuzz::FileBytes("LASTCALL.BBS");
    size_t whole = history.size() / RecordSize * RecordSize;
    if (!problem.empty()) {
        if (!fault) Fail("an append failed on a good disk", after.size(), history.size());
        if (after != history && after != history.substr(0, whole))
            Fail("a failed append changed the records", after.size(), history.size());
    } else {
        if (after.size() % RecordSize != 0) Fail("a torn record", after.size(), 0);
        size_t records = after.size() / RecordSize;
        size_t kept = std::min(whole / RecordSize, door::HistoryRecordsKept - 1);
        if (records != kept + 1) Fail("records kept", records, kept + 1);
        if (after.compare(0, kept * RecordSize, history, whole - kept * RecordSize,
                          kept * RecordSize) != 0)
            Fail("the old records changed", records, kept);
        if (after.compare(kept * RecordSize, RecordSize, record) != 0)
            Fail("the new record is not last", records, kept);
    }
    if (door::fuzz::FileBytes("LASTCALL.NEW").size() > 0) Fail("a trim file left", 0, 0);

    // The bulletin's read of what is there.
    door::fuzz::RunAsProgram(
        [] {
            kiva::File file;
            if (file.OpenHistory() != 0) return;
            lastcallers::FillCallerTable(file);
        },
        false);
    return 0;
}
