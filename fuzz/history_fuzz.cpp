// LASTCALL.BBS as the door keeps it: any bytes as the history there (a
// block repeated, so that a thousand records and their trim are in reach),
// a fuzzed record appended, perhaps on a disk that fails part-way (a write,
// then perhaps every later write, flush, truncation, close or rename of the
// history and its trim file), either alone, or while another line appends
// its own record at the same moment, or while a reader holds the history
// open and reads it. After an append the history is whole records only, at
// most a thousand, the old whole records in their order and the new ones
// last; after a failed one it holds the whole records it held (a torn
// record behind them only when the cut back failed too). A reader that
// opened the history before a trim reads the old history whole. Then the
// bulletin reads the history: its table is the last eight whole records.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bulletin/last_callers.h"
#include "door/bbsfiles/history.h"
#include "door/platform/dos_files.h"
#include "door/platform/ticks.h"
#include "fuzz/fuzz_support.h"
#include "kiva/file.h"

namespace {

constexpr size_t RecordSize = 118;
constexpr size_t Kept = door::HistoryRecordsKept;
// Past a thousand records and a trim, whatever the block.
constexpr size_t MostHistoryBytes = 1100 * RecordSize;

enum Mode { Alone, TwoAppenders, DuringARead };

[[noreturn]] void Fail(const char* what, size_t got, size_t want) {
    std::fprintf(stderr, "history: %s (%zu, %zu)\n", what, got, want);
    std::abort();
}

using Records = std::vector<std::string>;

Records WholeRecords(const std::string& bytes) {
    Records records;
    for (size_t at = 0; at + RecordSize <= bytes.size(); at += RecordSize)
        records.push_back(bytes.substr(at, RecordSize));
    return records;
}

// The history after one append in order: the record after the old ones,
// the oldest dropped once a thousand are there.
Records Appended(Records records, const std::string& record) {
    if (records.size() >= Kept) records.erase(records.begin(), records.end() - (Kept - 1));
    records.push_back(record);
    return records;
}

door::HistoryRecordImage Image(const std::string& record) {
    door::HistoryRecordImage image;
    static_assert(sizeof image == RecordSize);
    std::memcpy(&image, record.data(), RecordSize);
    return image;
}

// Another line's append, in a process of its own that starts at once and
// waits for the history on the real clock: its exit status is 0 when its
// record went in.
pid_t AppendElsewhere(const std::string& record) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    door::InstallTestClock(nullptr);
    _exit(door::AppendHistoryRecord(door::HistoryFileName, Image(record)).empty() ? 0 : 1);
}

// A text field of a history record (offsets of RA's 118-byte record:
// name at 1, location at 73, log-on at 105, log-off at 111), cut to the
// bulletin's column, or the bulletin's default when empty.
std::string Field(const std::string& record, size_t offset, size_t capacity, size_t cut,
                  const char* empty) {
    size_t length = std::min<size_t>({uint8_t(record[offset]), capacity, cut});
    std::string text = record.substr(offset + 1, length);
    return text.empty() ? empty : text;
}

// A log-on or log-off field as the bulletin shows it: "HH:MM", else none.
std::string TimeField(const std::string& record, size_t offset) {
    std::string text = Field(record, offset, 5, 5, "");
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    bool clock = text.size() == 5 && digit(text[0]) && digit(text[1]) && text[2] == ':' &&
                 digit(text[3]) && digit(text[4]);
    return clock ? text : "00-00";
}

uint32_t Number(const std::string& record, size_t offset, size_t size) {
    uint32_t value = 0;
    for (size_t i = size; i-- > 0;) value = value << 8 | uint8_t(record[offset + i]);
    return value;
}

// The bulletin's table against the last eight whole records of the file.
void CheckBulletinTable(const std::string& file) {
    lastcallers::Bulletin = lastcallers::BulletinState{};
    bool read = false;
    door::fuzz::RunAsProgram(
        [&read] {
            kiva::File history;
            if (history.OpenHistory() != 0) return;
            lastcallers::FillCallerTable(history);
            read = true;
        },
        false);
    if (!read) {
        if (!file.empty()) Fail("the bulletin could not read the history", file.size(), 0);
        return;
    }
    Records records = WholeRecords(file);
    size_t first = records.size() > 8 ? records.size() - 8 : 0;
    for (size_t row = 0; row < 8; ++row) {
        const lastcallers::CallerRow& got = lastcallers::Bulletin.CallerTable[row];
        std::string record = first + row < records.size() ? records[first + row]
                                                          : std::string(RecordSize, '\0');
        bool same = got.Name == Field(record, 1, 35, 28, "NO USER AT THIS TIME") &&
                    got.Location == Field(record, 73, 25, 25, "UNKNOWN LOCATION") &&
                    got.LogOn == TimeField(record, 105) && got.LogOff == TimeField(record, 111) &&
                    got.Baud == Number(record, 99, 2) &&
                    uint32_t(got.TimesCalled) == Number(record, 101, 4);
        if (!same) Fail("the bulletin's row is not the record", row, first + row);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    size_t copies = input.ConsumeIntegralInRange<size_t>(0, 1100);
    auto mode = Mode(input.ConsumeIntegralInRange(0, 2));
    bool fault = input.ConsumeBool();
    door::FileFault injected{input.ConsumeBool() ? EIO : ENOSPC,
                             input.ConsumeIntegralInRange<uint64_t>(0, (Kept + 1) * RecordSize),
                             "LASTCALL", input.ConsumeBool(),
                             uint8_t(input.ConsumeIntegralInRange(1, 31))};
    size_t readFirst = input.ConsumeIntegralInRange<size_t>(0, 1100);
    std::string record = input.ConsumeBytesAsString(RecordSize);
    record.resize(RecordSize, '\0');
    std::string other = input.ConsumeBytesAsString(RecordSize);
    other.resize(RecordSize, '\x55');
    std::string block = input.ConsumeRemainingBytesAsString();

    std::string history;
    if (copies > 0) {
        for (size_t i = 0; i < copies && history.size() < MostHistoryBytes; ++i) history += block;
        if (history.size() > MostHistoryBytes) history.resize(MostHistoryBytes);
        door::fuzz::PutFile("LASTCALL.BBS", history);
    }
    Records old = WholeRecords(history);

    // A reader that opened the history before the append and read some of
    // its whole records.
    door::DosFile reader;
    std::string readBytes;
    if (mode == DuringARead && door::OpenHistoryForReading(reader, door::HistoryFileName) == 0) {
        readBytes.resize(std::min(readFirst, old.size()) * RecordSize);
        if (reader.ReadExact(readBytes.data(), readBytes.size()) != 0)
            Fail("the reader could not read", readBytes.size(), history.size());
    }

    pid_t otherLine = -1;
    if (mode == TwoAppenders) {
        // Both lines wait on the real clock while the other holds the file.
        otherLine = AppendElsewhere(other);
        door::InstallTestClock(nullptr);
    }
    if (fault) door::InjectWriteFault(injected);
    std::string problem = door::AppendHistoryRecord(door::HistoryFileName, Image(record));
    door::ClearFileFaults();
    bool otherIn = false;
    if (otherLine > 0) {
        int status = 0;
        while (waitpid(otherLine, &status, 0) < 0 && errno == EINTR) {
        }
        otherIn = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        door::InstallTestClock(&door::fuzz::Clock());
    }

    std::string after = door::fuzz::FileBytes("LASTCALL.BBS");
    if (!problem.empty() && !fault && mode != TwoAppenders)
        Fail("an append failed on a good disk", after.size(), history.size());
    // The outcomes the promises allow: this line's record in when it was
    // appended (or when only the close after it failed, which can come when
    // the record is in already), out when the append failed; the other
    // line's as its process said; the two in either order.
    bool mayBeIn = problem.empty() || (injected.Strikes & door::StrikesClose);
    bool mayBeOut = !problem.empty();
    std::vector<Records> allowed;
    for (bool in : {true, false}) {
        if ((in && !mayBeIn) || (!in && !mayBeOut)) continue;
        Records firstOurs = old, firstTheirs = old;
        if (in) firstOurs = Appended(firstOurs, record);
        if (otherIn) firstOurs = Appended(firstOurs, other);
        if (otherIn) firstTheirs = Appended(firstTheirs, other);
        if (in) firstTheirs = Appended(firstTheirs, record);
        allowed.push_back(firstOurs);
        allowed.push_back(firstTheirs);
    }
    Records got = WholeRecords(after);
    if (std::find(allowed.begin(), allowed.end(), got) == allowed.end())
        Fail(problem.empty() ? "the records after the append" : "a failed append changed the records",
             got.size(), old.size());
    // A torn record is left behind only by an append that failed and could
    // not cut the file back, or by one that failed before it wrote, when
    // the torn record was there already.
    bool tornAllowed = !problem.empty() && ((injected.Strikes & door::StrikesTruncate) || after == history);
    if (after.size() % RecordSize != 0 && !tornAllowed)
        Fail("a torn record after an append", after.size(), got.size());
    if (door::fuzz::FileBytes("LASTCALL.NEW").size() > 0) Fail("a trim file left", 0, 0);

    if (reader.IsOpen()) {
        // The rest of what the reader opened: the old history when a trim
        // renamed a new one over it, else the file as it is now.
        bool replaced = !reader.IsNamedBy(door::HistoryFileName);
        std::string rest;
        if (reader.ReadAll(rest) != 0) Fail("the reader could not read on", readBytes.size(), 0);
        readBytes += rest;
        reader.Close();
        if (readBytes != (replaced ? history : after))
            Fail(replaced ? "a reader saw the trim" : "a reader saw another file", readBytes.size(),
                 replaced ? history.size() : after.size());
    }

    CheckBulletinTable(after);
    return 0;
}
