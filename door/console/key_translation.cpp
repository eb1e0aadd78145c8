// Translation of the caller's bytes into key characters. A caller's terminal
// cannot send PC key codes, so the common editor controls, the ANSI cursor
// keys and the key sequences of today's terminals (VT100, VT220, xterm) are
// mapped onto them, the sequences through the key decoder's one table; the
// rest passes unchanged. Called by the key poll.
#include "door/console/key_translation.h"

#include <cstdint>

#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/key_decoder.h"
#include "door/line/line_signals.h"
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

// The rest of a sequence after ESC "[" or ESC "O" may be slow to come, but
// a lost line (or a request to end the door) ends the wait, so a caller who
// sends ESC "[" and hangs up cannot hold the door here; the next poll then
// ends it in order. Nor can a caller who sends ESC "[" and then nothing stop
// the clock, the sysop's keys and the inactivity watch, all of which wait
// for this poll: a minute after the ESC the bytes so far count as typed. No
// terminal splits a sequence by that long.
constexpr uint32_t SequenceFollowTicks = TicksPerMinute;

bool ByteFollowsInSequence(uint32_t start) {
    for (;;) {
        if (FossilByteReady()) return true;
        if (!FossilCarrier() || TerminateRequested()) return false;
        // Unsigned: a counter that falls back below the start ends it too.
        if (BiosTicks() - start >= SequenceFollowTicks) return false;
        ReleaseTimeSlice();
    }
}

bool IsParameterByte(char c) {
    return c >= 0x30 && c <= 0x3F;
}

bool IsFinalByte(char c) {
    return c >= 0x40 && c <= 0x7E;
}

// The longest key sequence (ESC "[" "2" "4" ";" "8" "~" is seven bytes);
// a longer one is no key and is dropped.
constexpr size_t LongestKeySequence = 16;

// A key sequence of today's terminals after its first three bytes (ESC "["
// and a parameter byte, ESC "[" "[", or ESC "O" and any byte): VT100's and
// xterm's cursor and function keys, VT220's editing keys (ESC "[" n "~"),
// with xterm's modifier parameter. The terminal view's decoder knows every
// form; the bytes are taken one by one until it has a key. A complete
// sequence that is no key is dropped, so that it never reaches a line the
// caller types; one cut short by a byte that cannot belong to it, or by the
// wait, reaches the door as typed, as ESC "[" y does.
std::string RestOfSequence(std::string sequence, uint32_t start) {
    for (;;) {
        DecodedKey key = DecodeTerminalKey(sequence, true);
        if (key.Consumed == 0) {
            if (sequence.size() >= LongestKeySequence) return {};
            if (!ByteFollowsInSequence(start)) return sequence;
            sequence += Receive();
            continue;
        }
        if (!key.Keys.empty()) return key.Keys;  // ESC "O" "M", the keypad's Enter, is CR
        bool complete = key.Consumed == sequence.size() && IsFinalByte(sequence.back());
        return complete ? std::string{} : sequence;
    }
}

std::string AfterEsc() {
    uint32_t start = BiosTicks();
    if (!ByteFollowsEsc()) return std::string{Esc};
    char y = Receive();
    if (y != '[' && y != 'O') return std::string{Esc, y};
    if (!ByteFollowsInSequence(start)) return std::string{Esc, y};
    char z = Receive();
    if (y == 'O') return RestOfSequence(std::string{Esc, 'O', z}, start);
    if (std::string key = CallerCursorKey(z); !key.empty()) return key;
    if (IsParameterByte(z) || z == '[') return RestOfSequence(std::string{Esc, '[', z}, start);
    return std::string{Esc, '[', z};
}

}  // namespace

std::string ReadCallerKey() {
    char b = Receive();
    if (b == '\x7F' && Session.CallerDelIsBackspace) return std::string{'\b'};
    if (b == Nul) return ByteFollowsNul() ? Extended(Receive()) : std::string{};
    if (b == Esc) return AfterEsc();
    if (const KeyMapping* m = Find(ControlKeys, b)) return Extended(m->ScanCode);
    return std::string{b};
}

}  // namespace door
