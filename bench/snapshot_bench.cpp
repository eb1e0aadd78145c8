// The screen snapshot of the bulletin's own screen: the bytes it sends to an
// ANSI and to an AVATAR caller (against the bytes the bulletin itself sent
// to draw the screen), and the time one snapshot takes with the caller's
// line and the headless local console following.
// Run by hand: build with -DKIVA_BENCH=ON, then bench/snapshot_bench.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bulletin/last_callers.h"
#include "bulletin/last_callers_screen.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/output/screen_snapshot.h"

namespace {

using namespace door;

int far = -1;

// Everything the caller has received so far.
size_t Drain() {
    size_t total = 0;
    char buf[1 << 16];
    for (;;) {
        FossilSendHeld();
        ssize_t n = read(far, buf, sizeof buf);
        if (n <= 0) break;
        total += size_t(n);
    }
    return total;
}

void Measure(const char* name, bool avatar) {
    ResetSession();
    ConStartView();
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    far = fds[1];
    fcntl(far, F_SETFL, O_NONBLOCK);
    setenv("KivaLine", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    FossilSetPort(0);
    FossilOpen();
    Session.KitStarted = true;
    Session.AnsiMode = !avatar;
    Session.AvatarMode = avatar;
    Session.ExitInfo.StatusLine = 1;
    Session.ExitInfo.TimeLimit = 60;
    Session.ExitInfo.ScreenLength = 24;
    Session.LocalAttr = Session.RemoteAttr = 7;
    ConWindow(1, 1, 80, 23);
    InstallDoorDevice();
    for (int i = 0; i < 8; ++i) {
        lastcallers::CallerRow& row = lastcallers::Bulletin.CallerTable[i];
        row.Name = "Caller Number " + std::to_string(i + 1);
        row.Location = "Somewhere, Some Place";
        row.LogOn = "17:0" + std::to_string(i);
        row.LogOff = "17:1" + std::to_string(i);
        row.Baud = 38400;
        row.TimesCalled = i == 3 ? 1 : 20;
    }
    lastcallers::Bulletin.NormalColour = 11;
    lastcallers::Bulletin.FirstTimeColour = 14;
    ConPushTestKeys("x");  // a key waits: the prompt shows once and the drawing ends
    lastcallers::DrawLastCallersScreen();
    size_t drawn = Drain();

    SendScreenSnapshot();
    size_t snapshot = Drain();
    constexpr int Rounds = 2000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Rounds; ++i) {
        SendScreenSnapshot();
        Drain();
    }
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count() /
                Rounds;
    std::printf("%-7s screen drawn by the bulletin: %5zu bytes; snapshot: %5zu bytes, %7.1f us\n",
                name, drawn, snapshot, us);
    RemoveDoorDevice();
    FossilClose();
    close(far);
    ConEndView();
}

}  // namespace

int main() {
    setenv("KivaLocal", "none", 1);
    Measure("ANSI", false);
    Measure("AVATAR", true);
    return 0;
}
