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
// is taken from the drive's directory ("D:" and "D:\" are that directory).
// Returns false when the path names a drive that is not mapped; opening such
// a path fails with 3, like a missing drive.
bool MapDosPath(std::string_view dosPath, std::string& linuxPath);

// An open file. Every operation returns 0 or a DOS error number.
// Only regular files are opened: a FIFO, a device or a directory where a
// BBS file belongs fails as unreadable (5), so that no such thing can hold
// the door in open() or feed it bytes without end.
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
    // Writes all size bytes; 101 when the disk is full or the write fails.
    int Write(const void* data, size_t size);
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

  private:
    int OpenMapped(std::string_view dosPath, int flags, Access access, Sharing sharing,
                   bool truncate);
    int ApplySharing(Sharing sharing);

    int fd_ = -1;
    std::string path_;  // the Linux path, for the test seam's faults
    int lockFd_ = -1;   // a second description that holds the lock, when fd_ cannot
    Access access_ = Access::Read;
};

// True when a directory entry of any kind (file, directory, ...) has this name.
// A path on an unmapped drive names nothing.
bool DosEntryExists(std::string_view dosPath);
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

// The current directory, and changing it (0 or a DOS error number).
std::string DosCurrentDirectory();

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
// at once. Only tests set it.
struct FileFault {
    int Errno = 0;
    uint64_t AfterBytes = 0;
    std::string PathPart;
    bool Persistent = false;
};
void InjectWriteFault(const FileFault& fault);
void ClearFileFaults();

}  // namespace door
