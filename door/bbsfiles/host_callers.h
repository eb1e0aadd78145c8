// The BBS's own record of its callers, as each host keeps it: one reader a
// host (synchronet_callers.cpp, enigma_callers.cpp, ...), each turning the
// host's file into the same rows, the newest HostCallersShown, oldest first.
// A field the host does not keep stays empty. The readers only read: a file
// is opened read-only, a database read-only and never created.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace door {

// How many callers a read gives: the bulletin's table.
constexpr size_t HostCallersShown = 8;

struct HostCaller {
    std::string Name;
    std::string Location;
    std::string LogOn;   // HH:MM, the host's local time
    std::string LogOff;  // HH:MM; empty on a host that writes none
    std::string Speed;   // the speed or the connection (TELNET, SSH, ...)
    bool FirstCall = false;
    bool StillOn = false;  // the host records the call as not yet ended
    int Line = 0;          // the node; 0 when the host keeps none
};

struct HostCallers {
    std::vector<HostCaller> Callers;  // the newest, oldest first
    std::string File;                 // the file read, as a full path
    // Why the record could not be read at all ("" when it was): missing,
    // unreadable, locked past the wait, or not the host's layout.
    std::string Failure;
    // What was passed over in a record that was read (torn or bad records,
    // absurd times), for the sysop; "" when nothing was.
    std::string Remark;
    // The host keeps its text in UTF-8 rather than code page 437.
    bool Utf8 = false;
};

enum class HostRecordKind { Synchronet, Enigma, Wwiv, Magicka, Talisman, Mystic, Maximus };

// The kind a KivaHistory word names (synchronet, enigma, ...; any case).
std::optional<HostRecordKind> HostRecordKindNamed(std::string_view word);
// The word of a kind, as the setting writes it.
std::string_view HostRecordKindWord(HostRecordKind kind);
// The host's record file inside DIR, for messages ("logon.jsonl").
std::string_view HostRecordFileName(HostRecordKind kind);

// Reads the host's record in dir (the directory that holds its file).
HostCallers ReadHostCallers(HostRecordKind kind, std::string_view dir);

// The readers, each over its host's directory.
HostCallers ReadSynchronetCallers(std::string_view dataDir);
HostCallers ReadEnigmaCallers(std::string_view dbDir);
HostCallers ReadWwivCallers(std::string_view gfilesDir);
HostCallers ReadMagickaCallers(std::string_view bbsDir);
HostCallers ReadTalismanCallers(std::string_view dataDir);
HostCallers ReadMysticCallers(std::string_view dataDir);
HostCallers ReadMaximusCallers(std::string_view callersDir);

// The text and binary layouts from their bytes, for the readers above and
// the fuzz targets. Failure and Remark as above; File is left empty.
HostCallers SynchronetCallersFromLines(std::string_view jsonLines);
HostCallers WwivCallersFromText(std::string_view lastOn);
HostCallers MagickaCallersFromBytes(std::string_view records, size_t recordSize);
HostCallers MysticCallersFromBytes(std::string_view records);
HostCallers MaximusCallersFromBytes(std::string_view records);

// Times: Unix seconds as the local HH:MM, "" for one before 1980 or after
// 2100 (no host of these was written before, and none will be read after).
bool PlausibleUnixTime(int64_t seconds);
std::string LocalClockText(int64_t seconds);
// A DOS date and time (date word: day, month, year - 1980; time word: two
// seconds, minutes, hours) as HH:MM, "" when the stamp is no real one.
std::string DosStampClockText(uint16_t date, uint16_t time);

// Fields of a packed little-endian record: a number of size bytes, a text
// ended by NUL (or by its capacity), a text after its length byte.
uint64_t RecordNumber(std::string_view record, size_t offset, size_t size);
std::string NulText(std::string_view record, size_t offset, size_t capacity);
std::string LengthText(std::string_view record, size_t offset, size_t capacity);

// The full path of the file name in dir, for reading and for messages.
std::string HostFilePath(std::string_view dir, std::string_view name);
// Failure for a file that would not open (DOS error), naming why.
std::string OpenFailure(int error);
// A remark for bytes a read passed over, and for a file never read the same
// twice while its host rewrote it.
void NoteSteadyRead(HostCallers& read, size_t droppedBytes, bool settled);
struct SteadyRead;
// The callers of the file at path as a read found it: parsed from the bytes
// read, named by its path, with why it could not be read or what the read
// passed over.
HostCallers CallersOfRead(const std::string& path, const SteadyRead& steady,
                          const std::function<HostCallers(std::string_view)>& parse);

// The words of a remark: "3 records with a time before 1980 or after 2100".
void AddRemark(HostCallers& read, std::string_view what);
// Keeps the newest HostCallersShown of callers given oldest first.
void KeepNewest(std::vector<HostCaller>& callers);

}  // namespace door
