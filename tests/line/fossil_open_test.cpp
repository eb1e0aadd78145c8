// Choosing and opening the line: what KivaLine names on which port, and a
// line that cannot be opened ending the program as a FOSSIL driver that
// does not answer (message and BELs on the local console, exit code 0).
#include <fcntl.h>
#include <sys/socket.h>

#include <cstring>

#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/line_transport.h"
#include "door/line/local_console.h"
#include "support/case_name.h"
#include "support/door_test.h"

namespace door::test {
namespace {

struct ChoiceCase {
    const char* KivaLine;
    uint16_t Port;
    LineChoice::From Source;
    bool Telnet;
    const char* Path;
    int Fd;
    const char* Host = "";
    uint16_t TcpPort = 0;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << '"' << c.KivaLine << "\" port " << c.Port;
}

class ChooseLineTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseLineTable, NamesTheLine) {
    const ChoiceCase& c = GetParam();
    LineChoice got = ChooseLine(c.KivaLine, c.Port);
    EXPECT_EQ(got.Source, c.Source);
    EXPECT_EQ(got.Telnet, c.Telnet);
    if (c.Source == LineChoice::Device) {
        EXPECT_EQ(got.Path, c.Path);
    }
    if (c.Source == LineChoice::Descriptor) {
        EXPECT_EQ(got.Fd, c.Fd);
    }
    if (c.Source == LineChoice::Tcp) {
        EXPECT_EQ(got.Host, c.Host);
        EXPECT_EQ(got.Port, c.TcpPort);
        EXPECT_EQ(got.ConnectMilliseconds, TcpConnectMilliseconds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    KivaLine, ChooseLineTable,
    ::testing::Values(
        ChoiceCase{"", 0, LineChoice::Device, false, "/dev/ttyS0", -1},
        ChoiceCase{"", 3, LineChoice::Device, false, "/dev/ttyS3", -1},
        ChoiceCase{"", 0xFFFF, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"/dev/ttyUSB0", 0xFFFF, LineChoice::Device, false, "/dev/ttyUSB0", -1},
        ChoiceCase{"stdio", 0xFFFF, LineChoice::Stdio, false, "", -1},
        ChoiceCase{"fd:7", 1, LineChoice::Descriptor, false, "", 7},
        ChoiceCase{"fd:0", 1, LineChoice::Descriptor, false, "", 0},
        ChoiceCase{"fd:", 1, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"fd:x", 1, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"fd:-1", 1, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"fd:7x", 1, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"fd:99999999999", 1, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"telnet:fd:5", 0, LineChoice::Descriptor, true, "", 5},
        ChoiceCase{"telnet:stdio", 0, LineChoice::Stdio, true, "", -1},
        ChoiceCase{"telnet:/dev/pts/3", 0, LineChoice::Device, true, "/dev/pts/3", -1},
        ChoiceCase{"telnet:", 1, LineChoice::Device, true, "/dev/ttyS1", -1},
        ChoiceCase{"tcp:127.0.0.1:2323", 0, LineChoice::Tcp, false, "", -1, "127.0.0.1", 2323},
        ChoiceCase{"tcp:localhost:65535", 0, LineChoice::Tcp, false, "", -1, "localhost", 65535},
        ChoiceCase{"telnet:tcp:bbs.example:23", 0, LineChoice::Tcp, true, "", -1, "bbs.example",
                   23},
        ChoiceCase{"tcp:[::1]:6000", 0, LineChoice::Tcp, false, "", -1, "::1", 6000},
        ChoiceCase{"tcp:::1:6000", 0, LineChoice::Tcp, false, "", -1, "::1", 6000},
        ChoiceCase{"tcp:localhost", 0, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"tcp::23", 0, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"tcp:[]:23", 0, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"tcp:localhost:", 0, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"tcp:localhost:0", 0, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"tcp:localhost:65536", 0, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"tcp:localhost:-1", 0, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"tcp:localhost:+23", 0, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"tcp:localhost:23x", 0, LineChoice::Invalid, false, "", -1},
        ChoiceCase{"tcp:localhost:telnet", 0, LineChoice::Invalid, false, "", -1}),
    ByPrintedCase{});

struct OpenFailure {
    const char* KivaLine;  // nullptr leaves KivaLine unset
    const char* Reason;    // the line said before the driver's message, or ""
};

void PrintTo(const OpenFailure& c, std::ostream* os) {
    *os << (c.KivaLine ? c.KivaLine : "(unset)");
}

class FossilOpenFailure : public DoorTest, public ::testing::WithParamInterface<OpenFailure> {};

// Each line here cannot be opened. Where there is more to say than the
// driver's message (what a descriptor handed over is instead of a line),
// it is said first.
TEST_P(FossilOpenFailure, EndsWithTheDriverMessageOnTheLocalConsole) {
    const OpenFailure& c = GetParam();
    if (c.KivaLine)
        setenv("KivaLine", c.KivaLine, 1);
    else
        unsetenv("KivaLine");
    int code = RunDoorEndingEarly([] {
        FossilSetPort(GetParam().KivaLine ? 0 : 0xFFFF);
        FossilOpen();
        ConWriteLine("not reached");
    });
    EXPECT_EQ(code, 0);
    int row = 1;
    if (*c.Reason) {
        EXPECT_EQ(ScreenRow(row).substr(0, strlen(c.Reason)), c.Reason);
        ++row;
    }
    EXPECT_EQ(ScreenRow(row).substr(0, 36), "Unable to initialize fossil driver!!");
    // The line end came, and the BELs moved nothing.
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), row + 1);
    EXPECT_EQ(ScreenRow(row + 1).find("not reached"), std::string::npos);
    EXPECT_EQ(FossilLineFd(), -1);
}

INSTANTIATE_TEST_SUITE_P(Lines, FossilOpenFailure,
                         ::testing::Values(OpenFailure{nullptr, ""},
                                           OpenFailure{"/nonexistent/ttyS9", ""},
                                           OpenFailure{"fd:987", "\xFE Descriptor 987 is not open"},
                                           OpenFailure{"fd:abc", ""}, OpenFailure{"telnet:fd:", ""},
                                           OpenFailure{"telnet:/nonexistent", ""},
                                           OpenFailure{"tcp:nohost", ""},
                                           OpenFailure{"tcp:127.0.0.1:0", ""}),
                         ByPrintedCase{});

// KivaLine naming a descriptor the BBS did not hand over (the number is
// one the door opened itself since it started): the line is not opened on it.
TEST_F(DoorTest, DescriptorOpenedAfterTheStartIsNeverTheLine) {
    setenv("KivaLine", "fd:0", 1);  // noted at the start as a line by descriptor
    int fds[2] = {-1, -1};
    int code = RunDoorEndingEarly([&fds] {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        setenv("KivaLine", ("fd:" + std::to_string(fds[0])).c_str(), 1);
        FossilSetPort(0);
        FossilOpen();
        ConWriteLine("not reached");
    });
    EXPECT_EQ(code, 0);
    std::string reason =
        "\xFE Descriptor " + std::to_string(fds[0]) + " was not open when the door started";
    EXPECT_EQ(ScreenRow(1).substr(0, reason.size()), reason);
    EXPECT_EQ(ScreenRow(2).substr(0, 36), "Unable to initialize fossil driver!!");
    EXPECT_EQ(FossilLineFd(), -1);
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1);  // still open: never closed as the line's
    close(fds[0]);
    close(fds[1]);
}

TEST_F(DoorTest, OpenOnAPortWhoseLowByteIs255UsesTheLine) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    CallerFd = fds[1];
    setenv("KivaLine", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    FossilSetPort(0x01FF);
    FossilOpen();
    EXPECT_EQ(FossilLineFd(), fds[0]);
    EXPECT_TRUE(FossilCarrier());
    FossilSendText("ok");
    FossilStatus();
    char buf[2];
    EXPECT_EQ(read(CallerFd, buf, 2), 2);
}

TEST_F(DoorTest, ReopeningReleasesTheEarlierLine) {
    ConnectCaller();
    int first = FossilLineFd();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    setenv("KivaLine", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    FossilOpen();
    EXPECT_EQ(FossilLineFd(), fds[0]);
    char b;
    EXPECT_EQ(read(CallerFd, &b, 1), 0);  // the first line's door end was closed
    close(fds[1]);
    (void)first;
}

}  // namespace
}  // namespace door::test
