// Framing of the monitor socket's messages, shared by the door and the
// monitor program so that both read and write the same bytes.
#include "door/line/monitor_protocol.h"

namespace door::monitor {

std::string Message(uint8_t type, std::string_view payload) {
    if (payload.size() > MaxPayload) payload = payload.substr(0, MaxPayload);
    std::string out;
    out.reserve(HeaderBytes + payload.size());
    out += static_cast<char>(type);
    out += static_cast<char>(payload.size() & 0xFF);
    out += static_cast<char>(payload.size() >> 8);
    out += payload;
    return out;
}

std::string SocketName(int line) {
    return "node" + std::to_string(line) + ".sock";
}

void MessageReader::Append(std::string_view bytes) {
    if (!broken_) buffer_ += bytes;
}

bool MessageReader::Next(uint8_t& type, std::string& payload) {
    if (broken_ || buffer_.size() < HeaderBytes) return false;
    size_t length = static_cast<uint8_t>(buffer_[1]) | (static_cast<uint8_t>(buffer_[2]) << 8);
    if (length > max_) {
        broken_ = true;
        buffer_.clear();
        return false;
    }
    if (buffer_.size() < HeaderBytes + length) return false;
    type = static_cast<uint8_t>(buffer_[0]);
    payload.assign(buffer_, HeaderBytes, length);
    buffer_.erase(0, HeaderBytes + length);
    return true;
}

void MessageReader::Clear() {
    buffer_.clear();
    broken_ = false;
}

}  // namespace door::monitor
