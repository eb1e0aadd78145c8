// What the door and the monitor program say to each other on the monitor
// socket. Every message is a type byte, a 16-bit little-endian payload
// length and the payload. The door sends its screen memory; the monitor
// draws it with the terminal view and sends back the sysop's keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace door::monitor {

// monitor -> door: the magic text, NUL, and who is watching (for a refusal).
constexpr uint8_t Hello = 'H';
// monitor -> door: keyboard shift flags, then one key (a character, or NUL
// and a PC scan code).
constexpr uint8_t Key = 'K';
// door -> monitor: the line is the monitor's; the payload is the line's name.
constexpr uint8_t Welcome = 'W';
// door -> monitor: the line is not the monitor's; the payload says why.
constexpr uint8_t Refused = 'R';
// door -> monitor: cursor column and row (from 1), then the 80 x 25 cells
// of character and attribute.
constexpr uint8_t Screen = 'S';
// door -> monitor: the console's bell rang.
constexpr uint8_t Bell = 'B';

constexpr std::string_view Magic = "KivaMonitor 1";
constexpr size_t HeaderBytes = 3;
constexpr size_t ScreenPayloadBytes = 2 + 80 * 25 * 2;
// The longest payload either side accepts; anything longer is not this
// protocol, and the connection is dropped.
constexpr size_t MaxPayload = ScreenPayloadBytes;

// One message as bytes (a payload longer than MaxPayload is cut to it).
std::string Message(uint8_t type, std::string_view payload);

// The socket's name for a line: "node1.sock" for line 1.
std::string SocketName(int line);

// Splits a byte stream into messages. Bytes that cannot be a message (a
// payload over the limit) make the reader broken for good.
class MessageReader {
  public:
    explicit MessageReader(size_t maxPayload = MaxPayload) : max_(maxPayload) {}
    void Append(std::string_view bytes);
    // Takes the next whole message; false when none is complete yet.
    bool Next(uint8_t& type, std::string& payload);
    bool Broken() const { return broken_; }
    void Clear();

  private:
    std::string buffer_;
    size_t max_;
    bool broken_ = false;
};

}  // namespace door::monitor
