// Steady reads of a host's record: each try opens the file afresh (a
// rotation may have renamed it meanwhile), reads its tail, and compares it
// with the try before; an empty file or one that ends inside a record is a
// rewrite under way. See steady_read.h.
#include "door/bbsfiles/steady_read.h"

#include <algorithm>
#include <vector>

#include "door/platform/dos_files.h"
#include "door/platform/ticks.h"

namespace door {

namespace {

std::vector<std::string_view> Units(std::string_view bytes, size_t recordSize) {
    std::vector<std::string_view> units;
    if (recordSize > 0) {
        for (size_t at = 0; at + recordSize <= bytes.size(); at += recordSize)
            units.push_back(bytes.substr(at, recordSize));
        return units;
    }
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\n', at);
        if (end == bytes.npos) break;
        units.push_back(bytes.substr(at, end + 1 - at));
        at = end + 1;
    }
    return units;
}

bool Whole(std::string_view bytes, size_t recordSize) {
    if (bytes.empty()) return false;
    return recordSize > 0 ? bytes.size() % recordSize == 0 : bytes.back() == '\n';
}

// One read of the file's tail: 0 or the DOS error.
int ReadTail(std::string_view path, size_t recordSize, size_t tailLimit, std::string& bytes) {
    bytes.clear();
    DosFile file;
    if (int error = file.Open(path, Access::Read, Sharing::Compatibility)) return error;
    uint64_t size = 0;
    if (int error = file.Size(size)) return error;
    uint64_t start = size > tailLimit ? size - tailLimit : 0;
    // A tail starts on a record, or after the line the cut runs through.
    if (recordSize > 0) start = (start + recordSize - 1) / recordSize * recordSize;
    if (int error = file.Seek(start)) return error;
    if (int error = file.ReadAll(bytes, tailLimit)) return error;
    if (recordSize == 0 && start > 0) {
        size_t line = bytes.find('\n');
        bytes.erase(0, line == bytes.npos ? bytes.size() : line + 1);
    }
    return 0;
}

// The units of the newer read that the older one holds too, each once: a
// record caught half written is in one read only, and a record a shift in
// place caught twice is one caller.
std::string UnitsInBoth(std::string_view older, std::string_view newer, size_t recordSize) {
    std::vector<std::string_view> before = Units(older, recordSize);
    std::vector<std::string_view> kept;
    for (std::string_view unit : Units(newer, recordSize)) {
        if (std::find(before.begin(), before.end(), unit) == before.end()) continue;
        if (std::find(kept.begin(), kept.end(), unit) != kept.end()) continue;
        kept.push_back(unit);
    }
    std::string bytes;
    for (std::string_view unit : kept) bytes += unit;
    return bytes;
}

}  // namespace

std::string WholeUnits(std::string_view bytes, size_t recordSize) {
    std::string whole;
    for (std::string_view unit : Units(bytes, recordSize)) whole += unit;
    return whole;
}

SteadyRead ReadWholeRecords(std::string_view path, size_t recordSize, size_t tailLimit) {
    SteadyRead read;
    std::string bytes;
    if ((read.Error = ReadTail(path, recordSize, tailLimit, bytes)) != 0) return read;
    read.Bytes = WholeUnits(bytes, recordSize);
    read.Dropped = bytes.size() - read.Bytes.size();
    return read;
}

SteadyRead ReadSteadily(std::string_view path, size_t recordSize, size_t tailLimit) {
    SteadyRead read;
    std::string newest, older, attempt;
    int reads = 0;
    for (int tries = 0; tries < SteadyReadTries; ++tries) {
        if (tries > 0) SteadyDelay(SteadyReadPauseMs);
        if (int error = ReadTail(path, recordSize, tailLimit, attempt)) {
            // Missing at the first look is missing; gone later is a
            // rotation or a rename under way.
            if (tries == 0) {
                read.Error = error;
                return read;
            }
            continue;
        }
        older.swap(newest);
        newest.swap(attempt);
        ++reads;
        if (reads >= 2 && newest == older && Whole(newest, recordSize)) break;
    }
    if (reads >= 2 && newest == older) {
        // The same twice: whole, or cut short and left so (a torn record
        // at the end is no caller).
        read.Bytes = WholeUnits(newest, recordSize);
        read.Dropped = newest.size() - read.Bytes.size();
        return read;
    }
    // Never the same twice: what the last two reads agree on.
    read.Settled = false;
    read.Bytes = reads >= 2 ? UnitsInBoth(older, newest, recordSize) : std::string();
    return read;
}

}  // namespace door
