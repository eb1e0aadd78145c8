// Magicka's last10v2.dat: its last ten callers, oldest first, 62-byte
// packed little-endian records (0 name, 17 location, 50 log-on time in Unix
// seconds, 58 calls, 1 for a new caller), rewritten whole at every log-on
// without a lock. The older MagickaBBS kept last10.dat, 58 bytes, the same
// without the calls. Magicka keeps no log-off time, speed or node.
#include <string>

#include "door/bbsfiles/host_callers.h"
#include "door/bbsfiles/steady_read.h"
#include "door/platform/dos_errors.h"

namespace door {

namespace {

constexpr size_t RecordSize = 62;
constexpr size_t OlderRecordSize = 58;
// Ten records; a file grown past a few hundred is read from its end.
constexpr size_t TailRecords = 256;

}  // namespace

HostCallers MagickaCallersFromBytes(std::string_view records, size_t recordSize) {
    HostCallers read;
    int absurd = 0;
    for (size_t at = 0; at + recordSize <= records.size(); at += recordSize) {
        std::string_view record = records.substr(at, recordSize);
        HostCaller caller;
        caller.Name = NulText(record, 0, 17);
        caller.Location = NulText(record, 17, 33);
        auto on = static_cast<int64_t>(RecordNumber(record, 50, 8));
        caller.LogOn = LocalClockText(on);
        if (caller.LogOn.empty()) ++absurd;
        if (recordSize == RecordSize) caller.FirstCall = RecordNumber(record, 58, 4) == 1;
        read.Callers.push_back(caller);
    }
    if (absurd > 0)
        AddRemark(read, std::to_string(absurd) + " records with a time before 1980 or after 2100");
    KeepNewest(read.Callers);
    return read;
}

HostCallers ReadMagickaCallers(std::string_view bbsDir) {
    size_t recordSize = RecordSize;
    std::string path = HostFilePath(bbsDir, "last10v2.dat");
    SteadyRead steady = ReadSteadily(path, recordSize, TailRecords * recordSize);
    if (steady.Error == ErrFileNotFound) {
        std::string older = HostFilePath(bbsDir, "last10.dat");
        SteadyRead olderRead = ReadSteadily(older, OlderRecordSize, TailRecords * OlderRecordSize);
        if (olderRead.Error != ErrFileNotFound) {
            path = older;
            recordSize = OlderRecordSize;
            steady = olderRead;
        }
    }
    HostCallers read = CallersOfRead(path, steady, [recordSize](std::string_view bytes) {
        return MagickaCallersFromBytes(bytes, recordSize);
    });
    if (steady.Error == ErrFileNotFound) read.Failure += " (nor last10.dat beside it)";
    return read;
}

}  // namespace door
