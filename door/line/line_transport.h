// The transports under the door's port: a serial device, a terminal without
// modem lines, a socket, or any other stream (a pipe), reached through the
// descriptors KivaLine names or a TCP connection the door makes itself.
// fossil.cpp builds the port's contract on these raw operations; only it
// calls them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

enum LineKind : uint8_t {
    LineNone = 0,
    LineSerial,    // a terminal device with modem lines: carrier is DCD
    LineTerminal,  // a terminal without modem lines (a pseudo-terminal)
    LineSocket,    // a connected stream socket
    LineStream,    // anything else, such as a pair of pipes
};

// How long the door tries to reach a host's port before it gives up: long
// enough for a loaded machine, short enough that a caller is not left
// hanging when the BBS is not listening.
constexpr int TcpConnectMilliseconds = 5000;

// What KivaLine asks for on a port: unset, /dev/ttyS<port>; a path; "stdio";
// "fd:N"; "tcp:HOST:PORT" (HOST a name or an address, an IPv6 address in
// brackets or not; PORT a number); any of these after "telnet:".
struct LineChoice {
    enum From : uint8_t { Device, Stdio, Descriptor, Tcp, Invalid };
    From Source = Invalid;
    bool Telnet = false;
    std::string Path;  // Device
    int Fd = -1;       // Descriptor
    std::string Host;  // Tcp
    uint16_t Port = 0;
    int ConnectMilliseconds = TcpConnectMilliseconds;
};
LineChoice ChooseLine(std::string_view kivaLine, uint16_t port);
// KivaLine, or when it is unset the line a DOOR32.SYS named.
std::string LineSetting();

// Opens the line; sets Line.LineKind. False when it cannot be opened (the
// driver does not answer); then, where there is more to say than that (a
// host's port that refuses or does not answer), *problem says why.
bool TransportOpen(const LineChoice& choice, std::string* problem = nullptr);
// Gives the line its modes back and closes what the door opened or was
// handed. Safe to call at any time, also after ResetSession.
void TransportClose();

int TransportInFd();   // -1 when closed
int TransportOutFd();  // the same as the input except for stdio

// Reads what is there without waiting: the count (0 when nothing came). A
// hang-up or a broken connection sets Line.LineCarrierLost.
size_t TransportRead(uint8_t* bytes, size_t room);
// Writes without waiting: the count taken (0 when there is no room), or -1
// when the line is gone (Line.LineCarrierLost is then set).
ssize_t TransportWrite(const uint8_t* bytes, size_t count);
// Waits at most milliseconds for bytes to read or a hang-up.
void TransportWaitReadable(int milliseconds);

// A fresh carrier test: DCD on a serial device, else the connection is up.
bool TransportCarrier();
// The cheap test made before every send: the carrier is known to be gone
// (a hang-up seen, SIGHUP, or DCD low on a serial device).
bool TransportCarrierGone();
// The bytes the kernel still holds to send: a TCP socket's send queue
// (unsent and unacknowledged bytes) or a terminal's output queue. A local
// socket or a pipe has handed everything over once it is written (0).
size_t TransportQueued();
// DTR on a serial device. Elsewhere lowering it ends the connection from
// the door's side (a socket is shut down) and the carrier is gone for good.
void TransportSetDtr(bool raise);
// Break on or off (devices that have none ignore it).
void TransportBreak(bool on);
// Discards what the device still holds to send.
void TransportPurge();

// Marks poll() results of the line's descriptors: a hang-up or error makes
// the carrier absent for good.
void TransportNoteEvents(short revents);
// poll() events that report the far end hanging up on this line.
short TransportHangupEvents();

}  // namespace door
