// Byte-by-byte fixtures of the BBS's drop and configuration files.
#include "session/session_files.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

#include "door/core/session_record.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"

namespace door::test {

// Builds images of the BBS's files in zero-filled strings, with 16-bit numbers low byte first, and
// runs door sessions against them. WriteRaBbs puts a set of such files into the test directory,
// OfferCallerLine names one end of a socket pair in KivaLine, and RunDoorWithCaller reads the
// other end while the door runs. CallerFd must be set before RunDoorWithCaller, since its thread
// polls that descriptor.
void PutU16(std::string& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

uint16_t GetU16(const std::string& bytes, size_t offset) {
    // Without the casts to uint8_t a byte of 0x80 or more could sign-extend and spoil the high
    // half. Bytes 0x60 0x09 give 0x0960, which is 2400.
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                                 static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

std::string GetText(const std::string& bytes, size_t offset) {
    // The byte at offset holds the length, so the text itself starts one further on.
    return bytes.substr(offset + 1, static_cast<uint8_t>(bytes[offset]));
}

std::string ByteDifferences(const std::string& got, const std::string& want) {
    std::string report;
    if (got.size() != want.size())
        report = "size " + std::to_string(got.size()) + " not " + std::to_string(want.size()) + ";";
    int shown = 0;
    // Only the common length is compared, and eight differences end the report, so shifted
    // contents don't flood the message.
    for (size_t i = 0; i < std::min(got.size(), want.size()) && shown < 8; ++i) {
        if (got[i] == want[i]) continue;
        report += " @" + std::to_string(i) + ": " + std::to_string(uint8_t(got[i])) + " not " +
                  std::to_string(uint8_t(want[i]));
        ++shown;
    }
    return report;
}

std::string ExitInfoFile(std::string_view name, uint16_t baud, uint16_t timeLimit) {
    std::string bytes(XiSize, '\0');
    PutText(bytes, XiUserName, name);
    PutU16(bytes, XiBaud, baud);
    PutU16(bytes, XiTimeLimit, timeLimit);
    return bytes;
}

std::string ConfigRaFile(std::string_view systemPath, std::string_view logFile, bool multiNode) {
    std::string bytes(CfgSize, '\0');
    PutText(bytes, CfgSystemPath, systemPath);
    PutText(bytes, CfgLogFileName, logFile);
    PutText(bytes, CfgSystemName, "CONFIG BBS");
    PutText(bytes, CfgSysopName, "CONFIG SYSOP");
    bytes[CfgMultiNode] = multiNode ? 1 : 0;
    return bytes;
}

std::string UserOnRecord(std::string_view name, uint8_t line) {
    std::string bytes(214, '\0');
    PutText(bytes, 0, name);
    bytes[72] = static_cast<char>(line);
    return bytes;
}

std::string DorInfoFile(std::initializer_list<std::string_view> lines, std::string_view lineEnd) {
    std::string text;
    // The inner += returns text, so the last line gets its line end too.
    for (std::string_view line : lines) (text += line) += lineEnd;
    return text;
}

void SessionTest::TearDown() {
    // A case that ends with the device still installed (a failed write-back)
    // must not hand it to the next case.
    if (DoorDeviceInstalled()) RemoveDoorDevice();
    std::signal(SIGINT, SIG_DFL);
    DoorTest::TearDown();
}

std::string SessionTest::Screen() const {
    std::string all;
    // Rows count from 1 and are joined without a separator, so text that wraps onto the next row
    // is still found.
    for (int row = 1; row <= ScreenRows; ++row) all += ScreenRow(row);
    return all;
}

int SessionTest::CountOnScreen(std::string_view text) const {
    std::string all = Screen();
    int count = 0;
    // Stepping by one counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
    return count;
}

void SessionTest::OfferCallerLine() {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    CallerFd = fds[1];
    fcntl(CallerFd, F_SETFL, fcntl(CallerFd, F_GETFL) | O_NONBLOCK);
    setenv("KivaLine", ("fd:" + std::to_string(fds[0])).c_str(), 1);
}

int SessionTest::RunDoorWithCaller(const std::function<void()>& body, std::string& received,
                                   bool& closed) {
    std::atomic<bool> stop{false};
    closed = false;
    std::thread caller([&] {
        char buffer[4096];
        while (true) {
            pollfd want{CallerFd, POLLIN, 0};
            // The 20 ms limit lets a quiet line come round to the check of stop.
            bool ready = poll(&want, 1, 20) > 0;
            ssize_t n = ready ? read(CallerFd, buffer, sizeof buffer) : -1;
            if (n > 0) {
                received.append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                closed = true;
                // Tested only when nothing could be read, so bytes still waiting when the door
                // ends are collected first.
                return;
            } else if (stop) {
                return;
            }
        }
    });
    int code = RunDoor(body);
    stop = true;
    // The thread writes received and closed without a lock; they may be read only after this join.
    caller.join();
    return code;
}

void SessionTest::WriteRaBbs(std::string_view name, uint16_t baud, uint8_t attribute) {
    Dir.Write("CONFIG.RA", ConfigRaFile(Dir.Path() + "/", Dir.Path() + "/LOG.TXT"));
    std::string exitInfo = ExitInfoFile(name, baud, 25);
    exitInfo[XiAttribute] = static_cast<char>(attribute);
    Dir.Write("EXITINFO.BBS", exitInfo);
    // The name here differs from the one in EXITINFO.BBS, so a test can tell which file a name
    // came from.
    Dir.Write("DORINFO1.DEF", DorInfoFile({"DOOR BBS", "JOHN", "SYSOP", "COM1", "2400 BAUD,N,8,1",
                                           "0", "ANN", "CALLER", "TOWN", "1", "100", "30"}));
}

}  // namespace door::test
