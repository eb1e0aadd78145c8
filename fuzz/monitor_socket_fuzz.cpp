// Fuzz target: what a monitor may send on the door's monitor socket. The
// input's first byte chooses whether a valid hello goes first; the rest is
// sent in pieces while the door services the socket, then the connection
// is half-closed and closed. The door must never crash, hang or keep a
// broken monitor, and the next monitor must still be able to attach.
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "door/core/session_record.h"
#include "door/line/local_console.h"
#include "door/line/monitor_protocol.h"
#include "door/line/monitor_socket.h"

namespace {

std::string socketPath;

void Start() {
    static bool started = false;
    if (started) return;
    started = true;
    char dir[] = "/tmp/monitor-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr) abort();
    setenv("KivaMonitor", dir, 1);
    setenv("KivaLocal", "none", 1);
    door::ResetSession();
    door::Session.Node = 1;
    door::Session.ConfigRa.LogFileName = std::string(dir) + "/KIVA.LOG";
    door::MonitorOpen();
    if (!door::MonitorListening()) abort();
    socketPath = std::string(dir) + "/" + door::monitor::SocketName(1);
}

int Connect() {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) abort();
    return fd;
}

void Pump(int fd) {
    door::ConTakeTypedKeys();
    door::ConRefresh();
    char sink[65536];
    while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    // Keys the monitor sent are the sysop's: taken, and forgotten here.
    while (door::ConKeyPressed()) door::ConReadKey();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    int fd = Connect();
    size_t at = 0;
    if (size > 0 && (data[0] & 1)) {
        std::string hello(door::monitor::Magic);
        hello += '\0';
        hello += "fuzz";
        std::string bytes = door::monitor::Message(door::monitor::Hello, hello);
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        at = 1;
    }
    Pump(fd);
    while (at < size) {
        size_t piece = std::min<size_t>(size - at, 1 + data[at] % 64);
        if (send(fd, data + at, piece, MSG_NOSIGNAL) < 0) break;
        at += piece;
        Pump(fd);
    }
    shutdown(fd, SHUT_WR);
    Pump(fd);
    Pump(fd);
    close(fd);
    Pump(fd);
    // The line is free again for the next monitor.
    if (door::MonitorAttached()) abort();
    return 0;
}
