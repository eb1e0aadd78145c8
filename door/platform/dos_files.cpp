// Files with DOS names, access and sharing modes, and DOS error numbers. Every
// file the door opens comes through here (configuration, drop files, logs,
// language texts), so DOS paths from the BBS's files meet Linux only here.
// Sharing is kept with open-file-description locks over the whole file; an
// open also checks that its access does not break another open's sharing.
// Opens never block and take regular files only; a writer's open never
// follows a link that is not the door user's own file, and a new file is
// created only where no entry of its name stands. Tests can inject write faults.
#include "door/platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "door/platform/dos_errors.h"
#include "door/platform/environment.h"

namespace door {

namespace {

FileFault fault;
bool faultArmed = false;

// The DOS error for an errno; one not listed is a refusal (DosErrorFromErrno).
struct ErrnoError {
    int Errno;
    int Error;
};
constexpr ErrnoError ErrnoErrors[] = {
    {0, 0},
    {ENOENT, ErrFileNotFound},
    {ENOTDIR, ErrPathNotFound},
    {ENAMETOOLONG, ErrPathNotFound},
    {ELOOP, ErrPathNotFound},
    {EMFILE, ErrTooManyFiles},
    {ENFILE, ErrTooManyFiles},
    {EBADF, ErrInvalidHandle},
    {ENOMEM, ErrNotEnoughMemory},
    {EXDEV, ErrNotSameDevice},
    {ESPIPE, ErrSeek},
    {EIO, ErrReadFault},
    {ENOSPC, ErrWriteFailure},
    {EDQUOT, ErrWriteFailure},
    {EFBIG, ErrWriteFailure},
};

// The words of a failure the door names for the sysop; any other number is
// named by its value.
struct ErrorText {
    int Error;
    const char* Text;
};
constexpr ErrorText ErrorTexts[] = {
    {ErrFileNotFound, "file not found"},
    {ErrPathNotFound, "path not found"},
    {ErrTooManyFiles, "too many open files"},
    {ErrAccessDenied, "access denied"},
    {ErrReadFault, "read fault"},
    {ErrReadPastEnd, "read past the end of the file"},
    {ErrWriteFailure, "disk full or write failure"},
    {ErrFileNotOpen, "file not open"},
};

bool FaultApplies(const std::string& path) {
    return faultArmed && path.find(fault.PathPart) != std::string::npos;
}

// An operation other than a write that the fault strikes now: the errno it
// fails with, else 0.
int StruckByFault(const std::string& path, uint8_t operation) {
    if (!FaultApplies(path) || !(fault.Strikes & operation) || fault.AfterBytes > 0) return 0;
    faultArmed = fault.Persistent;
    return fault.Errno;
}

bool IsDriveSpec(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

char UpAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpAscii(a[i]) != UpAscii(b[i])) return false;
    return true;
}

// The directory KivaDrives gives for a drive letter ("C=/srv/bbs/c;D=/mnt/cd",
// blanks around an entry ignored); false when it has none.
bool DriveRoot(char letter, std::string& root) {
    std::string drives = GetEnv("KivaDrives");
    size_t pos = 0;
    while (pos <= drives.size()) {
        size_t end = drives.find(';', pos);
        if (end == std::string::npos) end = drives.size();
        std::string_view entry(drives.data() + pos, end - pos);
        while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
        if (entry.size() > 2 && entry[1] == '=' && UpAscii(entry[0]) == UpAscii(letter)) {
            root = std::string(entry.substr(2));
            return true;
        }
        pos = end + 1;
    }
    return false;
}

bool EntryExists(const std::string& path) {
    struct stat st;
    return lstat(path.empty() ? "." : path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of dir whose name matches part without regard to case; the
// smallest such name when several do, so the choice does not depend on the
// order the directory lists them in.
bool FindIgnoringCase(const std::string& dir, std::string_view part, std::string& found) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool any = false;
    while (dirent* e = readdir(d)) {
        std::string_view name(e->d_name);
        if (SameIgnoringCase(name, part) && (!any || name < found)) {
            found = std::string(name);
            any = true;
        }
    }
    closedir(d);
    return any;
}

// dir ("" the current directory) and a name in it.
std::string Join(const std::string& dir, std::string_view name) {
    std::string path = dir;
    if (!path.empty() && !path.ends_with('/')) path += '/';
    path += name;
    return path;
}

std::string Capitals(std::string_view part) {
    std::string capitals(part);
    for (char& c : capitals) c = UpAscii(c);
    return capitals;
}

// The first count parts below base ("" or "/"), each matched without regard
// to case where it does not exist as written. The capital form, as DOS
// writes its names, is tried before a directory is read: of all the names
// that match a part without regard to case it is the smallest, the one the
// scan would choose. So a path that exists as written costs one look, and
// one in capitals in a directory as written two. False once a part matches
// nothing: that part and those after it keep their names as written.
bool ResolveParts(const std::vector<std::string_view>& parts, size_t count, const std::string& base,
                  std::string& out) {
    if (count == 0) {
        out = base;
        return true;
    }
    std::string parentWritten = base;
    for (size_t i = 0; i + 1 < count; ++i) parentWritten = Join(parentWritten, parts[i]);
    std::string_view part = parts[count - 1];
    std::string capitals = Capitals(part);
    out = Join(parentWritten, part);
    if (EntryExists(out)) return true;
    // Found in capitals, the directory exists as written too.
    if (capitals != part && EntryExists(Join(parentWritten, capitals))) {
        out = Join(parentWritten, capitals);
        return true;
    }
    std::string dir;
    if (!ResolveParts(parts, count - 1, base, dir)) {
        out = Join(dir, part);
        return false;
    }
    // A directory found under another case: the two names are looked for there.
    bool again = dir != parentWritten;
    std::string name;
    if (again && EntryExists(Join(dir, part))) {
        name = part;
    } else if (again && capitals != part && EntryExists(Join(dir, capitals))) {
        name = capitals;
    } else if (!FindIgnoringCase(dir, part, name)) {
        out = Join(dir, part);
        return false;
    }
    out = Join(dir, name);
    return true;
}

// The directory a mapped path lies in ("" for the current directory).
std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The error for a name that does not exist: 3 when its directory is missing.
int MissingEntryError(const std::string& path) {
    return IsDirectory(ParentOf(path)) ? ErrFileNotFound : ErrPathNotFound;
}

int ErrorForPath(int err, const std::string& path) {
    return err == ENOENT ? MissingEntryError(path) : DosErrorFromErrno(err);
}

// What a write's errno means beyond an open's: the data did not reach the
// file (a full disk, a quota, the size limit, the device, a closed pipe).
constexpr int WriteFailures[] = {ENOSPC, EDQUOT, EFBIG, EIO, EPIPE};

int WriteError(int err) {
    return std::ranges::find(WriteFailures, err) != std::end(WriteFailures)
               ? ErrWriteFailure
               : DosErrorFromErrno(err);
}

flock WholeFile(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return lock;
}

// True when another open of the file holds a lock that a lock of this type
// would conflict with. A file system without lock support has no conflicts.
bool LockedByOther(int fd, short type) {
    flock lock = WholeFile(type);
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
    return lock.l_type != F_UNLCK;
}

enum class LockResult { Taken, Conflict, Unsupported };

LockResult TakeLock(int fd, short type) {
    flock lock = WholeFile(type);
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return LockResult::Taken;
    if (errno == EAGAIN || errno == EACCES) return LockResult::Conflict;
    return LockResult::Unsupported;
}

// True when users outside the file's owner and group may open it: the file
// lets others read or write it, and every directory on the way to it lets
// others through.
bool OpenToOthers(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || (st.st_mode & (S_IROTH | S_IWOTH)) == 0) return false;
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    std::string path(4096, '\0');
    ssize_t n = readlink(self, path.data(), path.size());
    if (n <= 0 || size_t(n) >= path.size() || path[0] != '/') return false;
    path.resize(size_t(n));
    for (size_t slash = path.find_last_of('/'); slash != std::string::npos && slash > 0;
         slash = path.find_last_of('/', slash - 1)) {
        std::string dir = path.substr(0, slash);
        if (stat(dir.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    }
    return stat("/", &st) == 0 && (st.st_mode & S_IXOTH) != 0;
}

// A second description of the open file, with the access a lock needs.
int ReopenDescriptor(int fd, int flags) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    int other;
    do other = open(self.c_str(), flags | O_CLOEXEC | O_NOCTTY);
    while (other < 0 && errno == EINTR);
    return other;
}

// The part of a path after its drive letter with "." and ".." taken out as
// DOS takes them, ".." at the root staying there; a final slash is kept.
std::string WithinDrive(std::string_view rest) {
    std::vector<std::string_view> kept;
    for (size_t pos = 0; pos < rest.size();) {
        size_t end = rest.find_first_of("/\\", pos);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view part = rest.substr(pos, end - pos);
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (!part.empty() && part != ".") {
            kept.push_back(part);
        }
        pos = end + 1;
    }
    std::string out;
    for (std::string_view part : kept) {
        if (!out.empty()) out += '/';
        out += part;
    }
    if (!out.empty() && (rest.ends_with('/') || rest.ends_with('\\'))) out += '/';
    return out;
}

// MapDosPath, and whether the path found exists.
bool MapPath(std::string_view dosPath, std::string& linuxPath, bool& exists) {
    std::string path;
    if (IsDriveSpec(dosPath)) {
        std::string root;
        if (!DriveRoot(dosPath[0], root)) return false;
        // A path after the drive is taken from the drive's root: the door
        // keeps no current directory per drive. ".." stops at the root, as
        // DOS stops at C:\, so no path on a drive leaves its directory.
        path = root + "/" + WithinDrive(dosPath.substr(2));
    } else {
        path = std::string(dosPath);
    }
    std::replace(path.begin(), path.end(), '\\', '/');

    std::vector<std::string_view> parts;
    for (size_t pos = 0; pos < path.size();) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        if (end > pos) parts.emplace_back(path.data() + pos, end - pos);
        pos = end + 1;
    }
    std::string out;
    exists = ResolveParts(parts, parts.size(), path.starts_with('/') ? "/" : "", out);
    if (path.ends_with('/') && !out.ends_with('/')) out += '/';
    linuxPath = out;
    return true;
}

// Opens path for writing (flags without O_CREAT), through a descriptor of
// its directory. The name itself is opened without following a link: a
// link is followed only when what it names is a file of the door's own
// user (a sysop's link to a shared file), never when another user may have
// put it there, and never when it names nothing. With createMode a missing
// file is created, only where no entry of that name stands (O_EXCL), so
// nothing planted at the last moment is written through; the mode is the
// one given less the umask.
int OpenForWriting(const std::string& path, int flags, unsigned createMode, int& fd) {
    std::string dir = ParentOf(path);
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.empty()) return ErrAccessDenied;
    int dirFd;
    do dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (dirFd < 0 && errno == EINTR);
    if (dirFd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ErrPathNotFound : DosErrorFromErrno(errno);
    constexpr int Common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int err = 0;
    // An entry that comes or goes between two looks is looked at again.
    for (int tries = 0; tries < 5; ++tries) {
        do fd = openat(dirFd, name.c_str(), flags | Common | O_NOFOLLOW);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) break;
        if (errno == ELOOP) {
            do fd = openat(dirFd, name.c_str(), flags | Common);
            while (fd < 0 && errno == EINTR);
            struct stat st {};
            if (fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid()) break;
            if (fd >= 0) close(fd);
            fd = -1;
            err = ErrAccessDenied;  // a link to another user's file, or to nothing
            break;
        }
        if (errno != ENOENT || createMode == 0) {
            err = ErrorForPath(errno, path);
            break;
        }
        do
            fd = openat(dirFd, name.c_str(), flags | Common | O_CREAT | O_EXCL | O_NOFOLLOW,
                        createMode);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) break;
        if (errno != EEXIST) {
            err = ErrorForPath(errno, path);
            break;
        }
        err = ErrAccessDenied;
    }
    close(dirFd);
    if (fd < 0 && err == 0) err = ErrAccessDenied;
    return fd >= 0 ? 0 : err;
}

}  // namespace

bool MapDosPath(std::string_view dosPath, std::string& linuxPath) {
    bool exists = false;
    return MapPath(dosPath, linuxPath, exists);
}

DosFile::DosFile(DosFile&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      lockFd_(other.lockFd_),
      access_(other.access_),
      sharingWaived_(other.sharingWaived_),
      dirFd_(other.dirFd_),
      tempName_(std::move(other.tempName_)),
      targetName_(std::move(other.targetName_)) {
    other.dirFd_ = -1;
    other.fd_ = -1;
    other.lockFd_ = -1;
}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        lockFd_ = other.lockFd_;
        access_ = other.access_;
        sharingWaived_ = other.sharingWaived_;
        dirFd_ = other.dirFd_;
        tempName_ = std::move(other.tempName_);
        targetName_ = std::move(other.targetName_);
        other.dirFd_ = -1;
        other.fd_ = -1;
        other.lockFd_ = -1;
    }
    return *this;
}

DosFile::~DosFile() {
    Close();
}

int DosFile::OpenMapped(std::string_view dosPath, int flags, Access access, Sharing sharing,
                        bool truncate, unsigned createMode) {
    Close();
    std::string path;
    path_ = dosPath;
    if (!MapDosPath(dosPath, path)) return ErrPathNotFound;
    path_ = path;
    // Without blocking: a FIFO with no writer (or, for writing, no reader)
    // would otherwise hold open() for ever, past any signal.
    int fd = -1;
    if (access == Access::Read) {
        do fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) return ErrorForPath(errno, path);
    } else if (int err = OpenForWriting(path, flags, createMode, fd)) {
        return err;
    }
    // Only a regular file is a BBS file: a FIFO, a device (/dev/zero) or a
    // directory is refused as unreadable, before any lock or truncation.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ErrAccessDenied;
    }
    // Of the flags F_SETFL sets, the open gave O_APPEND, which stays, and
    // O_NONBLOCK, which goes.
    fcntl(fd, F_SETFL, flags & O_APPEND);
    fd_ = fd;
    access_ = access;
    if (int err = ApplySharing(sharing)) {
        Close();
        return err;
    }
    // Only now that no other open's sharing forbids it is an existing file emptied.
    if (truncate && ftruncate(fd_, 0) != 0) {
        int err = WriteError(errno);
        Close();
        return err;
    }
    return 0;
}

// Checks that this open's access breaks no other open's sharing (a writer
// meets a deny-write or exclusive open, a reader an exclusive one), then
// takes this open's own lock. A read lock needs a readable description and
// a write lock a writable one; when the open itself lacks that access a
// second description carries the lock. When that cannot be had (no read
// permission, a read-only medium), the nearest lock the open can take stands
// in: a write-only deny-write open locks exclusively (readers are denied
// too), a read-only exclusive open takes the shared lock (writers and
// exclusive opens are denied, plain readers are not).
// The open's own lock, when it meets every lock that the check would meet,
// is the check: a reader's shared lock, or an exclusive one.
// A writer is not held off by read locks alone on a file that users outside
// its owner and group may open: any reader could have taken them, and a
// reader may not make the door lose a write. Such an open goes on without
// the lock it could not take (SharingWaived).
int DosFile::ApplySharing(Sharing sharing) {
    bool writes = access_ != Access::Read;
    short type = sharing == Sharing::DenyWrite   ? F_RDLCK
                 : sharing == Sharing::Exclusive ? F_WRLCK
                                                 : F_UNLCK;
    bool lockChecks = type == F_WRLCK || (type == F_RDLCK && !writes);
    auto waived = [&] {
        sharingWaived_ = writes && !LockedByOther(fd_, F_RDLCK) && OpenToOthers(fd_);
        return sharingWaived_;
    };
    if (!lockChecks && LockedByOther(fd_, writes ? F_WRLCK : F_RDLCK) && !waived())
        return ErrAccessDenied;
    if (type == F_UNLCK) return 0;

    int lockFd = fd_;
    bool mayRead = access_ != Access::Write;
    if (type == F_RDLCK && !mayRead) {
        lockFd_ = ReopenDescriptor(fd_, O_RDONLY);
        if (lockFd_ >= 0)
            lockFd = lockFd_;
        else
            type = F_WRLCK;
    } else if (type == F_WRLCK && !writes) {
        lockFd_ = ReopenDescriptor(fd_, O_WRONLY);
        if (lockFd_ >= 0)
            lockFd = lockFd_;
        else
            type = F_RDLCK;
    }
    return TakeLock(lockFd, type) == LockResult::Conflict && !waived() ? ErrAccessDenied : 0;
}

int DosFile::Open(std::string_view dosPath, Access access, Sharing sharing) {
    int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    return OpenMapped(dosPath, flags, access, sharing, false, 0);
}

int DosFile::Create(std::string_view dosPath, Sharing sharing) {
    return OpenMapped(dosPath, O_RDWR, Access::ReadWrite, sharing, true, NewFileMode);
}

int DosFile::OpenAppend(std::string_view dosPath, Sharing sharing) {
    return OpenMapped(dosPath, O_WRONLY | O_APPEND, Access::Write, sharing, false, NewFileMode);
}

int DosFile::OpenLog(std::string_view dosPath) {
    Close();
    std::string path;
    path_ = dosPath;
    if (!MapDosPath(dosPath, path)) return ErrPathNotFound;
    path_ = path;
    int fd = -1;
    if (int err = OpenForWriting(path, O_WRONLY | O_APPEND, LogFileMode, fd)) return err;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ErrAccessDenied;
    }
    fcntl(fd, F_SETFL, O_APPEND);
    fd_ = fd;
    access_ = Access::Write;
    return 0;
}

int DosFile::OpenOrCreate(std::string_view dosPath, Sharing sharing) {
    return OpenMapped(dosPath, O_RDWR, Access::ReadWrite, sharing, false, NewFileMode);
}

int DosFile::Read(void* buffer, size_t size, size_t& got) {
    got = 0;
    if (fd_ < 0) return ErrFileNotOpen;
    if (access_ == Access::Write) return ErrAccessDenied;
    auto* out = static_cast<char*>(buffer);
    while (got < size) {
        ssize_t n = read(fd_, out + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return DosErrorFromErrno(errno);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return 0;
}

int DosFile::ReadExact(void* buffer, size_t size) {
    size_t got = 0;
    if (int err = Read(buffer, size, got)) return err;
    return got < size ? ErrReadPastEnd : 0;
}

int DosFile::ReadAll(std::string& content, size_t limit) {
    content.clear();
    char chunk[8192];
    while (content.size() < limit) {
        size_t want = std::min(sizeof chunk, limit - content.size());
        size_t got = 0;
        if (int err = Read(chunk, want, got)) return err;
        content.append(chunk, got);
        if (got < want) break;
    }
    return 0;
}

int DosFile::Write(const void* data, size_t size) {
    size_t done = 0;
    return WriteCounted(data, size, done);
}

int DosFile::WriteCounted(const void* data, size_t size, size_t& done) {
    if (fd_ < 0) return ErrFileNotOpen;
    if (access_ == Access::Read) return ErrAccessDenied;
    auto* in = static_cast<const char*>(data);
    done = 0;
    // An injected fault: what it lets through is written, then the write fails.
    int faultErrno = 0;
    if (FaultApplies(path_) && (fault.Strikes & StrikesWrite) && fault.AfterBytes < size) {
        size = static_cast<size_t>(fault.AfterBytes);
        faultErrno = fault.Errno;
        fault.AfterBytes = 0;
        faultArmed = fault.Persistent;
    } else if (FaultApplies(path_)) {
        fault.AfterBytes -= std::min<uint64_t>(fault.AfterBytes, size);
    }
    while (done < size) {
        ssize_t n = write(fd_, in + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WriteError(errno);
        }
        if (n == 0) return ErrWriteFailure;
        done += static_cast<size_t>(n);
    }
    return faultErrno != 0 ? WriteError(faultErrno) : 0;
}

int DosFile::AppendWhole(const void* data, size_t size) {
    size_t done = 0;
    int err = WriteCounted(data, size, done);
    if (err == 0 || done == 0) return err;
    // Part of it went in (a full disk, a file-size limit): it is cut off
    // again, unless another open has appended behind it meanwhile.
    off_t end = lseek(fd_, 0, SEEK_CUR);
    struct stat st {};
    if (end >= off_t(done) && fstat(fd_, &st) == 0 && st.st_size == end)
        (void)!ftruncate(fd_, end - off_t(done));
    return err;
}

int DosFile::Seek(uint64_t position) {
    if (fd_ < 0) return ErrFileNotOpen;
    if (position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return ErrSeek;
    if (lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return DosErrorFromErrno(errno);
    return 0;
}

int DosFile::SeekEnd() {
    if (fd_ < 0) return ErrFileNotOpen;
    if (lseek(fd_, 0, SEEK_END) < 0) return DosErrorFromErrno(errno);
    return 0;
}

int DosFile::Size(uint64_t& size) {
    size = 0;
    if (fd_ < 0) return ErrFileNotOpen;
    struct stat st;
    if (fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
    size = static_cast<uint64_t>(st.st_size);
    return 0;
}

int DosFile::Truncate(uint64_t size) {
    if (fd_ < 0) return ErrFileNotOpen;
    if (access_ == Access::Read) return ErrAccessDenied;
    if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return ErrSeek;
    if (int injected = StruckByFault(path_, StrikesTruncate)) return WriteError(injected);
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) return WriteError(errno);
    return 0;
}

int DosFile::Flush() {
    if (fd_ < 0) return ErrFileNotOpen;
    if (int injected = StruckByFault(path_, StrikesFlush)) return WriteError(injected);
    // Pipes and devices have nothing to force to a disk.
    if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return WriteError(errno);
    return 0;
}

int DosFile::Close() {
    if (dirFd_ >= 0) {
        // A new file that was not renamed over the one it replaces goes.
        if (!tempName_.empty()) unlinkat(dirFd_, tempName_.c_str(), 0);
        close(dirFd_);
        dirFd_ = -1;
        tempName_.clear();
        targetName_.clear();
    }
    sharingWaived_ = false;
    if (fd_ < 0) return 0;
    if (lockFd_ >= 0) close(lockFd_);
    lockFd_ = -1;
    int injected = StruckByFault(path_, StrikesClose);
    int result = close(fd_);
    fd_ = -1;
    if (injected != 0) return WriteError(injected);
    // The descriptor is gone even when close reports EINTR; a deferred write
    // error of a network file system shows up here as EIO or ENOSPC.
    if (result != 0 && errno != EINTR) return WriteError(errno);
    return 0;
}

int DosFile::CreateReplacement(std::string_view dosPath, const DosFile& replaced,
                               std::string_view stem, std::string& name) {
    Close();
    std::string path;
    struct stat old {};
    if (!MapDosPath(dosPath, path) || replaced.fd_ < 0 || fstat(replaced.fd_, &old) != 0)
        return ErrPathNotFound;
    // Through the links that name the file to the file itself: the new file
    // takes its place there, so every link to it names the new one too.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return ErrorForPath(errno, path);
    std::string target(real);
    std::free(real);
    struct stat now {};
    if (lstat(target.c_str(), &now) != 0 || now.st_dev != old.st_dev || now.st_ino != old.st_ino)
        return ErrAccessDenied;  // renamed or replaced meanwhile
    size_t slash = target.find_last_of('/');
    std::string dir = slash == 0 ? "/" : target.substr(0, slash);
    int dirFd;
    do dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (dirFd < 0 && errno == EINTR);
    if (dirFd < 0) return DosErrorFromErrno(errno);
    constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int fd = -1;
    name.clear();
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        unsigned char random[6];
        if (getrandom(random, sizeof random, 0) != sizeof random) break;
        name = std::string(stem) + ".";
        for (unsigned char r : random) name += Letters[r % (sizeof Letters - 1)];
        do
            fd = openat(dirFd, name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        int err = DosErrorFromErrno(errno);
        close(dirFd);
        name.clear();
        return err == 0 ? ErrAccessDenied : err;
    }
    // The owner, group and mode of the file it replaces, so that every user
    // and line that could write the old file can write the new one; where
    // they cannot be given (another user's file), there is no new file.
    bool kept = (now.st_uid == geteuid() && now.st_gid == getegid()) ||
                fchown(fd, now.st_uid, now.st_gid) == 0;
    if (!kept || fchmod(fd, now.st_mode & 07777) != 0) {
        unlinkat(dirFd, name.c_str(), 0);
        close(fd);
        close(dirFd);
        return ErrAccessDenied;
    }
    fd_ = fd;
    path_ = dir + "/" + name;
    access_ = Access::ReadWrite;
    dirFd_ = dirFd;
    tempName_ = name;
    targetName_ = target.substr(slash + 1);
    return 0;
}

int DosFile::CommitReplacement() {
    if (fd_ < 0 || dirFd_ < 0) return ErrFileNotOpen;
    if (int err = Flush()) return err;
    if (renameat(dirFd_, tempName_.c_str(), dirFd_, targetName_.c_str()) != 0) {
        int err = DosErrorFromErrno(errno);
        return err;
    }
    tempName_.clear();
    // The rename itself on the disk, so that a crash cannot bring back the old file.
    if (fsync(dirFd_) != 0 && errno != EINVAL && errno != EROFS) return WriteError(errno);
    return Close();
}

std::string DosFile::FullPath() const {
    return path_.empty() ? std::string() : DosFullPath(path_);
}

bool DosFile::IsNamedBy(std::string_view dosPath) const {
    std::string path;
    struct stat open {
    }, named{};
    if (fd_ < 0 || !MapDosPath(dosPath, path) || fstat(fd_, &open) != 0) return false;
    return stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

bool DosEntryExists(std::string_view dosPath) {
    std::string path;
    bool exists = false;
    return MapPath(dosPath, path, exists) && exists && !path.empty();
}

bool DosDirectoryWritable(std::string_view dosPath) {
    std::string path;
    bool exists = false;
    if (!MapPath(dosPath.empty() ? std::string_view(".") : dosPath, path, exists) || !exists)
        return false;
    return access(path.c_str(), W_OK | X_OK) == 0;
}

// A file that another open holds with deny-write or exclusive sharing is not
// deleted (5), as DOS file sharing refuses it.
int DosDeleteFile(std::string_view dosPath) {
    std::string path;
    if (!MapDosPath(dosPath, path)) return ErrPathNotFound;
    int fd;
    do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        bool locked = LockedByOther(fd, F_WRLCK);
        close(fd);
        if (locked) return ErrAccessDenied;
    }
    if (unlink(path.c_str()) != 0) return ErrorForPath(errno, path);
    return 0;
}

int DosRenameFile(std::string_view from, std::string_view to) {
    std::string source, target;
    if (!MapDosPath(from, source) || !MapDosPath(to, target)) return ErrPathNotFound;
    int injected = StruckByFault(source, StrikesRename);
    if (injected == 0) injected = StruckByFault(target, StrikesRename);
    if (injected != 0) return WriteError(injected);
    if (rename(source.c_str(), target.c_str()) != 0) return ErrorForPath(errno, source);
    return 0;
}

bool DosFileShared(std::string_view dosPath) {
    std::string path;
    if (!MapDosPath(dosPath, path)) return false;
    int fd;
    do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    bool shared = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && LockedByOther(fd, F_WRLCK);
    close(fd);
    return shared;
}

std::string DosLockHolder(std::string_view dosPath) {
    std::string path;
    if (!MapDosPath(dosPath, path)) return {};
    int fd;
    do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return {};
    struct stat st {};
    flock lock = WholeFile(F_WRLCK);
    bool held = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_GETLK, &lock) == 0 &&
                lock.l_type != F_UNLCK;
    close(fd);
    if (!held) return {};
    std::string holder = lock.l_type == F_RDLCK ? "a read lock" : "a write lock";
    if (lock.l_pid > 0) holder += " of process " + std::to_string(lock.l_pid);
    return holder;
}

std::string DosPathBesideTarget(std::string_view dosPath, std::string_view name) {
    std::string path;
    if (!MapDosPath(dosPath, path)) return {};
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string target(real);
    std::free(real);
    return target.substr(0, target.find_last_of('/') + 1) + std::string(name);
}

std::string DosCurrentDirectory() {
    std::string dir(4096, '\0');
    while (getcwd(dir.data(), dir.size()) == nullptr) {
        if (errno != ERANGE) return "";
        dir.resize(dir.size() * 2);
    }
    dir.resize(std::strlen(dir.c_str()));
    return dir;
}

std::string DosErrorText(int error) {
    for (const ErrorText& row : ErrorTexts)
        if (row.Error == error) return row.Text;
    return "DOS error " + std::to_string(error);
}

std::string DosFullPath(std::string_view dosPath) {
    std::string path;
    if (!MapDosPath(dosPath, path)) return std::string(dosPath);
    if (path.starts_with('/')) return path;
    std::string here = DosCurrentDirectory();
    return here.ends_with('/') ? here + path : here + "/" + path;
}

int DosChangeDirectory(std::string_view path) {
    std::string linuxPath;
    if (!MapDosPath(path, linuxPath) || linuxPath.empty()) return ErrPathNotFound;
    if (chdir(linuxPath.c_str()) != 0)
        return errno == ENOENT ? ErrPathNotFound : DosErrorFromErrno(errno);
    return 0;
}

int DosErrorFromErrno(int err) {
    for (const ErrnoError& row : ErrnoErrors)
        if (row.Errno == err) return row.Error;
    // EACCES, EPERM, EROFS, EISDIR, EBUSY, ETXTBSY, EAGAIN and every other
    // refusal of the system: access denied.
    return ErrAccessDenied;
}

void InjectWriteFault(const FileFault& injected) {
    fault = injected;
    faultArmed = true;
}

void ClearFileFaults() {
    fault = FileFault{};
    faultArmed = false;
}

}  // namespace door
