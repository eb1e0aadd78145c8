// LASTCALL.BBS as the door keeps it for a host that keeps none: RA's own
// 118-byte records, one appended for each caller as they leave, the oldest
// dropped past a thousand. Every line of a multi-line BBS appends to the one
// file, so each append holds the file exclusively for its moment, and the
// readers wait that moment out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/core/record_images.h"
#include "door/platform/dos_files.h"

namespace door {

// The history, in the current directory as RA keeps it.
inline constexpr std::string_view HistoryFileName = "LASTCALL.BBS";
// The most records the door leaves in it.
constexpr uint64_t HistoryRecordsKept = 1000;
// How long an append or a read waits while another program holds the file.
constexpr int HistoryLockWaitMs = 3000;

// The record of the session's caller, leaving now.
HistoryRecordImage CallerHistoryRecord();

// Appends record to the history at path (created when missing), leaving
// the most recent HistoryRecordsKept. A history that is too long is written
// anew beside the old one (LASTCALL.NEW and a unique ending, beside the
// file a link of that name leads to, with its owner, group and mode) and
// renamed over it, so a reader finds the old file or the new one, whole. A torn record at the end (the file is not a
// whole number of records) is written over. "" when the record is in, else
// why not, for the log: the file then holds the whole records it held.
std::string AppendHistoryRecord(std::string_view path, const HistoryRecordImage& record);

// Opens the history for reading as the door keeps it, waiting while an
// append holds it; 0 or the DOS error of the open (2: there is none yet).
int OpenHistoryForReading(DosFile& file, std::string_view path);

// The last count whole records of the history open in file, oldest first
// (fewer when it holds fewer): a torn record at the end, which another line
// may be appending right now, is never read. 0 or the DOS error of a read.
int ReadLastHistoryRecords(DosFile& file, uint64_t count, std::vector<HistoryRecordImage>& records);

// The exit handler's step: when the door keeps the history and a caller
// was taken and reached the door, appends their record. "" when recorded
// or when there is nothing to record, else why the caller could not be
// recorded.
std::string RecordCallerInHistory();

}  // namespace door
