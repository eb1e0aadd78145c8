// Files as DOS gave them to the door: DOS path names, an access and a sharing
// mode on every open, and failures as DOS error numbers. Sharing is carried
// out with open-file-description locks, so two lines of a multi-line BBS that
// run the door at once cannot tear each other's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace door {

enum class Access { Read, Write, ReadWrite };
enum class Sharing { Compatibility, DenyNone, DenyWrite, Exclusive };

// The Linux path a DOS path names: backslashes become slashes, a drive letter
// maps through KivaDrives ("C=/srv/bbs/c;D=/mnt/cd"), and each part of the
// path that does not exist as written is matched without regard to case.
// A part that matches nothing keeps its name as written (so a new file is
// created as written, in the directory found). A path after a drive letter
// is taken from the drive's directory ("D:" and "D:\" are that directory)
// and never leaves it: ".." at the drive's root stays there, as DOS stays at
// C:\. A path without a drive letter is a Linux path as it stands: from the
// current directory, or from the root when it starts with a backslash.
// Returns false when the path names a drive that is not mapped; opening such
// a path fails with 3, like a missing drive.
bool MapDosPath(std::string_view dosPath, std::string& linuxPath);

// The modes new files are created with, less the umask: the BBS's user and
// group may read and write them (every line of the BBS writes the history
// and the BBS's files), nobody else anything; the log only its user writes.
inline constexpr unsigned NewFileMode = 0660;
inline constexpr unsigned LogFileMode = 0640;

// An open file. Every operation returns 0 or a DOS error number
// (dos_errors.h).
// Only regular files are opened: a FIFO, a device or a directory where a
// BBS file belongs fails as unreadable (5), so that no such thing can hold
// the door in open() or feed it bytes without end.
// An open for writing (Create, OpenAppend, Open with write access) does not
// follow a link of the name it opens unless the link names a file of the
// door's own user (5 otherwise, a link to nothing too), and creates a
// missing file only where no entry of its name stands (O_EXCL), so a link or
// a file planted by another user is never written through. Opens for
// reading follow links. A writer is not held off by read locks alone
// (deny-write) on a file that users outside its owner and group may open
// (SharingWaived): any reader could have taken them.
class DosFile {
  public:
    DosFile() = default;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;
    DosFile(DosFile&& other) noexcept;
    DosFile& operator=(DosFile&& other) noexcept;
    ~DosFile();

    // Opens an existing file: 2 when it does not exist, 3 when its directory
    // does not, 5 when access is denied or another open's sharing conflicts.
    int Open(std::string_view dosPath, Access access, Sharing sharing);
    // Creates the file (or empties an existing one) and opens it read/write.
    // An existing file is emptied only when no other open's sharing forbids.
    int Create(std::string_view dosPath, Sharing sharing);
    // Opens for appending, creating the file when it does not exist (an
    // existing one is never emptied). Each Write goes to the end of the file
    // as one piece, whatever other opens append at the same moment.
    int OpenAppend(std::string_view dosPath, Sharing sharing);
    // Opens a log for appending, created when missing (LogFileMode), with no
    // sharing and no look at another open's: nothing that may read the log
    // can keep a line out of it. Write lines with AppendWhole.
    int OpenLog(std::string_view dosPath);
    // A new file beside the open file replaced, to be renamed over it
    // (CommitReplacement): created under a unique name, stem and six random
    // letters (name), in the directory of the file that dosPath names (a
    // link resolved to its target, so links to it name the new file), with
    // replaced's owner, group and mode. An error with name "" when no new
    // file could be made there; 5 with name set when it could, but not with
    // the owner, group and mode (another user's file), and it is gone again.
    // Closed without the commit, the new file is removed.
    int CreateReplacement(std::string_view dosPath, const DosFile& replaced,
                          std::string_view stem, std::string& name);
    // Forces the new file to the disk, renames it over the file it replaces
    // and forces the directory; closes it.
    int CommitReplacement();
    // True when read locks that any reader of the file could have taken
    // stood in this writer's way and the open went on past them (without
    // the lock of its own sharing when it could not have it).
    bool SharingWaived() const { return sharingWaived_; }
    // Opens for reading and writing, creating the file when it does not
    // exist (an existing one is never emptied).
    int OpenOrCreate(std::string_view dosPath, Sharing sharing);

    // Every operation on a file that is not open gives 103; reading a
    // write-only file or writing a read-only one gives 5.
    // Reads up to size bytes; got is what was read (less only at the end).
    int Read(void* buffer, size_t size, size_t& got);
    // Reads exactly size bytes; 100 when the file ends first.
    int ReadExact(void* buffer, size_t size);
    // Reads from the current position to the end of the file, but never
    // more than limit bytes (what the file's format can hold).
    int ReadAll(std::string& content, size_t limit = SIZE_MAX);
    // Writes all size bytes; 101 when the disk is full, a file-size limit
    // is reached or the write fails.
    int Write(const void* data, size_t size);
    // Appends all size bytes or none: what a failed write put in is cut off
    // again, unless another open appended behind it meanwhile.
    int AppendWhole(const void* data, size_t size);
    int Seek(uint64_t position);
    int SeekEnd();
    int Size(uint64_t& size);
    // Cuts the file (or extends it with zeros) to size bytes.
    int Truncate(uint64_t size);
    // Forces what was written to the disk.
    int Flush();
    int Close();

    // True when the path names this open file now: no other file has been
    // renamed over it, nor has it been deleted, since it was opened.
    bool IsNamedBy(std::string_view dosPath) const;

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // The full path of the file opened last, or tried (an open that failed
    // names it too), kept after Close: the file a failure names.
    std::string FullPath() const;

  private:
    int OpenMapped(std::string_view dosPath, int flags, Access access, Sharing sharing,
                   bool truncate, unsigned createMode);
    int ApplySharing(Sharing sharing);
    int WriteCounted(const void* data, size_t size, size_t& done);

    int fd_ = -1;
    std::string path_;  // the Linux path, for FullPath and the test seam's faults
    int lockFd_ = -1;   // a second description that holds the lock, when fd_ cannot
    Access access_ = Access::Read;
    bool sharingWaived_ = false;
    // A replacement's directory, its unique name and the name it replaces.
    int dirFd_ = -1;
    std::string tempName_;
    std::string targetName_;
};

// True when a directory entry of any kind (file, directory, ...) has this name.
// A path on an unmapped drive names nothing.
bool DosEntryExists(std::string_view dosPath);
// The door's user may create files in the directory (empty: the current one).
bool DosDirectoryWritable(std::string_view dosPath);
// Deletes a file; 0 or a DOS error number (5 while another open holds the
// file with deny-write or exclusive sharing).
int DosDeleteFile(std::string_view dosPath);

// Gives the file the name to, replacing at one stroke a file of that name
// (which no open of it ever sees half replaced); 0 or a DOS error number.
int DosRenameFile(std::string_view from, std::string_view to);
// True when another open holds the file with a sharing mode that denies
// something (deny-write or exclusive): an open refused with 5 was then
// refused by that sharing, not by the file's permissions.
bool DosFileShared(std::string_view dosPath);

// What the system tells of a lock that another open holds on the file: "a
// read lock" or "a write lock", and "of process N" where the lock names
// its process (a lock of an open file description names none); "" when
// no lock holds it.
std::string DosLockHolder(std::string_view dosPath);

// The path of name in the directory of the file that dosPath names (a link
// resolved to its target); "" when there is no such file.
std::string DosPathBesideTarget(std::string_view dosPath, std::string_view name);

// The current directory, and changing it (0 or a DOS error number).
std::string DosCurrentDirectory();

// A DOS error for the sysop: "file not found", "access denied", ...
std::string DosErrorText(int error);

// The Linux path a DOS path names (MapDosPath), from the root, as a message
// to the sysop shows it; a path on a drive that is not mapped as written.
std::string DosFullPath(std::string_view dosPath);
int DosChangeDirectory(std::string_view path);

// The DOS error number for an errno value.
int DosErrorFromErrno(int err);

// Test seam: a failure of the disk, injected in place of a real one. The
// first write to a file whose Linux path contains PathPart (any file when it
// is empty) writes AfterBytes more bytes and then fails with Errno (ENOSPC,
// EIO); a persistent fault keeps failing every later write to such a file
// at once. Strikes may add the other operations that reach the disk: once
// AfterBytes bytes are written, the next of them on such a file (a rename
// from or to such a path) fails with Errno too, a close after closing the
// file. Only tests set it.
enum FaultStrikes : uint8_t {
    StrikesWrite = 1,
    StrikesFlush = 2,
    StrikesTruncate = 4,
    StrikesClose = 8,
    StrikesRename = 16,
};
struct FileFault {
    int Errno = 0;
    uint64_t AfterBytes = 0;
    std::string PathPart;
    bool Persistent = false;
    uint8_t Strikes = StrikesWrite;
};
void InjectWriteFault(const FileFault& fault);
void ClearFileFaults();

}  // namespace door
