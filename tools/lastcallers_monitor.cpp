// The monitor program: attaches the user's terminal to a running door as
// its sysop view. It connects to the door's monitor socket, draws the
// screen memory the door sends with the door's own terminal view (the same
// code, colours and glyphs as a door started in this terminal), and sends
// back every key but its own detach key, Ctrl-].
//
//   lastcallers-monitor [DIR] [LINE]
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "door/core/session_record.h"
#include "door/line/monitor_protocol.h"
#include "door/line/terminal_view.h"
#include "kiva/version.h"
#include "tools/monitor_reads.h"

namespace {

namespace monitor = door::monitor;

constexpr char DetachKey = 0x1D;  // Ctrl-]
constexpr const char* DetachName = "Ctrl-]";
constexpr int ReplyWaitMs = 5000;

volatile sig_atomic_t endSignalled = 0;

void OnEndSignal(int) {
    endSignalled = 1;
}

int Fail(const std::string& text, int code = 1) {
    std::fprintf(stderr, "lastcallers-monitor: %s\n", text.c_str());
    return code;
}

// LINE from the command line, the only socket there, or the user's choice.
int ChooseLine(const std::string& dir, const char* given) {
    if (given != nullptr) return std::atoi(given);
    std::vector<int> lines = monitor_reads::LinesIn(dir);
    if (lines.empty()) return 0;
    if (lines.size() == 1) return lines[0];
    std::string list;
    for (int line : lines) list += (list.empty() ? "" : ", ") + std::to_string(line);
    std::printf("Doors are running on lines %s.\n", list.c_str());
    if (!isatty(STDIN_FILENO)) return 0;
    std::printf("Line to watch: ");
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer)) return 0;
    int line = std::atoi(answer.c_str());
    return std::find(lines.begin(), lines.end(), line) != lines.end() ? line : 0;
}

int Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The sysop's keys go only to a door of the same user (or root's): a
// socket in a shared directory could be anyone's.
// The user of the program at the socket's far end; false when that cannot
// be told or it is neither this user nor root.
bool PeerTrusted(int fd, uid_t& uid) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
    uid = cred.uid;
    return cred.uid == geteuid() || cred.uid == 0;
}

std::string UserName(uid_t uid) {
    const passwd* user = getpwuid(uid);
    return user != nullptr ? user->pw_name : "uid " + std::to_string(uid);
}

bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads from the door into the reader; false at its end or an error.
bool ReadDoor(int fd, monitor::MessageReader& reader) {
    char buffer[16384];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    reader.Append(std::string_view(buffer, static_cast<size_t>(n)));
    return true;
}

// Waits for the door's welcome or refusal. Empty with why set on refusal.
bool AwaitWelcome(int fd, monitor::MessageReader& reader, std::string& why) {
    for (;;) {
        uint8_t type = 0;
        std::string payload;
        if (reader.Next(type, payload)) {
            if (type == monitor::Welcome) return true;
            why = type == monitor::Refused ? payload : "the door answered something else";
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ReplyWaitMs) <= 0) {
            why = "the door did not answer";
            return false;
        }
        if (!ReadDoor(fd, reader) || reader.Broken()) {
            why = "the door closed the connection";
            return false;
        }
    }
}

enum class End { Detached, DoorEnded, Broken };

// The attached session: frames in, keys out, until detach or the door ends.
End Watch(int fd, monitor::MessageReader& reader) {
    for (;;) {
        bool drawn = monitor_reads::TakeDoorMessages(reader);
        if (reader.Broken()) return End::Broken;
        // Drawn also without a frame: the terminal may have changed size.
        if (drawn || !endSignalled) door::TermViewDraw();
        if (endSignalled) return End::Detached;

        pollfd fds[2] = {{fd, POLLIN, 0}, {door::TermViewKeyboardFd(), POLLIN, 0}};
        int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, 250);
        if (ready < 0 && errno != EINTR) return End::Broken;
        if (ready <= 0) continue;
        if (fds[0].revents != 0 && !ReadDoor(fd, reader)) return End::DoorEnded;
        if (fds[1].fd >= 0 && fds[1].revents != 0) {
            for (const door::DecodedKey& key : door::TermViewReadKeys(0)) {
                if (key.Keys.size() == 1 && key.Keys[0] == DetachKey) return End::Detached;
                std::string message(1, static_cast<char>(key.Shift));
                message += key.Keys;
                if (!SendAll(fd, monitor::Message(monitor::Key, message))) return End::DoorEnded;
            }
            // The terminal is gone (closed window): detach.
            if (door::TermViewKeyboardFd() < 0) return End::Detached;
        }
    }
}

std::string Who() {
    const char* tty = ttyname(STDIN_FILENO);
    return tty != nullptr ? tty : "a terminal";
}

}  // namespace

int main(int argc, char** argv) {
    std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--version") return std::printf("lastcallers-monitor %s\n", KIVA_VERSION) < 0;
    bool help = first == "-h" || first == "--help";
    // Neither DIR nor LINE begins with "-": such a word is an option this
    // program does not have.
    bool wrong = argc > 3;
    for (int i = 1; i < argc && !help; ++i) wrong = wrong || argv[i][0] == '-';
    if (wrong || help) {
        // Asked for, the usage is the answer; after wrong arguments, the complaint.
        std::fprintf(help ? stdout : stderr,
                     "usage: lastcallers-monitor [DIR] [LINE]\n"
                     "       lastcallers-monitor --help | --version\n"
                     "  DIR   the door's KivaMonitor directory (default: $KivaMonitor)\n"
                     "  LINE  the line to watch (default: the only one running)\n");
        return help ? 0 : 2;
    }
    const char* env = std::getenv("KivaMonitor");
    std::string dir = argc > 1 ? argv[1] : (env != nullptr ? env : "");
    if (dir.empty()) return Fail("no directory: give DIR or set KivaMonitor", 2);
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Fail("no such directory: " + dir + " (give the door's KivaMonitor directory)", 2);
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return Fail("needs a terminal", 2);
    int line = ChooseLine(dir, argc > 2 ? argv[2] : nullptr);
    if (line <= 0) return Fail("no door to watch in " + dir);

    std::string path = dir + "/" + monitor::SocketName(line);
    int fd = Connect(path);
    if (fd < 0) return Fail(path + ": " + std::strerror(errno));
    uid_t peer = 0;
    if (!PeerTrusted(fd, peer)) {
        close(fd);
        std::string user = UserName(peer);
        return Fail(path + " belongs to another user's program (" + user +
                    "): run lastcallers-monitor as " + user + ", the user the door runs as");
    }
    signal(SIGPIPE, SIG_IGN);
    std::string hello(monitor::Magic);
    hello += '\0';
    hello += Who();
    monitor::MessageReader reader;
    std::string why;
    // A door that refuses may have closed before the hello is out: its
    // answer is read all the same.
    SendAll(fd, monitor::Message(monitor::Hello, hello));
    if (!AwaitWelcome(fd, reader, why))
        return Fail("line " + std::to_string(line) + " refused: " + why);

    std::printf("Watching line %d. %s detaches.\n", line, DetachName);
    std::fflush(stdout);
    // The end signals only end the watch; the terminal is then given back.
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaction(sig, &action, nullptr);
    door::TermViewSetNote("lastcallers-monitor: line " + std::to_string(line) + ", " + DetachName +
                          " detaches");
    if (!door::TermViewStart(dup(STDIN_FILENO))) {
        close(fd);
        return Fail("cannot drive this terminal (TERM=" +
                    std::string(std::getenv("TERM") ? std::getenv("TERM") : "") + ")");
    }
    End end = Watch(fd, reader);
    door::TermViewEnd();
    close(fd);
    switch (end) {
        case End::Detached:
            std::printf("Detached from line %d; the door runs on.\n", line);
            return 0;
        case End::DoorEnded:
            std::printf("The door on line %d has ended.\n", line);
            return 0;
        case End::Broken:
            break;
    }
    return Fail("the door on line " + std::to_string(line) + " sent something unreadable");
}
