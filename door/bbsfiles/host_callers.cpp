// What every host's reader shares: the kinds the setting names, the times
// turned into the table's HH:MM, and the window of the newest callers.
#include "door/bbsfiles/host_callers.h"

#include <algorithm>
#include <cstdio>

#include "door/bbsfiles/steady_read.h"
#include "door/core/text_helpers.h"
#include "door/platform/dos_errors.h"
#include "door/platform/dos_files.h"

namespace door {

namespace {

struct KindRow {
    HostRecordKind Kind;
    std::string_view Word;
    std::string_view FileName;
    // Takes the directory and not the file, so each reader builds the path of whatever it opens
    // itself.
    HostCallers (*Read)(std::string_view dir);
};

// One row per kind, searched from the top. The first row also answers for a kind that has none, so
// its place matters.
const KindRow Kinds[] = {
    {HostRecordKind::Synchronet, "synchronet", "logon.jsonl", ReadSynchronetCallers},
    {HostRecordKind::Enigma, "enigma", "system.sqlite3", ReadEnigmaCallers},
    {HostRecordKind::Wwiv, "wwiv", "laston.txt", ReadWwivCallers},
    {HostRecordKind::Magicka, "magicka", "last10v2.dat", ReadMagickaCallers},
    {HostRecordKind::Talisman, "talisman", "call_log.sqlite3", ReadTalismanCallers},
    {HostRecordKind::Mystic, "mystic", "callers.dat", ReadMysticCallers},
    {HostRecordKind::Maximus, "maximus", "callers.bbs", ReadMaximusCallers},
};

const KindRow& RowOf(HostRecordKind kind) {
    for (const KindRow& row : Kinds)
        if (row.Kind == kind) return row;
    return Kinds[0];
}

// Why a host's file would not open, for the failures a sysop can mend; any
// other DOS error is named by its number.
struct OpenFailureText {
    int Error;
    const char* Text;
};
constexpr OpenFailureText OpenFailureTexts[] = {
    {ErrFileNotFound, "there is no such file"},
    {ErrPathNotFound, "its directory does not exist"},
    {ErrAccessDenied, "it cannot be read (permissions, or not a regular file)"},
};

// 1980-01-01 and 2100-01-01, UTC.
constexpr int64_t EarliestTime = 315532800;
// The first second outside the range: PlausibleUnixTime takes EarliestTime itself but not this
// one.
constexpr int64_t LatestTime = 4102444800;

// The buffer fits "HH:MM" and its NUL; both callers pass an hour and minute already in clock
// range.
std::string ClockText(int hour, int minute) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

}  // namespace

// Both words go through UpCaseText, so the setting matches in any letter case. An unknown word
// gives nullopt, not the first row as RowOf would.
std::optional<HostRecordKind> HostRecordKindNamed(std::string_view word) {
    std::string lower = UpCaseText(word);
    for (const KindRow& row : Kinds)
        if (UpCaseText(row.Word) == lower) return row.Kind;
    return std::nullopt;
}

std::string_view HostRecordKindWord(HostRecordKind kind) {
    return RowOf(kind).Word;
}

std::string_view HostRecordFileName(HostRecordKind kind) {
    return RowOf(kind).FileName;
}

HostCallers ReadHostCallers(HostRecordKind kind, std::string_view dir) {
    return RowOf(kind).Read(dir);
}

bool PlausibleUnixTime(int64_t seconds) {
    return seconds >= EarliestTime && seconds < LatestTime;
}

// The hour and minute in the machine's own time zone; empty for a time out of range, so a zero
// stamp shows no clock at all.
std::string LocalClockText(int64_t seconds) {
    if (!PlausibleUnixTime(seconds)) return {};
    time_t at = static_cast<time_t>(seconds);
    struct tm local {};
    if (localtime_r(&at, &local) == nullptr) return {};
    return ClockText(local.tm_hour, local.tm_min);
}

std::string DosStampClockText(uint16_t date, uint16_t time) {
    // The shift binds before the mask. Date 0x5865 gives day 5, month 3 and year 1980 + 44 = 2024;
    // time 0x70E5 gives 14:07 and 5 * 2 = 10 seconds.
    int day = date & 0x1F, month = date >> 5 & 0x0F, year = 1980 + (date >> 9);
    int seconds = (time & 0x1F) * 2, minute = time >> 5 & 0x3F, hour = time >> 11;
    // Five bits cannot exceed 31, so the day needs only its lower bound, while four bits of month
    // can reach 15. An all-zero date fails here.
    if (day < 1 || month < 1 || month > 12 || year >= 2100) return {};
    if (hour > 23 || minute > 59 || seconds > 59) return {};
    return ClockText(hour, minute);
}

uint64_t RecordNumber(std::string_view record, size_t offset, size_t size) {
    uint64_t value = 0;
    // Lowest byte first in the record, so the loop runs from the last byte down: 34 12 (hex)
    // becomes 0x12, then 0x1234. The cast keeps bytes above 0x7F from sign-extending. The caller
    // must see that offset + size lies within the record.
    for (size_t i = size; i-- > 0;) value = value << 8 | static_cast<uint8_t>(record[offset + i]);
    return value;
}

std::string NulText(std::string_view record, size_t offset, size_t capacity) {
    std::string_view field = record.substr(offset, capacity);
    // Without a NUL, find gives npos and the whole field is taken.
    return std::string(field.substr(0, field.find('\0')));
}

std::string LengthText(std::string_view record, size_t offset, size_t capacity) {
    // The length byte is not counted in capacity. A damaged length is cut to it: 200 in a field of
    // 35 reads 35 characters, not the fields that follow.
    size_t length = std::min<size_t>(static_cast<uint8_t>(record[offset]), capacity);
    return std::string(record.substr(offset + 1, length));
}

std::string HostFilePath(std::string_view dir, std::string_view name) {
    return DosFullPath(DirPath(dir) + std::string(name));
}

std::string OpenFailure(int error) {
    for (const OpenFailureText& row : OpenFailureTexts)
        if (row.Error == error) return row.Text;
    return "it cannot be read (DOS error " + std::to_string(error) + ")";
}

HostCallers CallersOfRead(const std::string& path, const SteadyRead& steady,
                          const std::function<HostCallers(std::string_view)>& parse) {
    HostCallers read;
    if (steady.Error == 0) read = parse(steady.Bytes);
    // Set after parse, whose result replaces the whole of read.
    read.File = path;
    if (steady.Error != 0) {
        read.Failure = OpenFailure(steady.Error);
        return read;
    }
    NoteSteadyRead(read, steady.Dropped, steady.Settled);
    return read;
}

void NoteSteadyRead(HostCallers& read, size_t droppedBytes, bool settled) {
    if (!settled)
        AddRemark(
            read,
            "the host rewrote it throughout the read; only records two reads agreed on are shown");
    if (droppedBytes > 0)
        AddRemark(read, std::to_string(droppedBytes) + " bytes at its end are no whole record");
}

void AddRemark(HostCallers& read, std::string_view what) {
    if (!read.Remark.empty()) read.Remark += "; ";
    read.Remark += what;
}

void KeepNewest(std::vector<HostCaller>& callers) {
    // The newest callers stand at the end, so the surplus goes from the front. The size check also
    // keeps end() - HostCallersShown inside the vector.
    if (callers.size() > HostCallersShown)
        callers.erase(callers.begin(), callers.end() - HostCallersShown);
}

}  // namespace door
