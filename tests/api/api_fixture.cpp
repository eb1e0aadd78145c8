// Door runs for the public API's tests.
#include "api_fixture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "kiva/door.h"
#include "kiva/input.h"

namespace kiva_test {

namespace {

// Every variable the kit reads from the environment: none may leak in from
// the test runner's, or from the test before.
const char* const DoorVariables[] = {"RA",          "DORINFO",     "DORNODE",    "DOOR32",
                                     "DOORSYS",     "COMSPEC",     "KivaChat",   "KivaLine",
                                     "KivaLocal",   "KivaMonitor", "KivaDrives", "KivaCharset",
                                     "KivaHistory", "KivaLog",     "KivaWrap"};

// RaHost and ExitInfoImage build zero-filled images of these exact sizes and set only a few
// fields. ConfigLogFileAt is where the log path's length byte goes, its characters following from
// 1411.
constexpr size_t ConfigRaSize = 6331;
constexpr size_t ConfigLogFileAt = 1410;
constexpr size_t ExitInfoSize = 2363;

// Each line gets its own CR LF, the last one too: {"a", "b"} becomes "a\r\nb\r\n".
std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Standard error into a file for as long as it lives.
class ErrorCapture {
  public:
    // The flush comes before the switch, so that text buffered earlier goes to the old standard
    // error and not into the capture.
    explicit ErrorCapture(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = dup(2);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    // To be called once: it puts descriptor 2 back and closes the saved copy. The flush must come
    // first, or buffered text would miss the file.
    std::string Stop() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        unlink(path_.c_str());
        return all.str();
    }

  private:
    std::string path_;
    int saved_ = -1;
};

}  // namespace

// Low byte first, whatever the machine's own order: 300 (0x012C) is stored as 2C 01. Both bytes
// must lie inside the image.
void PutU16(std::string& image, size_t offset, uint16_t value) {
    image[offset] = char(value & 0xFF);
    image[offset + 1] = char(value >> 8);
}

// A length byte, then the characters: "Bob" at 241 puts 3 there and the letters at 242 to 244. As
// many bytes are replaced as are written, so the image keeps its size as long as the text fits; a
// text over 255 bytes would not fit its length byte.
void PutText(std::string& image, size_t offset, std::string_view text) {
    image[offset] = char(text.size());
    image.replace(offset + 1, text.size(), text);
}

void DoorRun::SetUp() {
    char templ[] = "/tmp/kiva-api-XXXXXX";
    dir_ = mkdtemp(templ);
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    // Must come before KivaLocal is set, since that name is in the list too.
    for (const char* name : DoorVariables) unsetenv(name);
    setenv("KivaLocal", "none", 1);
}

// The line is closed first, which ends the reader thread, and the old directory is restored before
// the test's own is removed. The error code keeps a failed removal from throwing.
void DoorRun::TearDown() {
    CloseLine();
    for (const char* name : DoorVariables) unsetenv(name);
    std::filesystem::current_path(previousDir_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void DoorRun::WriteFile(const std::string& name, std::string_view bytes) const {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string DoorRun::ReadFile(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void DoorRun::OpenLine() {
    CloseLine();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    doorFd_ = fds[0];
    callerFd_ = fds[1];
    struct stat st {};
    fstat(doorFd_, &st);
    // Descriptor numbers are reused, so the number alone cannot tell whether the door's end is
    // still open. CloseLine and RunBody compare this inode as well.
    doorInode_ = st.st_ino;
    {
        std::lock_guard<std::mutex> hold(receivedLock_);
        received_.clear();
    }
    // The thread has its own copy of the descriptor, so resetting callerFd_ does not touch it. It
    // ends when read gives 0 or an error, and holds the lock only to append, never while it waits.
    reader_ = std::thread([this, fd = callerFd_] {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            std::lock_guard<std::mutex> hold(receivedLock_);
            received_.append(buf, size_t(n));
        }
    });
}

void DoorRun::CloseLine() {
    if (callerFd_ < 0) return;
    // Shutting down wakes a reader blocked in read. The descriptor is closed only after the join,
    // so its number cannot pass to another file while the thread still reads from it.
    shutdown(callerFd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    close(callerFd_);
    callerFd_ = -1;
    // The door closes its end when it ends; one it never opened is closed here.
    struct stat st {};
    if (doorFd_ >= 0 && fstat(doorFd_, &st) == 0 && st.st_ino == doorInode_) close(doorFd_);
    doorFd_ = -1;
}

void DoorRun::Door32Host(const Door32Caller& caller) {
    // The line must be open before the file is written, because doorFd_ goes into its second row.
    // With CommType 0 there is no line, and descriptor and speed are both written as 0.
    if (caller.CommType != 0) OpenLine();
    WriteFile("door32.sys", CrLfLines({
                                std::to_string(caller.CommType),
                                std::to_string(caller.CommType != 0 ? doorFd_ : 0),
                                caller.CommType != 0 ? "38400" : "0",
                                "Kiva Test BBS",
                                "7",
                                caller.RealName,
                                caller.Alias,
                                std::to_string(caller.Security),
                                std::to_string(caller.Minutes),
                                std::to_string(caller.Emulation),
                                std::to_string(caller.Node),
                            }));
    setenv("DOOR32", (dir_ + "/door32.sys").c_str(), 1);
}

std::string DoorRun::ExitInfoImage(const RaCaller& caller) {
    std::string image(ExitInfoSize, '\0');
    PutU16(image, 0, caller.Baud);
    PutText(image, 241, caller.Name);
    PutText(image, 277, caller.Location);
    PutText(image, 507, caller.Handle);
    image[675] = char(caller.Ansi ? 8 : 0);  // Attribute: bit 3 ANSI
    PutU16(image, 691, caller.Security);
    PutU16(image, 721, uint16_t(caller.Elapsed));
    PutU16(image, 723, 23);  // ScreenLength
    PutU16(image, 1293, caller.Minutes);
    return image;
}

void DoorRun::RaHost(const RaCaller& caller) {
    // Baud 0 means a run without a line: KivaLine stays unset. Otherwise it names the door's end,
    // "fd:5" for descriptor 5.
    if (caller.Baud != 0) {
        OpenLine();
        setenv("KivaLine", ("fd:" + std::to_string(doorFd_)).c_str(), 1);
    }
    std::string config(ConfigRaSize, '\0');
    PutText(config, ConfigLogFileAt, dir_ + "/BBS.LOG");
    WriteFile("CONFIG.RA", config);
    WriteFile("EXITINFO.BBS", ExitInfoImage(caller));
    // Only the speed and the location follow the caller here; the other rows are fixed. The
    // caller's own name, security and minutes are in EXITINFO.BBS.
    WriteFile("DORINFO1.DEF", CrLfLines({"Kiva Test BBS", "Sysop", "Example", "COM1",
                                         std::to_string(caller.Baud) + " BAUD,N,8,1", "0", "ROB",
                                         "EXAMPLE", caller.Location, "1", "20", "30"}));
    setenv("RA", dir_.c_str(), 1);
}

void DoorRun::Send(std::string_view bytes) {
    ASSERT_GE(callerFd_, 0) << "no line";
    ASSERT_EQ(write(callerFd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

// For use inside a running body: it polls about once a millisecond, up to 2000 times, until the
// kit reports a key, and fails the test if none comes. KeyWaiting leaves the key unread for the
// body.
void DoorRun::TypeAhead(std::string_view bytes) {
    Send(bytes);
    for (int tries = 0; tries < 2000 && !kiva::KeyWaiting(); ++tries) usleep(1000);
    EXPECT_TRUE(kiva::KeyWaiting());
}

// Shuts the line down without closing it, so callerFd_ stays valid for CloseLine, which still has
// to join the reader.
void DoorRun::HangUp() {
    if (callerFd_ >= 0) shutdown(callerFd_, SHUT_RDWR);
}

namespace {
const std::function<void()>* runningBody = nullptr;
bool bodyReached = false;
}  // namespace

// The failure is recorded without stopping the test, and the exit code is returned either way.
int DoorRun::Run(const std::function<void()>& body, const std::vector<std::string>& args) {
    bool reached = false;
    int code = RunBody(body, args, reached);
    if (!reached)
        ADD_FAILURE() << "the door ended (exit code " << code
                      << ") before its body reached its end: the body's later checks never ran";
    return code;
}

int DoorRun::RunEndingEarly(const std::function<void()>& body,
                            const std::vector<std::string>& args) {
    bool reached = false;
    int code = RunBody(body, args, reached);
    if (reached)
        ADD_FAILURE() << "the body ran to its end (exit code " << code
                      << "), but the door was meant to end inside it";
    return code;
}

int DoorRun::RunBody(const std::function<void()>& body, const std::vector<std::string>& args,
                     bool& reached) {
    std::vector<std::string> words{"apitest"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only once words is complete, as growing it would move the strings.
    // The closing null is not counted in the argument count.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    runningBody = &body;
    bodyReached = false;
    ErrorCapture capture(dir_ + "/stderr.txt");
    // Cleared first, so a door that ends before its body starts leaves no arguments from an
    // earlier run.
    bodyArguments_.clear();
    int code = kiva::Run(int(words.size()), argv.data(), [this](int count, char** given) {
        bodyArguments_.assign(given, given + count);
        (*runningBody)();
        // Reached only when the body returns normally; a door that ends inside the body skips it,
        // which is how Run and RunEndingEarly tell the two apart.
        bodyReached = true;
        return 0;
    });
    reached = bodyReached;
    errors_ = capture.Stop();
    runningBody = nullptr;
    // The door has closed its end of the line; what it sent is all there.
    if (callerFd_ >= 0) {
        struct stat st {};
        bool doorEndOpen = fstat(doorFd_, &st) == 0 && st.st_ino == doorInode_;
        // Joining waits for the end of the stream, which comes only once the door's end is closed;
        // with that end still open the join would hang. After it, Received is complete.
        if (!doorEndOpen && reader_.joinable()) reader_.join();
    }
    return code;
}

// A copy taken under the lock, so it may be called while the reader is still adding; during a run
// it holds only what has arrived so far.
std::string DoorRun::Received() const {
    std::lock_guard<std::mutex> hold(receivedLock_);
    return received_;
}

}  // namespace kiva_test
