// Files through the public API (kiva/file.h): the door's DOS files, with
// every operation after the open checked. A failure is reported at the
// place in the door's code that called the operation, so each operation
// takes its own return address before it does anything.
#include "kiva/file.h"

#include <utility>

#include "door/bbsfiles/history.h"
#include "door/core/program_end.h"
#include "door/platform/dos_files.h"
#include "kiva/door.h"

namespace kiva {

struct File::Handle {
    door::DosFile Dos;
};

namespace {

// The public modes and the file layer's, row by row; a value outside an
// enum opens as its last row.
struct AccessRow {
    Access Api;
    door::Access Dos;
};
constexpr AccessRow Accesses[] = {
    {Access::Read, door::Access::Read},
    {Access::Write, door::Access::Write},
    {Access::ReadWrite, door::Access::ReadWrite},
};

struct SharingRow {
    Sharing Api;
    door::Sharing Dos;
};
constexpr SharingRow Sharings[] = {
    {Sharing::DenyNone, door::Sharing::DenyNone},
    {Sharing::DenyWrite, door::Sharing::DenyWrite},
    {Sharing::Exclusive, door::Sharing::Exclusive},
    {Sharing::Compatibility, door::Sharing::Compatibility},
};

door::Access DosAccess(Access access) {
    for (const AccessRow& row : Accesses)
        if (row.Api == access) return row.Dos;
    return door::Access::ReadWrite;
}

door::Sharing DosSharing(Sharing sharing) {
    for (const SharingRow& row : Sharings)
        if (row.Api == sharing) return row.Dos;
    return door::Sharing::Compatibility;
}

void Check(int error, const void* caller) {
    if (error != 0) door::RunTimeFailureAt(error, caller);
}

// An operation on the open file: the failure names it.
void Check(int error, const void* caller, const door::DosFile& file) {
    if (error != 0) door::RunTimeFailureAt(error, caller, file.FullPath());
}

}  // namespace

File::File() : handle_(std::make_unique<Handle>()) {}
File::~File() = default;
File::File(File&& other) noexcept = default;
File& File::operator=(File&& other) noexcept = default;

std::string FullPath(std::string_view path) {
    return door::DosFullPath(path);
}

std::string LockHolder(std::string_view path) {
    return door::DosLockHolder(path);
}

int File::OpenHistory() {
    if (!handle_) handle_ = std::make_unique<Handle>();
    return door::OpenHistoryForReading(handle_->Dos, door::HistoryFileName);
}

int File::Open(std::string_view path, Access access, Sharing sharing) {
    if (!handle_) handle_ = std::make_unique<Handle>();
    return handle_->Dos.Open(path, DosAccess(access), DosSharing(sharing));
}

int File::Create(std::string_view path, Sharing sharing) {
    if (!handle_) handle_ = std::make_unique<Handle>();
    return handle_->Dos.Create(path, DosSharing(sharing));
}

int File::OpenAppend(std::string_view path, Sharing sharing) {
    if (!handle_) handle_ = std::make_unique<Handle>();
    return handle_->Dos.OpenAppend(path, DosSharing(sharing));
}

int File::OpenOrCreate(std::string_view path, Sharing sharing) {
    if (!handle_) handle_ = std::make_unique<Handle>();
    return handle_->Dos.OpenOrCreate(path, DosSharing(sharing));
}

bool File::IsOpen() const {
    return handle_ && handle_->Dos.IsOpen();
}

__attribute__((noinline)) size_t File::Read(void* buffer, size_t size) {
    const void* caller = __builtin_return_address(0);
    if (!IsOpen()) Check(ErrFileNotOpen, caller);
    size_t got = 0;
    Check(handle_->Dos.Read(buffer, size, got), caller, handle_->Dos);
    return got;
}

__attribute__((noinline)) void File::ReadExact(void* buffer, size_t size) {
    const void* caller = __builtin_return_address(0);
    if (!IsOpen()) Check(ErrFileNotOpen, caller);
    Check(handle_->Dos.ReadExact(buffer, size), caller, handle_->Dos);
}

__attribute__((noinline)) std::string File::ReadAll(size_t limit) {
    const void* caller = __builtin_return_address(0);
    if (!IsOpen()) Check(ErrFileNotOpen, caller);
    std::string content;
    Check(handle_->Dos.ReadAll(content, limit), caller, handle_->Dos);
    return content;
}

__attribute__((noinline)) void File::Write(std::string_view bytes) {
    const void* caller = __builtin_return_address(0);
    if (!IsOpen()) Check(ErrFileNotOpen, caller);
    Check(handle_->Dos.Write(bytes.data(), bytes.size()), caller, handle_->Dos);
}

__attribute__((noinline)) void File::Seek(uint64_t position) {
    const void* caller = __builtin_return_address(0);
    if (!IsOpen()) Check(ErrFileNotOpen, caller);
    Check(handle_->Dos.Seek(position), caller, handle_->Dos);
}

__attribute__((noinline)) void File::SeekEnd() {
    const void* caller = __builtin_return_address(0);
    if (!IsOpen()) Check(ErrFileNotOpen, caller);
    Check(handle_->Dos.SeekEnd(), caller, handle_->Dos);
}

__attribute__((noinline)) uint64_t File::Size() {
    const void* caller = __builtin_return_address(0);
    if (!IsOpen()) Check(ErrFileNotOpen, caller);
    uint64_t size = 0;
    Check(handle_->Dos.Size(size), caller, handle_->Dos);
    return size;
}

__attribute__((noinline)) void File::Truncate(uint64_t size) {
    const void* caller = __builtin_return_address(0);
    if (!IsOpen()) Check(ErrFileNotOpen, caller);
    Check(handle_->Dos.Truncate(size), caller, handle_->Dos);
}

__attribute__((noinline)) std::vector<HistoryRecord> File::ReadHistoryRecords(size_t count) {
    const void* caller = __builtin_return_address(0);
    if (!IsOpen()) Check(ErrFileNotOpen, caller);
    std::vector<door::HistoryRecordImage> images;
    Check(door::ReadLastHistoryRecords(handle_->Dos, count, images), caller);
    std::vector<HistoryRecord> records;
    for (const door::HistoryRecordImage& image : images)
        records.push_back({image.Line, image.Name, image.Handle, image.Location, image.Baud,
                           image.TimesCalled, image.LogOn, image.LogOff});
    return records;
}

__attribute__((noinline)) void File::Close() {
    const void* caller = __builtin_return_address(0);
    if (IsOpen()) Check(handle_->Dos.Close(), caller, handle_->Dos);
}

}  // namespace kiva
