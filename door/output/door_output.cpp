// The door text device behind the door's standard output and input. A write
// call fills a 128-byte buffer; the output pass runs whenever it fills and at
// the end of every write call, then the key poll runs once. The pass works on
// a private copy, so output caused while it runs (a repeat, a clear screen, a
// hot key) is flushed by a nested pass at the point where it was caused.
// The write calls that fill the buffer are door_write.cpp's; installing the
// device hands them the transfer below.
#include "door/output/door_output.h"

#include <cstring>
#include <string>

#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/local_console.h"
#include "door/output/control_codes.h"
#include "door/output/line_input.h"
#include "door/output/local_interpreter.h"
#include "door/output/output_state.h"
#include "door/output/remote_encoding.h"

namespace door {

namespace {

constexpr size_t BufferSize = sizeof(Output.OutputBuffer);
constexpr int MaxLineLength = BufferSize - 2;  // the line and its CR LF fill the buffer

// A letter or parameter of a backquote code: what the centring leaves out
// (a colon completes the code and is left out once).
bool IsCentreCodeChar(char c) {
    return c != ':' && (IsBackquoteLetter(c) || IsBackquoteParameter(c));
}

// Replaces each pair of code and following byte by the text the pair stands
// for, put in front; a replacement is not searched again, so a field that
// itself holds the code cannot make this endless. The measure carries
// nothing out and leaves the expander as it was for the pass itself. A code
// at the very end has no byte to go with and is only removed.
std::string ReplaceInfoCodes(std::string s, char code) {
    std::string front;
    size_t p;
    while ((p = s.find(code)) != std::string::npos) {
        if (p + 1 >= s.size()) {
            s.erase(p, 1);
            break;
        }
        std::string replacement = InfoCodeText(uint8_t(code), uint8_t(s[p + 1]));
        s.erase(p, 2);
        front.insert(0, replacement);
    }
    return front + s;
}

// A chunk that starts with "`C:" is centred on its row: its visible length
// is what is left without the backquote codes, with the ^F and ^K codes
// expanded, up to its first line end.
void CentreChunk(const uint8_t* bytes, size_t n) {
    std::string s(reinterpret_cast<const char*>(bytes), n);
    size_t p;
    while ((p = s.find('`')) != std::string::npos) {
        s.erase(p, 1);
        while (p < s.size() && IsCentreCodeChar(UpCaseChar(s[p]))) s.erase(p, 1);
        if (p < s.size() && s[p] == ':') s.erase(p, 1);
    }
    // Only the centred line is measured: the replacements are gathered at
    // the front, so codes on later lines would count as if they stood on
    // this one. The byte after ^F or ^K is the code's letter, never a line end.
    for (p = 0; p < s.size(); ++p) {
        if (s[p] == '\x06' || s[p] == '\x0B') {
            ++p;
        } else if (s[p] == '\n' || s[p] == '\r') {
            s.resize(p);
            break;
        }
    }
    s = ReplaceInfoCodes(std::move(s), '\x06');
    s = ReplaceInfoCodes(std::move(s), '\x0B');
    if ((p = s.find('\n')) != std::string::npos) s.resize(p);
    if ((p = s.find('\r')) != std::string::npos) s.resize(p);
    int x = s.size() <= 80 ? 41 - int(s.size() / 2) : 1;
    DoorGotoXY(x, CursorRow());
}

// Armed stop keys: a key that is one of them interrupts the output from the
// next byte on and goes back to its buffer for the waiting reader.
void CheckStopKey() {
    if (!KeyAvailable()) return;
    char key = GetKey();
    if (key == '\0') {
        GetKey();  // the code of an extended key
        return;
    }
    std::string keys = Session.StopKeys.Str();
    if (keys.find(key) == std::string::npos) return;
    keys.insert(keys.begin(), '\0');
    Session.StopKeys = keys;
    ShortText<255>& buffer =
        Session.LastKeyLocal ? Session.LocalKeyBuffer : Session.RemoteKeyBuffer;
    std::string waiting = buffer.Str();
    waiting.insert(waiting.begin(), key);
    buffer = waiting;
}

// How many leading bytes pass the AVATAR filter and the expander (unless
// the chunk is literal) unchanged. The expander's run is the shorter one in
// text with codes, so it is found first: the AVATAR filter then looks only
// at it, and no byte is scanned again for every code in a chunk.
size_t PlainRun(const uint8_t* bytes, size_t count, bool literal) {
    if (!literal) count = ExpandPlainRun(bytes, count);
    return AvatarPlainRun(bytes, count);
}

// Bytes that only go into the backquote code being collected: the AVATAR
// filter passes them unchanged when no command of its own is under way
// (none of them is one of its bytes), and the expander takes them in.
size_t CodeRun(const uint8_t* bytes, size_t count) {
    if (AvatarPlainRun(bytes, 1) == 0) return 0;
    return ExpandCodeRun(bytes, count);
}

std::string Expand(const std::string& text) {
    std::string expanded;
    for (char c : text) expanded += ExpandOutputChar(uint8_t(c));
    return expanded;
}

void OutputPass() {
    uint8_t copy[BufferSize];
    size_t n = Output.OutputCount;
    std::memcpy(copy, Output.OutputBuffer, n);
    Output.OutputCount = 0;
    // A literal chunk's bytes stand for themselves: no codes, no centring.
    const bool literal = Output.OutputLiteral;
    Output.OutputLiteral = false;

    if (!literal && n >= 3 && copy[0] == '`' && UpCaseChar(char(copy[1])) == 'C' && copy[2] == ':')
        CentreChunk(copy, n);

    // Bytes that pass both filters unchanged are gathered and sent together;
    // anything else may send on its own, so the gathered bytes go first.
    // Only bytes of the chunk are gathered, so the chunk's size is room enough.
    char wire[BufferSize];
    size_t wired = 0;
    auto sendWire = [&wire, &wired] {
        if (wired == 0) return;
        FossilSendText(std::string_view(wire, wired));
        wired = 0;
    };
    for (size_t i = 0; i < n;) {
        if (!Session.StopKeys.Empty()) {
            sendWire();
            if (Session.StopKeys.Chars[0] == '\0') {  // output is interrupted
                ++i;
                continue;
            }
            CheckStopKey();
        } else if (size_t run = PlainRun(copy + i, n - i, literal)) {
            // Without stop keys, bytes that stand for themselves go as a run.
            std::memcpy(wire + wired, copy + i, run);
            wired += run;
            LocalPutText(copy + i, run);
            i += run;
            continue;
        } else if (size_t taken = literal ? 0 : CodeRun(copy + i, n - i)) {
            i += taken;  // into a backquote code, with nothing to show yet
            continue;
        }
        uint8_t b = copy[i++];
        sendWire();
        std::string expanded = AvatarFilter(b);
        if (!literal) {
            expanded =
                expanded.size() == 1 ? ExpandOutputChar(uint8_t(expanded[0])) : Expand(expanded);
        }
        if (expanded.empty()) continue;
        FossilSendText(expanded);
        LocalPutText(reinterpret_cast<const uint8_t*>(expanded.data()), expanded.size());
    }
    sendWire();
}

// The device's transfer: the pass, then one key poll (which also serves the
// sysop's keys, the caller's input, the clock and the carrier).
void Transfer() {
    OutputPass();
    KeyAvailable();
}

}  // namespace

void InstallDoorDevice() {
    Output.OutputCount = 0;
    Output.DoorDeviceActive = true;
    SetDeviceTransfer(Transfer);
    ConSetLocalOnly(false);
}

void RemoveDoorDevice() {
    Output.DoorDeviceActive = false;
    ConSetLocalOnly(true);
}

bool DoorDeviceInstalled() {
    return Output.DoorDeviceActive;
}

void DoorWriteTyped(std::string_view typed) {
    DoorWriteLiteral(InertText(typed));
}

// The text device's line: the caller's line input with its BS rule and the
// device buffer's room (a line and its CR LF fill the buffer).
std::string DoorReadLine() {
    std::string line = DoorInputLine(MaxLineLength, Rubout::Backspace);
    if (Output.DoorDeviceActive) KeyAvailable();
    return line;
}

}  // namespace door
