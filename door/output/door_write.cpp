// The write calls of the door text device. Each fills the device's 128-byte
// buffer and hands it to the device's transfer (door_output.cpp: the output
// pass, then one key poll) whenever it fills and at the end of the call.
// The transfer is a slot because the pass writes through these calls
// itself: the remote encoding's colours and moves, the AVATAR filter's
// repeats and the line input's echo are nested write calls.
#include "door/output/door_write.h"

#include <cstring>
#include <string>

#include "door/core/session_record.h"
#include "door/line/local_console.h"
#include "door/output/output_state.h"

namespace door {

namespace {

constexpr size_t BufferSize = sizeof(Output.OutputBuffer);

// Filled whenever the device is installed.
void (*transfer)() = nullptr;

// One write call. The buffer fills in pieces; each full buffer is one
// transfer, and so is the end of the call. A literal call marks each
// buffer it fills, since the pass clears the mark with the buffer.
void Write(std::string_view text, bool literal) {
    if (!Output.DoorDeviceActive) {
        ConWrite(text);
        return;
    }
    while (!text.empty()) {
        size_t room = BufferSize - Output.OutputCount;
        size_t piece = text.size() < room ? text.size() : room;
        std::memcpy(Output.OutputBuffer + Output.OutputCount, text.data(), piece);
        Output.OutputCount = uint8_t(Output.OutputCount + piece);
        Output.OutputLiteral = literal;
        text.remove_prefix(piece);
        if (Output.OutputCount == BufferSize) transfer();
    }
    Output.OutputLiteral = literal;
    transfer();
}

}  // namespace

void SetDeviceTransfer(void (*deviceTransfer)()) {
    transfer = deviceTransfer;
}

void DoorWrite(std::string_view text) {
    Write(text, false);
}

void DoorWriteLiteral(std::string_view text) {
    Write(text, true);
}

void DoorWriteLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    DoorWrite(line);
}

}  // namespace door
