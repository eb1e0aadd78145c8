// The door's port: the FOSSIL-style operations over the transport KivaLine
// chose, and the wait of every idle loop. Sends are gathered in a small
// output buffer (as a FOSSIL driver's transmit buffer) and handed to the line
// without waiting when it fills, at a look at the line once they are a
// millisecond old, and before every wait. Input is buffered with telnet
// already taken out. Without a port (255, compared in 16 bits) nothing here
// touches a transport.
#include "door/line/fossil.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "door/core/hooks.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/line/caller_charset.h"
#include "door/line/line_signals.h"
#include "door/line/line_state.h"
#include "door/line/line_transport.h"
#include "door/line/local_console.h"
#include "door/line/monitor_socket.h"
#include "door/line/telnet.h"
#include "door/platform/environment.h"
#include "door/platform/ticks.h"

namespace door {

namespace {

constexpr size_t InputCapacity = sizeof(Line.LineInput);
constexpr size_t OutputCapacity = sizeof(Line.LineOutput);
// How long one wait for room or for a drained line lasts before the carrier
// is tested again (DCD is not something poll() reports).
constexpr int RoomWaitMs = 50;
constexpr int DrainWaitMs = 10;
// The output pass looks at the line (input, carrier) after every 128 bytes,
// and each look or write is a system call. So sends are gathered for this
// long, and a look that found nothing holds as long, unless a wait has ended
// since. Under a test clock nothing is gathered past a look and every look
// goes to the line, so that tests stay exact.
constexpr uint64_t GatherMicroseconds = 1000;

uint64_t Stamp() {
    return TestClockInstalled() ? 0 : MonotonicMicroseconds();
}

// What was gathered or seen at the stamp still holds (0 never holds).
bool Recent(uint64_t stamp) {
    return stamp != 0 && Stamp() - stamp < GatherMicroseconds;
}

bool HavePort() {
    return Session.FossilPort != NoPort && Line.LineKind != LineNone;
}

void DropOutput() {
    Line.LineOutputCount = 0;
}

// A line that takes none of the door's output for a minute (a peer that
// stopped reading, a terminal held with XOFF) is hung up; otherwise the door
// would wait on it for ever, charging no time and serving no one, and the
// BBS would never get its line back.
constexpr uint32_t StallTicks = TicksPerMinute;
// Once the sysop ends the session (hang-up, lock-out) the door waits on the
// line only while it takes something: after this long without a byte taken
// the wait is given up, and what the door still holds for the line goes.
constexpr uint32_t EndingStallTicks = 2;

// Watches one wait for the line to take output.
struct StallWatch {
    size_t Least = SIZE_MAX;
    uint32_t Since = BiosTicks();

    // Notes what still waits to go out; true once nothing has gone for too long.
    bool Stalled(size_t pending) {
        uint32_t now = BiosTicks();
        if (pending < Least || now < Since) {
            Least = pending;
            Since = now;
        }
        return now - Since >= (Session.SysopEndsSession ? EndingStallTicks : StallTicks);
    }
};

void HangUpStalledLine() {
    DropOutput();
    TransportPurge();
    TransportSetDtr(false);
    Line.LineCarrierLost = true;
}

// A wait the stall watch or the sysop's key ends. While the sysop ends the
// session the line is not hung up here: the hot key doing it (a lock-out
// with its message and log line) is still under way and ends the call
// itself. What waited is dropped, and so is what cannot go at once from now
// until the line takes something again.
void GiveUpOnLine() {
    if (!Session.SysopEndsSession) return HangUpStalledLine();
    DropOutput();
    Line.LineGivenUp = true;
}

// One wait for the line to take output (room to write, or what it holds
// drained), during which the sysop is served: both views are drawn and the
// sysop's keys taken, woken by them as by the line. True when the sysop
// ended the session meanwhile (the wait is over; the key poll runs the hot
// key next). On the test clock the wait's time passes on that clock, and
// the real wait is kept short.
bool WaitForLine(bool wantRoom, int milliseconds) {
    if (ConServeSysopInLineWait()) return true;
    pollfd fds[2 + 1 + MonitorMaxFds]{};
    int count = 0;
    int in = TransportInFd(), out = TransportOutFd();
    short hangup = TransportHangupEvents();
    if (out >= 0)
        fds[count++] = {out, short((wantRoom ? POLLOUT : 0) | (out == in ? hangup : 0)), 0};
    if (in >= 0 && in != out) fds[count++] = {in, hangup, 0};
    int lineCount = count;
    if (ConKeyboardFd() >= 0) fds[count++] = {ConKeyboardFd(), POLLIN, 0};
    count += MonitorPollFds(fds + count);
    if (poll(fds, nfds_t(count), TestClockInstalled() ? 1 : milliseconds) > 0)
        for (int i = 0; i < lineCount; ++i) TransportNoteEvents(fds[i].revents);
    if (TestClockInstalled()) PlainDelay(milliseconds);
    return ConServeSysopInLineWait();
}

// Hands the held bytes to the transport. Without carrier they are dropped.
// Without wait it stops when the line has no room; with wait it polls for
// room for as long as the carrier lasts, as a FOSSIL transmit waits.
void Flush(bool wait) {
    if (Line.LineOutputCount == 0) return;
    if (TransportCarrierGone()) return DropOutput();
    StallWatch watch;
    while (Line.LineOutputCount > 0) {
        ssize_t n = TransportWrite(Line.LineOutput, Line.LineOutputCount);
        if (n < 0) return DropOutput();
        if (n > 0) {
            Line.LineOutputCount = uint16_t(Line.LineOutputCount - n);
            std::memmove(Line.LineOutput, Line.LineOutput + n, Line.LineOutputCount);
            Line.LineGivenUp = false;
            continue;
        }
        // A request to end (SIGTERM) stops the wait for room: the door is
        // to end within a moment, and the exit handler must not wait either.
        if (!wait || TerminateRequested()) return;
        if (Line.LineGivenUp || watch.Stalled(Line.LineOutputCount)) return GiveUpOnLine();
        // The sysop's hang-up or lock-out: what waits here is not sent.
        if (WaitForLine(true, RoomWaitMs)) return GiveUpOnLine();
        if (!TransportCarrier()) return DropOutput();
    }
}

// At a look at the line: gathered bytes go out once they have waited long
// enough, or are dropped once the carrier is known to be gone.
void HandOver() {
    if (Line.LineOutputCount > 0 && (!Recent(Line.LineOutputSince) || TransportCarrierGone()))
        Flush(false);
}

// Gathers bytes as they are; a full buffer goes to the line first.
void Hold(const uint8_t* bytes, size_t n) {
    while (n > 0) {
        if (Line.LineOutputCount == OutputCapacity) Flush(true);
        if (Line.LineOutputCount == OutputCapacity) return;
        if (Line.LineOutputCount == 0) Line.LineOutputSince = Stamp();
        size_t piece = std::min(n, OutputCapacity - Line.LineOutputCount);
        std::memcpy(Line.LineOutput + Line.LineOutputCount, bytes, piece);
        Line.LineOutputCount = uint16_t(Line.LineOutputCount + piece);
        bytes += piece;
        n -= piece;
    }
}

// Telnet answers are not the caller's data: when the line has no room for
// them they are dropped rather than waited for, so a caller who floods
// requests and reads nothing cannot stall the door.
void HoldReplies(const std::string& replies) {
    if (replies.empty()) return;
    if (OutputCapacity - Line.LineOutputCount < replies.size()) Flush(false);
    if (OutputCapacity - Line.LineOutputCount < replies.size()) return;
    if (Line.LineOutputCount == 0) Line.LineOutputSince = Stamp();
    std::memcpy(Line.LineOutput + Line.LineOutputCount, replies.data(), replies.size());
    Line.LineOutputCount = uint16_t(Line.LineOutputCount + replies.size());
    Flush(false);
}

// Takes what the transport has into the (empty) input buffer. The telnet
// parser only ever shortens what it is given, so one read fits; a read that
// held nothing but protocol is followed by another (a bounded number, so a
// flood of commands cannot hold the door here).
//
// A UTF-8 caller's characters are decoded into code page 437 here, after
// telnet and before the key translation; the decoder gives at most one byte
// more than it is given, so one read fits then too. So does the start of a
// late probe answer held back from the read before, which goes in front.
void TakeInput() {
    if (Line.LineInputCount > 0) return;
    Line.LineInputHead = 0;
    uint8_t raw[InputCapacity];
    bool utf8 = Session.LineCharset == CharsetUtf8;
    size_t room =
        sizeof raw - (utf8 ? 1 : 0) - (Line.ProbeAnswerDue ? sizeof Line.ProbeAnswerHeld.Chars : 0);
    for (int reads = 0; reads < 8 && Line.LineInputCount == 0; ++reads) {
        size_t n = TransportRead(raw, room);
        if (n == 0) {
            // A start of an answer whose rest never came is typed keys.
            if (Line.ProbeAnswerDue) {
                std::string held;
                DropLateProbeAnswer(held);
                std::memcpy(Line.LineInput, held.data(), held.size());
                Line.LineInputCount = uint16_t(held.size());
            }
            return;
        }
        if (!Line.LineTelnet && !utf8 && !Line.ProbeAnswerDue) {
            std::memcpy(Line.LineInput, raw, n);
            Line.LineInputCount = uint16_t(n);
            return;
        }
        std::string data, replies;
        if (Line.LineTelnet)
            TelnetReceive(Line.Telnet, raw, n, data, replies);
        else
            data.assign(reinterpret_cast<const char*>(raw), n);
        if (utf8) {
            std::string decoded;
            DecodeUtf8Input(Line.LineUtf8, reinterpret_cast<const uint8_t*>(data.data()),
                            data.size(), decoded);
            data.swap(decoded);
        }
        if (Line.ProbeAnswerDue) DropLateProbeAnswer(data);
        std::memcpy(Line.LineInput, data.data(), data.size());
        Line.LineInputCount = uint16_t(data.size());
        HoldReplies(replies);
    }
}

// Looks for input; notes that it was wanted when there was none. A look
// that found nothing a moment ago is not repeated.
bool InputReady() {
    HandOver();
    if (Line.LineInputCount == 0 && !Recent(Line.LineInputLookedAt)) {
        TakeInput();
        Line.LineInputLookedAt = Line.LineInputCount == 0 ? Stamp() : 0;
    }
    if (Line.LineInputCount == 0) Line.LineInputSought = true;
    return Line.LineInputCount > 0;
}

// The carrier as the door's polls see it: a look that found it there a
// moment ago holds, but a hang-up already noted ends it at once. What the
// door holds for a line without carrier is dropped.
bool CarrierPresent() {
    if (!Line.LineCarrierLost && !HangupSignalled() && Recent(Line.LineCarrierLookedAt))
        return true;
    bool up = TransportCarrier();
    Line.LineCarrierLookedAt = up ? Stamp() : 0;
    if (!up) DropOutput();
    return up;
}

// After a wait input may have come and the carrier may have gone.
void ForgetLooks() {
    Line.LineInputLookedAt = Line.LineCarrierLookedAt = 0;
}

void ClearLineState() {
    Line.LineKind = LineNone;
    Line.LineTelnet = false;
    Line.LineCarrierLost = false;
    Line.LineInputTaken = false;
    Line.LineInputSought = false;
    Line.LineInputHead = Line.LineInputCount = 0;
    Line.LineOutputCount = 0;
    Line.LineOutputSince = 0;
    Line.LineGivenUp = false;
    ForgetLooks();
    Line.Telnet = TelnetState{};
    Line.LineUtf8 = Utf8InputState{};
}

}  // namespace

void FossilSetPort(uint16_t port) {
    Session.FossilPort = port;
}

void FossilOpen() {
    if (Session.FossilPort == NoPort) return;
    InstallLineSignals();
    TransportClose();
    ClearLineState();
    LineChoice choice = ChooseLine(LineSetting(), Session.FossilPort);
    std::string problem;
    // A descriptor the BBS did not hand over may since be one of the door's
    // own (the sysop's terminal, the monitor's socket): never the caller's.
    bool taken = choice.Source == LineChoice::Descriptor && !OpenAtStart(choice.Fd) &&
                 fcntl(choice.Fd, F_GETFD) != -1;
    if (taken)
        problem = "Descriptor " + std::to_string(choice.Fd) + " was not open when the door started";
    if (taken || !TransportOpen(choice, &problem)) {
        // The door's text device is not installed yet: the local screen only.
        // Where there is more to say (a descriptor that cannot carry a
        // caller, a host's port that did not answer), it is said first and
        // logged.
        if (!problem.empty()) {
            ConWriteLine("\xFE " + problem);
            LogLine(problem);
        }
        ConWriteLine("Unable to initialize fossil driver!!");
        ConWrite("\a\a\a");
        ConRefresh();
        Halt(0);
    }
    Line.LineTelnet = choice.Telnet;
    if (Line.LineTelnet) HoldReplies(TelnetOffer(Line.Telnet));
    ConLineKnown();  // the sysop's view never stays on the caller's line
}

// Also the reset path of the line's descriptors: after ResetSession the port
// reads 255, but what an earlier open left is closed all the same. After the
// close no call reaches the line any more: the port is released.
void FossilClose() {
    if (HavePort()) Flush(false);
    // Ending on request, or by the sysop's hang-up or lock-out: what a
    // stalled serial line has not taken is dropped, so that closing the
    // device cannot wait for it to drain.
    if (HavePort() && (TerminateRequested() || Session.SysopEndsSession)) TransportPurge();
    TransportClose();
    ClearLineState();
    ResetLineSignals();
    Session.FossilPort = NoPort;
}

uint16_t FossilStatus() {
    if (!HavePort()) return 0;
    uint16_t status = 0;
    if (InputReady()) status |= StatusDataReady;
    if (CarrierPresent()) status |= StatusCarrier;
    if (Line.LineOutputCount == 0 && TransportQueued() == 0) status |= StatusOutputEmpty;
    return status;
}

namespace {

// The door's bytes for the line; on a telnet line each IAC goes doubled.
void SendRaw(const uint8_t* bytes, size_t n) {
    while (n > 0) {
        const void* iac = Line.LineTelnet ? std::memchr(bytes, telnet::Iac, n) : nullptr;
        size_t run = iac ? size_t(static_cast<const uint8_t*>(iac) - bytes) + 1 : n;
        Hold(bytes, run);
        if (iac) Hold(&telnet::Iac, 1);
        bytes += run;
        n -= run;
    }
}

// A UTF-8 caller's text, or one whose terminal wraps late, is converted
// first (what conversion adds holds no IAC).
void Send(const uint8_t* bytes, size_t n) {
    if (Session.LineCharset != CharsetUtf8 && !Line.LineWrapsLate) return SendRaw(bytes, n);
    static std::string converted;
    converted.clear();
    EncodeForCallersTerminal(bytes, n, converted);
    SendRaw(reinterpret_cast<const uint8_t*>(converted.data()), converted.size());
}

}  // namespace

void FossilSendByte(uint8_t b) {
    if (!HavePort() || TransportCarrierGone()) return;
    Send(&b, 1);
}

void FossilSendText(std::string_view text) {
    if (!HavePort() || TransportCarrierGone()) return;
    Send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void FossilSendHeld() {
    if (HavePort()) Flush(false);
}

// Receive with wait: waits for a byte as long as the carrier lasts; 0 when
// it is gone.
uint8_t FossilReceiveByte() {
    if (!HavePort()) return 0;
    while (!InputReady()) {
        if (!TransportCarrier() || TerminateRequested()) return 0;
        Flush(false);
        TransportWaitReadable(RoomWaitMs);
        ForgetLooks();
    }
    Line.LineInputTaken = true;
    --Line.LineInputCount;
    return Line.LineInput[Line.LineInputHead++];
}

bool FossilByteReady() {
    if (!HavePort()) return false;
    return InputReady();
}

bool FossilCarrier() {
    if (!HavePort()) return false;
    HandOver();
    return CarrierPresent();
}

void FossilWaitDrained() {
    if (!HavePort()) return;
    StallWatch watch;
    for (;;) {
        Flush(false);
        if (!TransportCarrier() || TerminateRequested()) return;
        size_t pending = Line.LineOutputCount + TransportQueued();
        if (pending == 0) return;
        if (Line.LineGivenUp || watch.Stalled(pending)) return GiveUpOnLine();
        if (WaitForLine(Line.LineOutputCount > 0, DrainWaitMs)) return GiveUpOnLine();
    }
}

void FossilPurgeOutput() {
    if (!HavePort()) return;
    DropOutput();
    TransportPurge();
    if (Session.ModemRa.SendBreak != 0) {
        TransportBreak(true);
        PlainDelay(250);
        TransportBreak(false);
        PlainDelay(250);
    }
}

void FossilSetDtr(bool raise) {
    if (!HavePort()) return;
    // What the door already sent gets its chance before a hang-up.
    if (!raise) Flush(false);
    TransportSetDtr(raise);
    if (Line.LineCarrierLost) DropOutput();
}

void FossilLookAgain() {
    ForgetLooks();
}

int FossilLineFd() {
    return HavePort() ? TransportInFd() : -1;
}

// Blocks in poll() until the caller's or the sysop's input arrives or the
// next tick is due, so an idle door uses no processor time and a key is
// seen at once. Under a test clock nothing sleeps: the clock is advanced to
// the next tick instead, unless input is already there.
void ReleaseTimeSlice() {
    ConRefresh();
    bool taken = Line.LineInputTaken;
    bool sought = Line.LineInputSought;
    Line.LineInputTaken = Line.LineInputSought = false;

    pollfd fds[3 + MonitorMaxFds]{};
    int count = 0;
    int lineIn = -1, lineOut = -1;
    if (HavePort()) {
        Flush(false);
        // Bytes already held are taken one per key poll: no wait between.
        if (Line.LineInputCount > 0 && taken) return;
        if (!Line.LineCarrierLost && TransportInFd() >= 0) {
            short inEvents = TransportHangupEvents();
            if (Line.LineInputCount == 0 && (sought || taken)) inEvents |= POLLIN;
            short outEvents = Line.LineOutputCount > 0 ? POLLOUT : 0;
            lineIn = count;
            fds[count++] = {TransportInFd(), inEvents, 0};
            if (TransportOutFd() != TransportInFd()) {
                lineOut = count;
                fds[count++] = {TransportOutFd(), outEvents, 0};
            } else {
                fds[lineIn].events |= outEvents;
            }
        }
    }
    int lineCount = count;
    int keyboard = ConKeyboardFd();
    if (keyboard >= 0) fds[count++] = {keyboard, POLLIN, 0};
    int keyboardCount = count;
    count += MonitorPollFds(fds + count);

    auto wait = [&fds](int n) {
        int ready = poll(fds, nfds_t(n), TestClockInstalled() ? 0 : MillisecondsToNextTick());
        if (ready == 0 && TestClockInstalled()) PlainDelay(MillisecondsToNextTick());
        return ready;
    };
    int ready = wait(count);
    // A keyboard whose terminal has gone away stays "ready" for good: wait
    // on the line alone, so that it cannot make the wait spin.
    if (ready > 0 && keyboardCount > lineCount &&
        (fds[lineCount].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        bool lineReady = false;
        for (int i = 0; i < lineCount; ++i) lineReady = lineReady || fds[i].revents != 0;
        if (!lineReady) ready = wait(lineCount);
    }
    ForgetLooks();
    if (ready <= 0) return;
    bool monitorReady = false;
    for (int i = keyboardCount; i < count; ++i) monitorReady = monitorReady || fds[i].revents != 0;
    if ((keyboardCount > lineCount && (fds[lineCount].revents & POLLIN)) || monitorReady)
        ConTakeTypedKeys();
    bool room = false;
    for (int i : {lineIn, lineOut}) {
        if (i < 0) continue;
        TransportNoteEvents(fds[i].revents);
        room = room || (fds[i].revents & POLLOUT);
    }
    if (room) Flush(false);
}

}  // namespace door
