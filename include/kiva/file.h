// Files as the BBS shares them between its lines: DOS path names and a
// sharing mode on every open, so that doors on several lines of one BBS
// never tear each other's files.
//
// A path may be a DOS path as the BBS's files write them: backslashes are
// taken as slashes, a drive letter maps through KivaDrives
// ("C=/srv/bbs/c;D=/mnt/cd"), and each part of the path that does not exist
// as written is matched without regard to case. Only regular files open.
// A path after a drive letter stays in the drive's directory: ".." stops at
// its root, as DOS stops at C:\. A path without a drive letter is the Linux
// path it names, from the current directory (".." as Linux has it), or from
// the root when it starts with a backslash: a door that builds a path from
// what the caller typed gives it a drive letter.
//
// Writing follows a link only to a file of the door's own user; a new file
// is created only where nothing of its name stands, with mode 0660 less the
// umask.
//
// Sharing is held with locks for as long as the file is open: DenyWrite
// lets others read (a shared lock), Exclusive lets no other open in (an
// exclusive lock), Compatibility and DenyNone hold nothing. A writer is not
// held off by DenyWrite alone on a file every local user may open: any of
// them could hold that lock. An open that another open's sharing refuses
// fails at once with ErrAccessDenied (5): wait a little (Delay) and try
// again.
//
// The locks are Linux's open file description locks (fcntl F_OFD_SETLK) on
// the whole file, so every open of the door holds its own, and closing
// another descriptor of the same file loses none. They are the kind that
// POSIX record locks are: another program's fcntl(F_SETLK) or lockf() sees
// them and is seen by them. A program that holds an exclusive record lock
// (lockf, F_WRLCK) on any part of the file makes every open here fail with
// ErrAccessDenied; one that holds a shared one (F_RDLCK) refuses the opens
// that write and Exclusive. Such a program's exclusive lock waits (lockf
// F_LOCK) or fails (F_TLOCK) while a door holds the file with DenyWrite or
// Exclusive, its shared one while a door holds it Exclusive. flock() locks are
// another kind, which Linux keeps apart: the kit neither sees them nor
// stops them, so a program that shares the BBS's files with doors must
// lock with fcntl or lockf.
//
// An open says what went wrong as a number (door.h's Err... numbers); after
// a successful open every operation is checked, and a failure ends the door
// as a run-time failure with its number (door.h: Fail), reported at the
// place in the door's code that called it (on a host other than the RA
// family and DORINFO the log line also names the file and why: "... Read
// past the end of the file on /srv/door/votes.dat."); so is any operation
// but Open, Create, OpenAppend, IsOpen and Close on a File that is not
// open (ErrFileNotOpen, 103). Nothing here waits for the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiva {

// The path from the root that a DOS path names, as an open looks for it
// (backslashes as slashes, drive letters through KivaDrives), for a
// message to the sysop.
std::string FullPath(std::string_view path);

// What holds a file that an open refused for its sharing: "a read lock"
// or "a write lock", with "of process N" where the system names the
// holder's process; "" when no lock holds it. For a message to the sysop.
std::string LockHolder(std::string_view path);

// One caller of a history of callers as RA's tools and the door keep it
// (LASTCALL.BBS): the texts as the record holds them, each at most its
// field's length (Name and Handle 35, Location 25, the times 5).
struct HistoryRecord {
    int Line = 0;
    std::string Name;
    std::string Handle;  // the caller's alias
    std::string Location;
    uint16_t Baud = 0;
    int32_t TimesCalled = 0;
    std::string LogOn;   // HH:MM, as written
    std::string LogOff;  // HH:MM, as written
};

enum class Access { Read, Write, ReadWrite };
enum class Sharing { Compatibility, DenyNone, DenyWrite, Exclusive };

class File {
  public:
    File();
    ~File();  // closes the file
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing file. 0, or ErrFileNotFound (2), ErrPathNotFound
    // (3), ErrAccessDenied (5: not allowed, another open's sharing refuses,
    // or not a regular file).
    int Open(std::string_view path, Access access, Sharing sharing);
    // Creates the file, or empties an existing one (unless another open's
    // sharing refuses), and opens it for reading and writing. 0 or a number.
    int Create(std::string_view path, Sharing sharing);
    // Opens for appending, creating the file when there is none: each Write
    // goes to the end as one piece, whatever other lines append at the same
    // moment. 0 or a number.
    int OpenAppend(std::string_view path, Sharing sharing);
    // Opens for reading and writing, creating the file when there is none;
    // an existing file keeps what it holds (read it, Seek, write over it,
    // Truncate). 0 or a number.
    int OpenOrCreate(std::string_view path, Sharing sharing);
    // Opens the history of callers the door keeps (LASTCALL.BBS in the
    // current directory, RA's 118-byte records; see DoorKeepsHistory) for
    // reading, waiting up to three seconds while another line adds its
    // caller to it. 0, or a number: ErrFileNotFound (2) when there is none
    // yet, ErrAccessDenied (5) when another line holds it longer.
    int OpenHistory();
    bool IsOpen() const;

    // Each operation below ends the door as a run-time failure when it
    // fails (its DOS number, or ErrFileNotOpen on a File not open).

    // Reads up to size bytes and returns how many were read (fewer only at
    // the end of the file; 0 there).
    size_t Read(void* buffer, size_t size);
    // Reads exactly size bytes; ErrReadPastEnd (100) when the file ends first.
    void ReadExact(void* buffer, size_t size);
    // Reads from here to the end of the file, but never more than limit bytes.
    std::string ReadAll(size_t limit = SIZE_MAX);
    // Writes every byte; ErrWriteFailure (101) when the disk is full,
    // ErrAccessDenied (5) for a file opened for reading.
    void Write(std::string_view bytes);
    // The position of the next read or write, from the start of the file.
    void Seek(uint64_t position);
    // The end of the file: what is written next is added to it.
    void SeekEnd();
    // The file's size in bytes.
    uint64_t Size();
    // Cuts the file to size bytes, or lengthens it with zero bytes; the
    // position stays where it was. ErrAccessDenied (5) for a file opened for
    // reading.
    void Truncate(uint64_t size);
    // The last count whole records of a history of callers open in this
    // file (OpenHistory, or LASTCALL.BBS opened as any file), oldest first,
    // read from the first of them on; fewer when it holds fewer. A torn
    // record at the end, which another line may be appending right now, is
    // never read.
    std::vector<HistoryRecord> ReadHistoryRecords(size_t count);
    // Closes the file, which gives up its sharing; a closed File may open
    // again. Closing a file that is not open does nothing.
    void Close();

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace kiva
