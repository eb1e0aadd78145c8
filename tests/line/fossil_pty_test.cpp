// The port over a pseudo-terminal standing in for a serial line
// (KivaLine=/dev/pts/N): raw bytes both ways, carrier while the far end is
// open, sends after the carrier is gone dropped at once, DTR on a terminal
// without modem lines, and the terminal's modes given back at the end.
#include <signal.h>
#include <termios.h>

#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/line_signals.h"
#include "door/line/line_state.h"
#include "line/fossil_test_util.h"
#include "support/door_test.h"

namespace door::test {
namespace {

using namespace std::string_literals;

class FossilPty : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        ASSERT_FALSE(Pty.Path.empty());
        setenv("KivaLine", Pty.Path.c_str(), 1);
    }
    void Open() {
        FossilSetPort(0);
        FossilOpen();
        ASSERT_GE(FossilLineFd(), 0);
    }
    PtyLine Pty;
};

TEST_F(FossilPty, RawBytesGoBothWays) {
    Open();
    // Bytes a cooked terminal would change: CR, LF, ^C, ^D, DEL, 0xFF.
    // (^S and ^Q stay flow control when the BBS set the line up so.)
    const std::string bytes = "a\r\nb\x03\x04\x7F\xFF\x00"s;
    FossilSendText(bytes);
    FossilStatus();
    EXPECT_EQ(ReadFor(Pty.Master, 1000), bytes);
    ASSERT_EQ(write(Pty.Master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    std::string got;
    for (int i = 0; i < 100 && got.size() < bytes.size(); ++i) {
        if (FossilByteReady()) {
            got += char(FossilReceiveByte());
        } else {
            pollfd p{FossilLineFd(), POLLIN, 0};
            poll(&p, 1, 10);
        }
    }
    EXPECT_EQ(got, bytes);
}

// A terminal's queue is on its far side: what the door wrote is the far
// end's input at once, and the kernel reports nothing waiting on the door's
// side (TIOCOUTQ). With the far end not reading, the status says empty once
// the door holds nothing, and the drain at the end does not wait for it; the
// bytes are all there when the far end reads.
TEST_F(FossilPty, AFullTerminalHoldsNothingOnTheDoorsSide) {
    Open();
    static const std::string chunk(4096, 'q');
    size_t written = 0;
    ssize_t n;
    while ((n = write(FossilLineFd(), chunk.data(), chunk.size())) > 0) written += size_t(n);
    ASSERT_GT(written, 0u);
    ASSERT_EQ(Line.LineOutputCount, 0u);
    EXPECT_NE(FossilStatus() & StatusOutputEmpty, 0);
    {
        Watchdog dog(10);
        FossilWaitDrained();
    }
    std::string got;
    for (std::string more; !(more = ReadFor(Pty.Master, 200)).empty();) got += more;
    EXPECT_EQ(got.size(), written);
    EXPECT_NE(FossilStatus() & StatusOutputEmpty, 0);
}

TEST_F(FossilPty, CarrierWhileTheFarEndIsOpen) {
    Open();
    EXPECT_TRUE(FossilCarrier());
    EXPECT_NE(FossilStatus() & StatusCarrier, 0);
    Pty.Close();
    EXPECT_FALSE(FossilCarrier());
    EXPECT_EQ(FossilStatus() & StatusCarrier, 0);
}

TEST_F(FossilPty, SendAfterTheFarEndClosedReturnsAtOnce) {
    Open();
    // Fill the terminal's buffers so that a send would wait for room.
    static const std::string chunk(4096, 'f');
    while (write(FossilLineFd(), chunk.data(), chunk.size()) > 0) {
    }
    Pty.Close();
    Watchdog dog(10);
    FossilSendText(std::string(100000, 'x'));
    FossilWaitDrained();
    EXPECT_FALSE(FossilCarrier());
}

TEST_F(FossilPty, SendWithoutCarrierIsDropped) {
    Open();
    InstallLineSignals();
    raise(SIGHUP);  // the line is still there, but hung up as far as the door knows
    FossilSendText("never");
    FossilWaitDrained();
    EXPECT_EQ(ReadFor(Pty.Master, 100), "");
    EXPECT_FALSE(FossilCarrier());
}

TEST_F(FossilPty, LoweringDtrEndsTheLineFromTheDoorsSide) {
    Open();
    FossilSendText("bye");
    FossilSetDtr(false);
    EXPECT_FALSE(FossilCarrier());
    EXPECT_EQ(FossilLineFd(), -1);
    EXPECT_EQ(ReadFor(Pty.Master, 1000), "bye");
    // The terminal's last door-side descriptor is closed: the far end sees the hang-up.
    pollfd p{Pty.Master, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_NE(p.revents & POLLHUP, 0);
}

TEST_F(FossilPty, ModesGivenBackWithoutHangUpOnClose) {
    int slave = open(Pty.Path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u);

    Open();
    termios during{};
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(during.c_cflag & HUPCL, 0u);
    EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));
    // Speed, framing and flow control stay as the BBS left them.
    const tcflag_t framing = CSIZE | PARENB | CSTOPB | CRTSCTS;
    EXPECT_EQ(during.c_cflag & framing, before.c_cflag & framing);
    EXPECT_EQ(during.c_iflag & (IXON | IXOFF), before.c_iflag & (IXON | IXOFF));

    FossilClose();
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag & ~tcflag_t(HUPCL));
    close(slave);
}

TEST_F(FossilPty, PurgeDropsTheTerminalsQueueAndSendsABreak) {
    Open();
    static const std::string chunk(4096, 'f');
    size_t filled = 0;
    for (ssize_t n; (n = write(FossilLineFd(), chunk.data(), chunk.size())) > 0;)
        filled += size_t(n);
    FossilSendText("dropped");  // no room: held by the door
    Session.ModemRa.SendBreak = 1;
    uint64_t before = Clock.Microseconds;
    FossilPurgeOutput();
    EXPECT_EQ(Clock.Microseconds - before, 500000u);
    // What the door held is gone, and so is what the terminal still queued
    // (all but what the far end's own buffer had taken already).
    FossilSendText("kept");
    FossilWaitDrained();
    std::string got = ReadFor(Pty.Master, 1000);
    EXPECT_TRUE(got.ends_with("kept"));
    EXPECT_EQ(got.find("dropped"), std::string::npos);
    EXPECT_LT(got.size(), filled);
}

// Closing a terminal line whose queue the far end has not taken: at an
// ordinary end the queue is left to drain, but after the sysop's hang-up or
// lock-out it is dropped, so that closing the device cannot wait for it.
TEST_F(FossilPty, ClosingAfterTheSysopEndedTheSessionDropsTheQueue) {
    for (bool sysopEnds : {false, true}) {
        SCOPED_TRACE(sysopEnds ? "the sysop ended the session" : "an ordinary end");
        PtyLine pty;
        ASSERT_FALSE(pty.Path.empty());
        setenv("KivaLine", pty.Path.c_str(), 1);
        Open();
        static const std::string chunk(4096, 'q');
        size_t filled = 0;
        for (ssize_t n; (n = write(FossilLineFd(), chunk.data(), chunk.size())) > 0;)
            filled += size_t(n);
        Session.SysopEndsSession = sysopEnds;
        FossilClose();
        std::string got = ReadFor(pty.Master, 1000);
        if (sysopEnds)
            EXPECT_LT(got.size(), filled);
        else
            EXPECT_EQ(got.size(), filled);
        Session.SysopEndsSession = false;
    }
}

}  // namespace
}  // namespace door::test
