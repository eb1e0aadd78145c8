// The caller's line, as the door drives it: one port number, open and close,
// bytes in and out, the status word with its three bits, drain, purge, break
// and DTR. No port (255) makes every operation a no-op that reports neither
// data nor carrier. The transport under the port is chosen by KivaLine.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

constexpr uint16_t StatusCarrier = 0x0080;
constexpr uint16_t StatusDataReady = 0x0100;
constexpr uint16_t StatusOutputEmpty = 0x4000;

void FossilSetPort(uint16_t port);
void FossilOpen();
void FossilClose();
uint16_t FossilStatus();
void FossilSendByte(uint8_t b);
void FossilSendText(std::string_view text);
// Hands what the door has gathered to the line now, as far as the line
// takes it without waiting (the door does so itself at its waits).
void FossilSendHeld();
uint8_t FossilReceiveByte();
bool FossilByteReady();
bool FossilCarrier();
void FossilWaitDrained();
void FossilPurgeOutput();
void FossilSetDtr(bool raise);

// The next status, carrier or data-ready test looks at the line itself
// rather than at a look taken a moment ago (the key poll's status polls
// after a NUL each ask the line).
void FossilLookAgain();

// Gives up the processor until line or keyboard input arrives or the next
// tick is due.
void ReleaseTimeSlice();

// The descriptor the caller's bytes arrive on, or -1 without a line.
int FossilLineFd();

}  // namespace door
