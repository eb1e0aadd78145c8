// Translation of the caller's bytes into key characters. A caller's terminal
// cannot send PC key codes, so the common editor controls and the ANSI cursor
// keys are mapped onto them; the rest passes unchanged. Called by the key poll.
#include "door/console/key_translation.h"

#include <cstdint>

#include "door/core/pc_console.h"
#include "door/line/fossil.h"
#include "door/platform/ticks.h"

namespace door {

namespace {

constexpr char Nul = '\0';
constexpr char Esc = '\x1B';

struct KeyMapping {
    char From;
    uint8_t ScanCode;
};

// Single control bytes and the extended key each one stands for.
constexpr KeyMapping ControlKeys[] = {
    {'\x01', scan::CtrlLeft},   // ^A: Ctrl+Left, word left
    {'\x03', scan::PgDn},       // ^C: PgDn
    {'\x06', scan::CtrlRight},  // ^F: Ctrl+Right, word right
    {'\x07', scan::Del},        // ^G: Del
    {'\x12', scan::PgUp},       // ^R: PgUp
    {'\x16', scan::Ins},        // ^V: Ins
    {'\x7F', scan::Del},        // DEL: Del
};

// The final byte of ESC "[" x and the extended key it stands for.
constexpr KeyMapping AnsiCursorKeys[] = {
    {'A', scan::Up},     // Up
    {'B', scan::Down},   // Down
    {'C', scan::Right},  // Right
    {'D', scan::Left},   // Left
    {'H', scan::Home},   // Home
    {'K', scan::End},    // End
};

// A PC key code sent by the caller follows its NUL at once; the driver's
// status is asked this many times, without waiting, before the NUL is dropped.
constexpr int NulFollowPolls = 255;

// After ESC the next byte is looked for this many times, with a short plain
// wait after each miss: about 100 ms tells the Escape key from a sequence.
constexpr int EscFollowChecks = 10;
constexpr int EscFollowWaitMs = 10;

template <size_t N>
const KeyMapping* Find(const KeyMapping (&table)[N], char c) {
    for (const KeyMapping& m : table)
        if (m.From == c) return &m;
    return nullptr;
}

std::string Extended(char scanCode) {
    return std::string{Nul, scanCode};
}

char Receive() {
    return static_cast<char>(FossilReceiveByte());
}

bool ByteFollowsNul() {
    for (int i = 0; i < NulFollowPolls; ++i) {
        FossilLookAgain();
        if (FossilByteReady()) return true;
    }
    return false;
}

bool ByteFollowsEsc() {
    for (int i = 0; i < EscFollowChecks; ++i) {
        if (FossilByteReady()) return true;
        PlainDelay(EscFollowWaitMs);
    }
    return false;
}

// The third byte of ESC "[" may be slow to come, but a lost line (or a
// request to end the door) ends the wait, so a caller who sends ESC "[" and
// hangs up cannot hold the door here; the next poll then ends it in order.
// Nor can a caller who sends ESC "[" and then nothing stop the clock, the
// sysop's keys and the inactivity watch, all of which wait for this poll:
// after a minute the two bytes count as typed. No terminal splits a
// sequence by that long.
constexpr uint32_t CsiFollowTicks = TicksPerMinute;

bool ByteFollowsCsi() {
    uint32_t start = BiosTicks();
    for (;;) {
        if (FossilByteReady()) return true;
        if (!FossilCarrier() || TerminateRequested()) return false;
        // Unsigned: a counter that falls back below the start ends it too.
        if (BiosTicks() - start >= CsiFollowTicks) return false;
        ReleaseTimeSlice();
    }
}

std::string AfterEsc() {
    if (!ByteFollowsEsc()) return std::string{Esc};
    char y = Receive();
    if (y != '[') return std::string{Esc, y};
    if (!ByteFollowsCsi()) return std::string{Esc, '['};
    char z = Receive();
    if (const KeyMapping* m = Find(AnsiCursorKeys, z)) return Extended(m->ScanCode);
    return std::string{Esc, '[', z};
}

}  // namespace

std::string ReadCallerKey() {
    char b = Receive();
    if (b == Nul) return ByteFollowsNul() ? Extended(Receive()) : std::string{};
    if (b == Esc) return AfterEsc();
    if (const KeyMapping* m = Find(ControlKeys, b)) return Extended(m->ScanCode);
    return std::string{b};
}

}  // namespace door
