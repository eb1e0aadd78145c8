// What the line floor alone keeps between calls: the sysop's decoded keys
// and the headless mirror of the local console, the caller's line (its
// transport, input and output buffers, telnet, the character set's probe and
// encoders) and the key reads' half-taken extended key. One instance, Line;
// ResetSession puts it back to its start value.
#pragma once

#include <cstdint>

#include "door/core/short_text.h"
#include "door/line/escape_tokenizer.h"

namespace door {

struct LineState {
    // -- Local console (local_console.cpp, terminal_view.cpp, monitor_socket.cpp) --
    // Sysop keys decoded and not yet read, each with the shift flags held for it.
    uint8_t ConKeys[256]{};
    uint8_t ConKeyShifts[256]{};
    uint16_t ConKeyCount = 0;
    uint8_t ConShift = 0;  // shift flags of the key read last
    // The local-only text being mirrored to standard error by the headless view.
    uint8_t ConMirrorLine[256]{};
    uint16_t ConMirrorLength = 0;

    // -- Caller's line (fossil.cpp, line_transport.cpp, caller_charset.cpp) --
    // The transport FossilOpen chose (LineKind, door/line/line_transport.h)
    // and what the door holds for it. The descriptors themselves are kept by
    // line_transport.cpp, which closes them in FossilClose.
    uint8_t LineKind = 0;
    bool LineTelnet = false;
    // Sticky: the far end hung up, the connection broke, or the door lowered
    // DTR on a line without modem control.
    bool LineCarrierLost = false;
    // Since the last ReleaseTimeSlice: a byte was taken (so the bytes still
    // held need no wait), and input was looked for but none was there (so
    // the next wait ends when a byte arrives). Unread input that nobody
    // takes never ends a wait, so it cannot make the door spin.
    bool LineInputTaken = false;
    bool LineInputSought = false;
    // Caller's bytes already taken from the transport (telnet removed).
    uint16_t LineInputHead = 0;
    uint16_t LineInputCount = 0;
    uint8_t LineInput[1024]{};
    // Bytes sent but not yet handed to the transport (telnet escaping done),
    // and when the first of them was sent (monotonic microseconds).
    uint16_t LineOutputCount = 0;
    uint8_t LineOutput[4096]{};
    uint64_t LineOutputSince = 0;
    // While the sysop ends the session: a wait for room has been given up
    // (or ended by the sysop's key), and until the line takes a byte again
    // the door does not wait on it any more.
    bool LineGivenUp = false;
    // When a look at the line last found no input, and found the carrier
    // there (monotonic microseconds; 0 when the next look must be fresh).
    uint64_t LineInputLookedAt = 0;
    uint64_t LineCarrierLookedAt = 0;
    // The telnet layer's state between reads (door/line/telnet.h).
    struct TelnetState {
        uint8_t Mode = 0;      // where in a command the last read ended
        uint8_t Verb = 0;      // WILL, WONT, DO or DONT awaiting its option
        bool AfterCr = false;  // a CR was the last data byte
        uint8_t Us[4]{};       // options 0..3 on the door's side
        uint8_t Him[4]{};      // options 0..3 on the caller's side
    } Telnet{};
    uint8_t ProbeAnswerDue = 0;  // answers the terminal was asked for and has not given
    // When the probe stopped waiting for them (a tick count), and the start
    // of one that the caller's input ended in, held back from the keys
    // until its rest comes (and since when).
    uint32_t ProbeGaveUpAt = 0;
    ShortText<15> ProbeAnswerHeld{};
    uint32_t ProbeHeldAt = 0;
    // A caller's terminal that wraps late (KivaWrap, or the probe), and the
    // column its cursor stands in as the door's output moves it, so that a
    // character written into column 80 is followed by the move a PC screen
    // makes by itself.
    bool LineWrapsLate = false;
    struct WrapState {
        uint8_t Column = 1;
        uint8_t Saved = 1;  // the column ESC [ s or ESC 7 kept
        EscapeTokenizer Escape;
    } LineWrap{};
    // A character the caller is typing in UTF-8, not yet complete.
    struct Utf8Input {
        uint8_t Need = 0;
        uint8_t Low = 0x80, High = 0xBF;
        uint32_t Code = 0;
    } LineUtf8{};

    // -- Key reads (key_reads.cpp) --
    // GetKey has returned the NUL of a remote extended key whose key code is
    // still in RemoteKeyBuffer: the next GetKey takes it before any local key.
    bool RemoteExtendedPending = false;
    // The same for a local extended key and LocalKeyBuffer.
    bool LocalExtendedPending = false;
};

extern LineState Line;

}  // namespace door
