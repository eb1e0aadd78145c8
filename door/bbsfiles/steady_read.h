// Reading a file its host rewrites without a lock while the door reads it
// (WWIV empties and rewrites laston.txt, Magicka rewrites last10v2.dat,
// Mystic shifts callers.dat in place): the file is read again until two
// reads in a row agree and it ends on a whole record, for a bounded time.
// A file that never settles gives only the records that both of its last
// two reads hold, so no torn record is read. A file its host only appends
// to (Synchronet's logon.jsonl, renamed whole at midnight; Maximus's
// callers.bbs) is read once, without the torn record an append may leave.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace door {

// The most tries, and the pause between two: a fifth of a second in all.
constexpr int SteadyReadTries = 20;
constexpr int SteadyReadPauseMs = 10;

struct SteadyRead {
    std::string Bytes;  // whole lines (ending in LF) or whole records only
    int Error = 0;      // the DOS error of the first open, or 0
    bool Settled = true;
    size_t Dropped = 0;  // bytes of a torn or short record at the end, passed over
};

// Reads at most the last tailLimit bytes of the file at path, cut to whole
// records of recordSize bytes, or whole lines when recordSize is 0.
SteadyRead ReadSteadily(std::string_view path, size_t recordSize, size_t tailLimit);

// One read of a file its host only appends to, or renames whole: its whole
// records or lines (an append under way leaves a torn one at the end).
SteadyRead ReadWholeRecords(std::string_view path, size_t recordSize, size_t tailLimit);

// The whole records (or lines) of bytes, dropping a torn one at the end.
std::string WholeUnits(std::string_view bytes, size_t recordSize);

}  // namespace door
