// Maximus NG's callers.bbs: one 128-byte little-endian record appended at
// each log-off, never trimmed (0 name, NUL-ended, 36 bytes; 36 city; 72
// log-on and 76 log-off stamps; 80 node; 82 flags, 0x8000 for a caller who
// logged on). Its own list shows only the records marked logged on, and so
// does this one. A stamp is a DOS date word then a DOS time word. No speed,
// no first call.
#include <string>

#include "door/bbsfiles/host_callers.h"
#include "door/bbsfiles/steady_read.h"

namespace door {

namespace {

constexpr size_t RecordSize = 128;
constexpr uint16_t LoggedOnFlag = 0x8000;
// Never trimmed: only its end is read, far more records than eight callers
// marked logged on need.
constexpr size_t TailRecords = 4096;

std::string StampText(std::string_view record, size_t offset) {
    auto date = static_cast<uint16_t>(RecordNumber(record, offset, 2));
    auto time = static_cast<uint16_t>(RecordNumber(record, offset + 2, 2));
    return DosStampClockText(date, time);
}

}  // namespace

HostCallers MaximusCallersFromBytes(std::string_view records) {
    HostCallers read;
    int absurd = 0;
    for (size_t at = 0; at + RecordSize <= records.size(); at += RecordSize) {
        std::string_view record = records.substr(at, RecordSize);
        if ((RecordNumber(record, 82, 2) & LoggedOnFlag) == 0) continue;
        HostCaller caller;
        caller.Name = NulText(record, 0, 36);
        caller.Location = NulText(record, 36, 36);
        caller.LogOn = StampText(record, 72);
        caller.LogOff = StampText(record, 76);
        if (caller.LogOn.empty() || caller.LogOff.empty()) ++absurd;
        caller.Line = static_cast<int>(RecordNumber(record, 80, 2));
        read.Callers.push_back(caller);
    }
    if (absurd > 0)
        AddRemark(read, std::to_string(absurd) + " records with no real log-on or log-off stamp");
    KeepNewest(read.Callers);
    return read;
}

HostCallers ReadMaximusCallers(std::string_view callersDir) {
    std::string path = HostFilePath(callersDir, "callers.bbs");
    return CallersOfRead(path, ReadWholeRecords(path, RecordSize, TailRecords * RecordSize),
                         MaximusCallersFromBytes);
}

}  // namespace door
