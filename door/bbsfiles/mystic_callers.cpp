// Mystic's callers.dat: its last ten callers, oldest first, 896-byte
// records as the public 1.10 source lays them out (0 log-on time as a DOS
// stamp, time word low and date word high; 4 new user; 72 node; 77 handle,
// String[30]; 108 city, String[25]). At ten records Mystic shifts the rest
// down in place, truncates and appends, without a lock: a read may meet a
// record half moved, which is left out. It keeps no log-off time, and no
// speed.
#include <string>

#include "door/bbsfiles/host_callers.h"
#include "door/bbsfiles/steady_read.h"

namespace door {

namespace {

constexpr size_t RecordSize = 896;
constexpr size_t TailRecords = 64;

// A record caught while the shift moves the next one over it: its start is
// already the next record's, its rest still the record that went before it
// (now one place down). t is where its likeness to the one before begins,
// one past the last byte in which they differ.
bool HalfMoved(std::string_view before, std::string_view record, std::string_view after) {
    if (record == before || record == after) return false;
    size_t t = RecordSize;
    while (t > 0 && record[t - 1] == before[t - 1]) --t;
    size_t same = 0;
    while (same < RecordSize && record[same] == after[same]) ++same;
    return t <= same;
}

// The whole callers of a file read while Mystic may be shifting it: a
// record half moved is left out, and one caught twice (moved, not yet
// written over) counts once.
std::string WithoutShiftTears(std::string_view records, int& torn) {
    std::string kept;
    size_t count = records.size() / RecordSize;
    auto at = [&](size_t i) { return records.substr(i * RecordSize, RecordSize); };
    for (size_t i = 0; i < count; ++i) {
        if (i + 1 < count && at(i) == at(i + 1)) continue;
        if (i > 0 && i + 1 < count && HalfMoved(at(i - 1), at(i), at(i + 1))) {
            ++torn;
            continue;
        }
        kept += at(i);
    }
    return kept;
}

}  // namespace

HostCallers MysticCallersFromBytes(std::string_view bytes) {
    HostCallers read;
    int absurd = 0, torn = 0;
    std::string whole = WithoutShiftTears(bytes, torn);
    std::string_view records = whole;
    for (size_t at = 0; at + RecordSize <= records.size(); at += RecordSize) {
        std::string_view record = records.substr(at, RecordSize);
        HostCaller caller;
        auto time = static_cast<uint16_t>(RecordNumber(record, 0, 2));
        auto date = static_cast<uint16_t>(RecordNumber(record, 2, 2));
        caller.LogOn = DosStampClockText(date, time);
        if (caller.LogOn.empty()) ++absurd;
        caller.FirstCall = record[4] != 0;
        caller.Line = static_cast<uint8_t>(record[72]);
        caller.Name = LengthText(record, 77, 30);
        caller.Location = LengthText(record, 108, 25);
        read.Callers.push_back(caller);
    }
    if (absurd > 0)
        AddRemark(read, std::to_string(absurd) + " records with no real log-on date and time");
    if (torn > 0) AddRemark(read, "a record caught while Mystic moved it");
    KeepNewest(read.Callers);
    return read;
}

HostCallers ReadMysticCallers(std::string_view dataDir) {
    std::string path = HostFilePath(dataDir, "callers.dat");
    return CallersOfRead(path, ReadSteadily(path, RecordSize, TailRecords * RecordSize),
                         MysticCallersFromBytes);
}

}  // namespace door
