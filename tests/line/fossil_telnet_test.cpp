// The port speaking telnet over a socket (KivaLine=telnet:fd:N): the offers
// at open, 0xFF doubled on the way out, commands and negotiation never
// reaching the door's bytes however they are split, answers to the caller,
// and a caller flooding commands or hanging up inside one.
#include <sys/socket.h>

#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "line/fossil_test_util.h"
#include "support/door_test.h"

namespace door::test {
namespace {

using namespace std::string_literals;

const std::string Offers = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00"s;

class FossilTelnet : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        CallerFd = fds[1];
        fcntl(CallerFd, F_SETFL, fcntl(CallerFd, F_GETFL) | O_NONBLOCK);
        setenv("KivaLine", ("telnet:fd:" + std::to_string(fds[0])).c_str(), 1);
        FossilSetPort(1);
        FossilOpen();
        ASSERT_GE(FossilLineFd(), 0);
    }
    // Everything the door takes from the line now.
    std::string Received() {
        std::string got;
        while (FossilByteReady()) got += char(FossilReceiveByte());
        return got;
    }
};

TEST_F(FossilTelnet, OffersAtOpenAndDoubles0xFF) {
    EXPECT_EQ(ReadCaller(), Offers);
    FossilSendText(
        "a\xFF"
        "b");
    FossilSendByte(0xFF);
    FossilStatus();
    EXPECT_EQ(ReadCaller(),
              "a\xFF\xFF"
              "b\xFF\xFF");
}

// Runs of 0xFF longer than the door's output buffer, amid other bytes.
TEST_F(FossilTelnet, Doubles0xFFAcrossFullBuffers) {
    ReadCaller();
    const std::string text = "x" + std::string(5000, '\xFF') + "y\xFFz";
    FossilSendText(text);
    EXPECT_EQ(ReadCaller(), "x" + std::string(10000, '\xFF') + "y\xFF\xFFz");
}

TEST_F(FossilTelnet, ProtocolNeverReachesTheDoorAcrossReads) {
    ReadCaller();
    // Agreement to every offer, a refused option, a subnegotiation, an
    // escaped 0xFF and an Enter as CR NUL, sent in pieces that cut commands.
    const std::string parts[] = {"\xFF\xFD\x01\xFF"s,
                                 "\xFD\x03\xFF\xFB"s,
                                 "\x03k\xFF\xFD"s,
                                 "\x18\xFF\xFA\x1F\x00"s,
                                 "\x50\x00\x18\xFF"s,
                                 "\xF0"
                                 "e\xFF"s,
                                 "\xFFy\r"s,
                                 "\x00"s};
    std::string got;
    for (const std::string& part : parts) {
        SendFromCaller(part);
        got += Received();
    }
    EXPECT_EQ(got, "ke\xFFy\r");
    // The only answer is the refusal of TERMINAL-TYPE.
    EXPECT_EQ(ReadCaller(), "\xFF\xFC\x18");
}

TEST_F(FossilTelnet, FloodOfCommandsFromACallerWhoReadsNothing) {
    // The caller never reads, and the line towards it is full: the door's
    // answers must not stall it.
    static const std::string chunk(65536, 'f');
    while (send(FossilLineFd(), chunk.data(), chunk.size(), MSG_DONTWAIT) > 0) {
    }
    std::string flood;
    for (int i = 0; i < 3000; ++i) flood += "\xFF\xFD\x18\xFF\xFB\x1F"s;
    flood += "ok";
    Watchdog dog(20);
    std::string got;
    size_t sent = 0;
    while (sent < flood.size()) {
        ssize_t n = send(CallerFd, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL);
        if (n > 0) sent += size_t(n);
        got += Received();
    }
    for (int i = 0; i < 100 && got.size() < 2; ++i) got += Received();
    EXPECT_EQ(got, "ok");
    EXPECT_TRUE(FossilCarrier());
}

TEST_F(FossilTelnet, HangUpInsideACommand) {
    ReadCaller();
    SendFromCaller("x\xFF\xFA\x18"s);
    HangUpCaller();
    Watchdog dog(10);
    EXPECT_EQ(Received(), "x");
    EXPECT_FALSE(FossilCarrier());
    FossilSendText("\xFF\xFF\xFF");
    FossilWaitDrained();
}

}  // namespace
}  // namespace door::test
