// The in-process door session for tests.
#include "support/door_test.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "door/core/door_variables.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/line_state.h"
#include "door/line/local_console.h"
#include "door/platform/environment.h"
#include "door/session/door_main.h"
#include "door/session/exit_handler.h"

namespace door::test {

// Sets up what a door session needs to run inside the test process: a working directory of its
// own, a file lock held by a child process, and a fixture with a fixed clock and date. RunDoor
// hands the test's body to RunProgram through a static pointer, and a static flag tells whether
// the body returned. A test with a caller connects it after SetUp; ReadCaller then moves the
// door's held output across the socket pair.
TempDir::TempDir() {
    char templ[] = "/tmp/kiva-test-XXXXXX";
    path_ = mkdtemp(templ);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
    std::filesystem::current_path(previous_);
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool TempDir::Exists(const std::string& name) const {
    return std::filesystem::exists(path_ + "/" + name);
}

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The child reports over one pipe whether it got the lock, then blocks on the other until this
// object closes its end. The constructor waits for that report, so Held() is settled when it
// returns.
ReaderLock::ReaderLock(const std::string& path) {
    int ready[2], release[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(release, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        close(release[1]);
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(1);
        int fd = open(path.c_str(), O_RDONLY);
        // Start and length stay zero, which locks the whole file, however far it grows.
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        char taken = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
        if (write(ready[1], &taken, 1) != 1) _exit(2);
        char byte;
        while (read(release[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    // With this copy of the write end closed, a child that dies without reporting gives end of
    // file below instead of an endless wait.
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char taken = 'n';
    if (pid_ > 0 && read(ready[0], &taken, 1) == 1) held_ = taken == 'y';
    close(ready[0]);
}

ReaderLock::~ReaderLock() {
    // This close ends the child's read loop, so it must come before waitpid, which would otherwise
    // wait forever.
    if (release_ >= 0) close(release_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

void OpenToEveryone(const std::string& dir) {
    for (std::string d = dir; d.size() > 1; d = d.substr(0, d.find_last_of('/'))) {
        struct stat st {};
        if (stat(d.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0)
            chmod(d.c_str(), (st.st_mode & 07777) | S_IROTH | S_IXOTH);
        // A name without a slash would come back whole from substr and loop forever; "/tmp/a/b"
        // goes on to "/tmp/a" and "/tmp" and stops here.
        if (d.find('/', 1) == std::string::npos) break;
    }
}

namespace {
// Borrowed from RunDoor's caller and set only while RunProgram runs, so RunDoor calls cannot be
// nested.
const std::function<void()>* doorBody = nullptr;
bool bodyReached = false;
int DoorBody(int, char**) {
    (*doorBody)();
    // Set only when the body returns normally; a door that ends inside the body never gets here.
    bodyReached = true;
    return 0;
}

void ExpectBodyEnd(BodyEnd expected, bool reached, int code, const char* file, int line) {
    if (expected == BodyEnd::Reached && !reached)
        ADD_FAILURE_AT(file, line)
            << "the door ended (exit code " << code
            << ") before its body reached its end: the body's later checks never ran";
    if (expected == BodyEnd::Early && reached)
        ADD_FAILURE_AT(file, line)
            << "the body ran to its end (exit code " << code
            << "), but the door was meant to end inside it";
}
}  // namespace

int RunDoor(const std::function<void()>& body, BodyEnd end, const char* file, int line) {
    doorBody = &body;
    bodyReached = false;
    RegisterDoorExit();
    char name[] = "lastcallers";
    char* argv[] = {name, nullptr};
    int code = RunProgram(DoorBody, 1, argv);
    doorBody = nullptr;
    ExpectBodyEnd(end, bodyReached, code, file, line);
    return code;
}

void DoorTest::SetUp() {
    ResetSession();
    // A case hands its caller over anew, before its door runs.
    ForgetStartDescriptors();
    // Settings inherited from the shell that started the tests must not reach the door.
    for (const char* name : DoorVariables) unsetenv(name);
    setenv("KivaLocal", "none", 1);
    // The test types the sysop's keys (ConPushTestKeys) into a local session.
    ConUseTestKeyboard(true);
    Now.Year = 2026;
    Now.Month = 12;
    Now.Day = 22;
    // 22 December 2026 is a Tuesday; the weekday is not worked out from the date, so change them
    // together.
    Now.Weekday = 2;
    Now.Hour = 17;
    Now.Minute = 30;
    InstallTestClock(&Clock);
    InstallTestDateTime(&Now);
}

void DoorTest::TearDown() {
    if (CallerFd >= 0) close(CallerFd);
    CallerFd = -1;
    FossilClose();
    // The date and clock are members of this fixture, so their pointers are withdrawn before it is
    // destroyed.
    InstallTestDateTime(nullptr);
    InstallTestClock(nullptr);
    ResetSession();
}

void DoorTest::ConnectCaller() {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    CallerFd = fds[1];
    // Without this, ReadCaller's last read would block once nothing is waiting.
    fcntl(CallerFd, F_SETFL, fcntl(CallerFd, F_GETFL) | O_NONBLOCK);
    setenv("KivaLine", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    FossilSetPort(0);
    FossilOpen();
}

void DoorTest::HangUpCaller() {
    if (CallerFd >= 0) close(CallerFd);
    // The -1 keeps TearDown from closing the same descriptor again.
    CallerFd = -1;
}

// The door gathers what it sends: each round first hands over what it holds,
// as far as the line takes it, then reads what came.
std::string DoorTest::ReadCaller() {
    std::string got;
    char buf[4096];
    ssize_t n;
    while (CallerFd >= 0) {
        FossilSendHeld();
        size_t before = got.size();
        while ((n = read(CallerFd, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
        // Output larger than the socket's buffer takes several rounds, as each read makes room for
        // more. A round that brings nothing also ends the loop, so output that cannot move does
        // not hang the test.
        if (got.size() == before || Line.LineOutputCount == 0) break;
    }
    return got;
}

void DoorTest::SendFromCaller(std::string_view bytes) {
    ASSERT_EQ(write(CallerFd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

std::string DoorTest::ScreenRow(int row) const {
    std::string text;
    // A cell is two bytes, the character and then its attribute; columns and rows count from 1.
    for (int col = 1; col <= ScreenColumns; ++col) text += char(*ScreenCell(col, row));
    return text;
}

uint8_t DoorTest::ScreenAttr(int column, int row) const {
    return ScreenCell(column, row)[1];
}

}  // namespace door::test
