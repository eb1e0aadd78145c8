// Shared pieces of the fuzz targets (see fuzz_support.h).
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "door/core/door_variables.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/line_signals.h"
#include "door/line/local_console.h"
#include "door/platform/date_time.h"
#include "door/platform/environment.h"
#include "door/session/door_main.h"
#include "door/session/exit_handler.h"
#include "door/session/start_up.h"

namespace door::fuzz {

namespace {

TestClock clock;
LocalDateTime now;
std::string workDir;

// Removes the work directory when the process ends normally.
struct WorkDirRemover {
    ~WorkDirRemover() {
        if (workDir.empty()) return;
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(workDir, ignored);
    }
} remover;

// Environment variables the door reads: none is set unless a target sets it.
void SetUpProcess() {
    // Memory, not a disk: the door forces its drop file to the disk.
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = std::string(base) + "/kiva-fuzz-XXXXXX";
    if (!mkdtemp(templ.data())) {
        std::perror("kiva fuzz: mkdtemp");
        std::abort();
    }
    workDir = templ;
    now.Year = 2026;
    now.Month = 12;
    now.Day = 22;
    now.Weekday = 2;
    now.Hour = 17;
    now.Minute = 30;
    InstallTestDateTime(&now);
    InstallTestClock(&clock);
    InstallDoorHooks();
}

void ResetForInput();

void EmptyWorkDir() {
    std::error_code ignored;
    std::filesystem::current_path(workDir, ignored);
    for (const auto& entry : std::filesystem::directory_iterator(workDir, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace

InputScope::InputScope() : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (workDir.empty()) SetUpProcess();
    ResetForInput();
}

InputScope::~InputScope() {
    if (previous_ < 0) return;
    if (fchdir(previous_) != 0) std::perror("kiva fuzz: fchdir");
    close(previous_);
}

namespace {

void ResetForInput() {
    FossilClose();
    ResetLineSignals();
    ResetSession();
    // Each input hands its caller over anew, before its program runs.
    ForgetStartDescriptors();
    Failure = FailureState{};
    RegisterExitHandler(nullptr);
    for (const char* name : DoorVariables) unsetenv(name);
    setenv("KivaLocal", "none", 1);
    // The sysop's keys are the input's (ConPushTestKeys): a local session
    // has someone to type into it.
    ConUseTestKeyboard(true);
    clock = TestClock{};
    clock.SetTicks(1000);
    while (ConKeyPressed()) ConReadKey();
    EmptyWorkDir();
}

}  // namespace

InputScope BeginInput() {
    return InputScope();
}

TestClock& Clock() {
    return clock;
}

const std::string& WorkDir() {
    return workDir;
}

void PutFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(workDir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string FileBytes(const std::string& name) {
    std::ifstream in(workDir + "/" + name, std::ios::binary);
    if (!in) return {};
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

namespace {
const std::function<void()>* programBody = nullptr;
int ProgramBody(int, char**) {
    (*programBody)();
    return 0;
}
}  // namespace

int RunAsProgram(const std::function<void()>& body, bool exitHandler) {
    programBody = &body;
    if (exitHandler)
        RegisterDoorExit();
    else
        RegisterExitHandler(nullptr);
    char name[] = "lastcallers";
    char* argv[] = {name, nullptr};
    int code = RunProgram(ProgramBody, 1, argv);
    programBody = nullptr;
    RegisterExitHandler(nullptr);
    return code;
}

std::string TakeFile(FuzzedDataProvider& data, size_t maxLength) {
    return data.ConsumeRandomLengthString(maxLength);
}

void ConfinePath(std::string& image, size_t offset, size_t capacity) {
    if (image.size() < offset + 1 + capacity) return;
    size_t length = static_cast<uint8_t>(image[offset]);
    if (length > capacity) length = capacity;
    std::string path = image.substr(offset + 1, length);
    // A drive letter maps nowhere (no KivaDrives): only what follows matters.
    size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    while (start < path.size() && (path[start] == '/' || path[start] == '\\')) path.erase(start, 1);
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '.' && path[i - 1] == '.') path[i] = '_';
    image[offset] = static_cast<char>(path.size());
    image.replace(offset + 1, path.size(), path);
}

void ConfineConfigRa(std::string& image) {
    ConfinePath(image, 1056, 60);  // system directory
    ConfinePath(image, 1410, 60);  // log file
    ConfinePath(image, 3027, 60);  // semaphore directory
}

void ConfineLanguageRa(std::string& file) {
    constexpr size_t recordSize = 466;
    for (size_t at = 0; at + recordSize <= file.size(); at += recordSize) {
        std::string record = file.substr(at, recordSize);
        ConfinePath(record, 22, 60);   // the .RAL file
        ConfinePath(record, 144, 60);  // the text files' directory
        file.replace(at, recordSize, record);
    }
}

namespace {
ino_t InodeOf(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
}
}  // namespace

Caller::Caller(bool telnet) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        std::perror("kiva fuzz: socketpair");
        std::abort();
    }
    doorFd_ = fds[0];
    fd_ = fds[1];
    doorInode_ = InodeOf(doorFd_);
    // Room for all a target sends between two drains, so that the door's
    // stall watch (which waits for real, if briefly) seldom comes into play.
    int room = 4 << 20;
    setsockopt(doorFd_, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    std::string line = (telnet ? "telnet:fd:" : "fd:") + std::to_string(doorFd_);
    setenv("KivaLine", line.c_str(), 1);
    FossilSetPort(0);
}

Caller::~Caller() {
    // The door closes its end when it closes the line; an end it never
    // opened is closed here. The caller's end is still open, so the door's
    // end is known by its inode even if its number was used again.
    FossilClose();
    if (doorInode_ != 0 && InodeOf(doorFd_) == doorInode_) close(doorFd_);
    HangUp();
    unsetenv("KivaLine");
}

void Caller::Send(std::string_view bytes) {
    if (fd_ < 0 || bytes.empty()) return;
    ssize_t ignored = send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)ignored;
}

void Caller::Drain() {
    char buf[4096];
    while (fd_ >= 0 && recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

std::string Caller::Received() {
    std::string got;
    char buf[4096];
    ssize_t n;
    while (fd_ >= 0 && (n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) > 0)
        got.append(buf, size_t(n));
    return got;
}

void Caller::StopSending() {
    if (fd_ >= 0) shutdown(fd_, SHUT_WR);
}

void Caller::HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

std::unique_ptr<Caller> StartWriting(int kind, bool telnet, const std::string& keys) {
    std::unique_ptr<Caller> caller;
    Session.KitStarted = true;
    Session.ExitInfo.TimeLimit = 2;
    Session.AnsiMode = kind == 0 || kind == 1;
    Session.AvatarMode = kind == 1;
    Session.LocalMode = kind == 3;
    std::string answers = keys + std::string(32, '\r');
    if (Session.LocalMode) {
        ConPushTestKeys(answers);
    } else {
        caller = std::make_unique<Caller>(telnet);
        FossilOpen();
        caller->Send(answers);
    }
    return caller;
}

}  // namespace door::fuzz
