// Mystic's callers.dat: its last ten callers, oldest first, 896-byte
// records as the public 1.10 source lays them out (0 log-on time as a DOS
// stamp, time word low and date word high; 4 new user; 72 node; 77 handle,
// String[30]; 108 city, String[25]). At ten records Mystic shifts the rest
// down in place, truncates and appends, without a lock. It keeps no log-off
// time, and no speed.
#include <string>

#include "door/bbsfiles/host_callers.h"
#include "door/bbsfiles/steady_read.h"

namespace door {

namespace {

constexpr size_t RecordSize = 896;
constexpr size_t TailRecords = 64;

}  // namespace

HostCallers MysticCallersFromBytes(std::string_view records) {
    HostCallers read;
    int absurd = 0;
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
    KeepNewest(read.Callers);
    return read;
}

HostCallers ReadMysticCallers(std::string_view dataDir) {
    HostCallers read;
    std::string path = HostFilePath(dataDir, "callers.dat");
    SteadyRead steady = ReadSteadily(path, RecordSize, TailRecords * RecordSize);
    if (steady.Error == 0) read = MysticCallersFromBytes(steady.Bytes);
    read.File = path;
    if (steady.Error != 0) {
        read.Failure = OpenFailure(steady.Error);
        return read;
    }
    NoteSteadyRead(read, steady.Dropped, steady.Settled);
    return read;
}

}  // namespace door
