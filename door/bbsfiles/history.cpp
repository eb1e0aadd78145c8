// The history the door keeps: LASTCALL.BBS of 118-byte records, appended to
// by every line at the end of its caller's session. An append opens the file
// read/write with exclusive sharing, so that two lines never write at once
// and a reader never sees half a record; one found still held by another
// program is tried again for a few seconds. Trimming to the last thousand
// records writes the new history to a file of a unique name beside the file
// the name leads to (through a node's link to the system's history), with
// its owner, group and mode, and renames it over the old one, so no reader
// ever meets a short file and every link still names the one history; a
// line that waited on the old file's lock finds it renamed away and opens
// the new one.
#include "door/bbsfiles/history.h"

#include <string>

#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/platform/dos_errors.h"
#include "door/platform/ticks.h"

namespace door {

namespace {

constexpr size_t RecordSize = sizeof(HistoryRecordImage);
// Between two tries at a file another program holds.
constexpr int LockRetryMs = 20;
// Opens and creations that lose a race against another line (the file was
// renamed or created meanwhile) are tried again; a file system on which
// they never settle is given up after this many.
constexpr int MostOpenTries = 100;
// An open refused with ErrAccessDenied while no other open holds the
// file: the holder may have let go between the open and the look, so the
// open is tried again; refused this often, it is the file's permissions.
constexpr int MostUnheldRefusals = 3;

// Tells apart an open refused by another open's sharing (true: wait and
// try again) from one refused for good, counting the refusals while the
// file was not held.
bool HeldByAnother(std::string_view path, int& unheldRefusals) {
    if (DosFileShared(path)) {
        unheldRefusals = 0;
        return true;
    }
    return ++unheldRefusals < MostUnheldRefusals;
}

// The history's name without its directory and extension ("LASTCALL").
std::string HistoryBaseName(std::string_view path) {
    std::string name(path);
    size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// The name a trim's new history starts with, beside the history: its name
// with the extension NEW, and a unique ending.
std::string TrimFileStem(std::string_view path) {
    return HistoryBaseName(path) + ".NEW";
}

// The lock file of the door's writers beside the history's file, for when
// the history's own lock cannot be had: LASTCALL.LCK.
std::string GuardPath(std::string_view path) {
    return DosPathBesideTarget(path, HistoryBaseName(path) + ".LCK");
}

// Opens the history read/write with exclusive sharing, as the file the path
// names at this moment. "" when open, else why not.
// When read locks that any local user could have taken keep the history's
// own lock from the door (SharingWaived), the door's writers keep apart
// through a lock file beside it (guard) instead, which only the BBS's user
// and group may open. Once that file exists every writer takes it before
// the history, and one that took the history first and then finds it gives
// the history up and starts again, so that no two write at once.
std::string OpenForAppending(DosFile& file, std::string_view path, DosFile* guard) {
    int waited = 0;
    int unheldRefusals = 0;
    for (int tries = 0; tries < MostOpenTries;) {
        if (guard && !guard->IsOpen()) {
            std::string guardPath = GuardPath(path);
            if (!guardPath.empty() && DosEntryExists(guardPath)) {
                std::string problem = OpenForAppending(*guard, guardPath, nullptr);
                if (problem.empty() && guard->SharingWaived()) problem = "other users may open it";
                if (!problem.empty()) return guardPath + ": " + problem;
            }
        }
        int error = file.Open(path, Access::ReadWrite, Sharing::Exclusive);
        if (error == 0) {
            if (!file.IsNamedBy(path)) {
                file.Close();  // a trim renamed a new history over it meanwhile
                ++tries;
                continue;
            }
            if (!guard || guard->IsOpen()) return {};
            std::string guardPath = GuardPath(path);
            bool guardNow = !guardPath.empty() && DosEntryExists(guardPath);
            // The usual case: the history's own lock keeps the writers apart.
            if (!guardNow && (!file.SharingWaived() || guardPath.empty())) return {};
            if (!guardNow) {
                DosFile created;
                int made = created.OpenAppend(guardPath, Sharing::DenyNone);
                if (made != 0 && !(made == ErrAccessDenied && DosEntryExists(guardPath)))
                    return guardPath + ": " + DosErrorText(made);
            }
            file.Close();  // the lock file first
            ++tries;
            continue;
        }
        if (error == ErrFileNotFound) {
            // Created empty, never emptied: another line may create it now
            // (and hold it already, so this open is refused).
            DosFile created;
            error = created.OpenAppend(path, Sharing::DenyNone);
            created.Close();
            if (error != 0 && !(error == ErrAccessDenied && DosEntryExists(path)))
                return DosErrorText(error);
            ++tries;
            continue;
        }
        if (error != ErrAccessDenied || !HeldByAnother(path, unheldRefusals))
            return DosErrorText(error);
        if (unheldRefusals > 0) {
            ++tries;
            continue;
        }
        if (waited >= HistoryLockWaitMs) {
            // The holder's process, where its lock names one.
            std::string holder = DosLockHolder(path);
            if (holder.find("process") == std::string::npos) holder.clear();
            return "held by another program for more than " +
                   std::to_string(HistoryLockWaitMs / 1000) + " seconds" +
                   (holder.empty() ? "" : " (" + holder + ")");
        }
        SteadyDelay(LockRetryMs);
        waited += LockRetryMs;
    }
    return "it was replaced again and again while the door opened it";
}

// Writes the record at the end of the whole records; on a failure the file
// is cut back to them.
std::string AppendInPlace(DosFile& file, uint64_t records, const HistoryRecordImage& record) {
    uint64_t end = records * RecordSize;
    int error = file.Seek(end);
    if (error == 0) error = file.Write(&record, RecordSize);
    if (error != 0) {
        file.Truncate(end);
        return DosErrorText(error);
    }
    return {};
}

// Writes the last HistoryRecordsKept - 1 records and the new one to a file
// of their own and renames it over the history.
std::string WriteTrimmed(DosFile& file, std::string_view path, uint64_t records,
                         const HistoryRecordImage& record) {
    uint64_t keep = HistoryRecordsKept - 1;
    std::string kept(keep * RecordSize, '\0');
    int error = file.Seek((records - keep) * RecordSize);
    if (error == 0) error = file.ReadExact(kept.data(), kept.size());
    if (error != 0) return DosErrorText(error);

    // The new history replaces the file the name leads to, beside it, with
    // its owner, group and mode, so every line may still write it and every
    // link to it still names the one history.
    std::string trimmed;
    DosFile fresh;
    if ((error = fresh.CreateReplacement(path, file, TrimFileStem(path), trimmed)) != 0) {
        if (trimmed.empty()) return DosErrorText(error);
        return trimmed + " could not be given the history's owner, group and mode (only " +
               "the history's owner may trim it)";
    }
    error = fresh.Write(kept.data(), kept.size());
    if (error == 0) error = fresh.Write(&record, RecordSize);
    if (error == 0) error = fresh.CommitReplacement();
    if (error != 0) return "writing " + trimmed + ": " + DosErrorText(error);
    return {};
}

}  // namespace

HistoryRecordImage CallerHistoryRecord() {
    const ExitInfoImage& caller = Session.ExitInfo;
    HistoryRecordImage record{};
    record.Line = Session.Node;
    std::string alias = caller.Handle.Str();
    record.Name = Session.HistoryByAlias && !alias.empty() ? alias : caller.UserName.Str();
    record.Handle = alias;
    record.Location = caller.Location.Str();
    record.Baud = caller.Baud;
    record.TimesCalled = caller.TimesCalled;
    std::string now = TimeText(false, false);
    record.LogOn = Session.CallTimeOn.Empty() ? now : Session.CallTimeOn.Str();
    record.LogOff = now;
    return record;
}

std::string AppendHistoryRecord(std::string_view path, const HistoryRecordImage& record) {
    DosFile guard;  // closed after the history
    DosFile file;
    if (std::string problem = OpenForAppending(file, path, &guard); !problem.empty())
        return problem;
    uint64_t size = 0;
    if (int error = file.Size(size)) return DosErrorText(error);
    uint64_t records = size / RecordSize;
    std::string problem = records < HistoryRecordsKept ? AppendInPlace(file, records, record)
                                                       : WriteTrimmed(file, path, records, record);
    int closed = file.Close();
    if (problem.empty() && closed != 0) problem = DosErrorText(closed);
    return problem;
}

int OpenHistoryForReading(DosFile& file, std::string_view path) {
    int unheldRefusals = 0;
    for (int waited = 0;;) {
        int error = file.Open(path, Access::Read, Sharing::Compatibility);
        if (error != ErrAccessDenied || waited >= HistoryLockWaitMs ||
            !HeldByAnother(path, unheldRefusals))
            return error;
        if (unheldRefusals > 0) continue;
        SteadyDelay(LockRetryMs);
        waited += LockRetryMs;
    }
}

int ReadLastHistoryRecords(DosFile& file, uint64_t count,
                           std::vector<HistoryRecordImage>& records) {
    records.clear();
    uint64_t size = 0;
    if (int error = file.Size(size)) return error;
    uint64_t whole = size / RecordSize;
    uint64_t first = whole > count ? whole - count : 0;
    if (int error = file.Seek(first * RecordSize)) return error;
    for (uint64_t n = first; n < whole; ++n) {
        HistoryRecordImage record;
        if (int error = file.ReadExact(&record, RecordSize)) return error;
        records.push_back(record);
    }
    return 0;
}

std::string RecordCallerInHistory() {
    if (!Session.DoorKeepsHistory || !Session.CallerTaken || !Session.CallerReached ||
        Session.ExitInfo.UserName.Empty())
        return {};
    return AppendHistoryRecord(HistoryFileName, CallerHistoryRecord());
}

}  // namespace door
