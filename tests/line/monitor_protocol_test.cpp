// The monitor socket's framing: a type byte, a 16-bit little-endian payload
// length, the payload; messages split anywhere in the stream, and lengths
// over the reader's limit.
#include "door/line/monitor_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace door::monitor {
namespace {

TEST(MonitorProtocol, MessageIsTypeLengthLowHighPayload) {
    // The literal is split because "\x02a" would be read as the single hex escape 0x2A. The count
    // of 5 keeps the zero high byte of the length from ending the string.
    EXPECT_EQ(Message('K', std::string("\x02"
                                       "a")),
              std::string("K\x02\x00\x02"
                          "a",
                          5));
    EXPECT_EQ(Message('B', ""), std::string("B\x00\x00", 3));
    // 300 is 0x012C, so both length bytes are nonzero and differ (0x2C, then 0x01): swapped or
    // truncated lengths would show.
    std::string big(300, 'x');
    std::string bytes = Message('S', big);
    ASSERT_EQ(bytes.size(), 303u);
    EXPECT_EQ(uint8_t(bytes[1]), 300 & 0xFF);
    EXPECT_EQ(uint8_t(bytes[2]), 300 >> 8);
    EXPECT_EQ(SocketName(1), "node1.sock");
    EXPECT_EQ(SocketName(12), "node12.sock");
}

TEST(MonitorProtocol, ReaderTakesMessagesSplitAnywhere) {
    std::string stream = std::string("W\x06\x00line 1", 9) + std::string("B\x00\x00", 3) +
                         std::string("K\x03\x00\x00\x00\x3B", 6);
    // The stream is 18 bytes. Pieces of 5 end once right after B's type byte and once between K's
    // header and its payload; the whole stream at once makes Next give three messages after one
    // Append.
    for (size_t piece : {size_t(1), size_t(2), size_t(5), stream.size()}) {
        SCOPED_TRACE(piece);
        MessageReader reader;
        std::vector<std::pair<uint8_t, std::string>> got;
        for (size_t at = 0; at < stream.size(); at += piece) {
            reader.Append(std::string_view(stream).substr(at, piece));
            uint8_t type = 0;
            std::string payload;
            while (reader.Next(type, payload)) got.emplace_back(type, payload);
        }
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0], (std::pair<uint8_t, std::string>('W', "line 1")));
        EXPECT_EQ(got[1], (std::pair<uint8_t, std::string>('B', "")));
        EXPECT_EQ(got[2], (std::pair<uint8_t, std::string>('K', std::string("\x00\x00\x3B", 3))));
        EXPECT_FALSE(reader.Broken());
    }
}

TEST(MonitorProtocol, LengthOverTheLimitBreaksTheReaderForGood) {
    // The limit counts the payload alone: 16 bytes pass although the message is 19 with its
    // header.
    MessageReader reader(16);
    reader.Append(std::string("K\x10\x00", 3) + std::string(16, 'k'));  // exactly the limit
    uint8_t type = 0;
    std::string payload;
    ASSERT_TRUE(reader.Next(type, payload));
    EXPECT_EQ(payload.size(), 16u);
    reader.Append(std::string("K\x11\x00", 3));  // one over, before its payload arrives
    // False also means "not complete yet", so only Broken tells a refused length from a short
    // read.
    EXPECT_FALSE(reader.Next(type, payload));
    EXPECT_TRUE(reader.Broken());
    reader.Append(std::string("B\x00\x00", 3));  // nothing after it counts
    EXPECT_FALSE(reader.Next(type, payload));
    // Clear must drop the refused header along with the broken state, or its 17 would break the
    // reader again.
    reader.Clear();
    reader.Append(std::string("B\x00\x00", 3));
    EXPECT_TRUE(reader.Next(type, payload));
    EXPECT_EQ(type, 'B');
}

}  // namespace
}  // namespace door::monitor
