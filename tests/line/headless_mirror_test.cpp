// The headless view copies local-only text to standard error as UTF-8
// lines, unless standard error is the caller's line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "door/line/local_console.h"
#include "support/door_test.h"

namespace door {
namespace {

// Standard error goes to a pipe (or a given descriptor) while it lives.
class StderrCapture {
  public:
    // With a target given, read_ stays -1, so Take returns an empty string; the target still
    // belongs to the test, which closes it.
    explicit StderrCapture(int target = -1) {
        saved_ = dup(STDERR_FILENO);
        if (target < 0) {
            int fds[2];
            EXPECT_EQ(pipe(fds), 0);
            read_ = fds[0];
            // Without this, the read in Take would block once the pipe is empty, because standard
            // error keeps the write end open.
            fcntl(read_, F_SETFL, O_NONBLOCK);
            target = fds[1];
            dup2(target, STDERR_FILENO);
            close(target);
        } else {
            dup2(target, STDERR_FILENO);
        }
    }
    ~StderrCapture() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        if (read_ >= 0) close(read_);
    }
    // Drains what was written since the last call, so each check sees only new text.
    std::string Take() {
        std::string got;
        char buf[512];
        ssize_t n;
        while (read_ >= 0 && (n = read(read_, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
        return got;
    }

  private:
    int saved_ = -1;
    int read_ = -1;
};

class HeadlessMirrorTest : public test::DoorTest {};

TEST_F(HeadlessMirrorTest, LocalOnlyTextReachesStandardErrorAsUtf8Lines) {
    StderrCapture capture;
    ConSetLocalOnly(true);
    ConWrite("\xFE NO BBS SYSTEM DETECTED. Halting!\r\n");
    // Byte 0xFE is the code page 437 square, U+25A0 in Unicode, and CR LF comes out as a single
    // newline.
    EXPECT_EQ(capture.Take(), "\u25A0 NO BBS SYSTEM DETECTED. Halting!\n");
    ConWrite("Error while opening: ");  // a line is held until it ends
    EXPECT_EQ(capture.Take(), "");
    ConWriteLine("C:\\RA\\ExitInfo.BBS (Write)");
    ConWrite("\a\a\a");  // bells print nothing
    EXPECT_EQ(capture.Take(), "Error while opening: C:\\RA\\ExitInfo.BBS (Write)\n");
    EXPECT_EQ(ScreenRow(1).substr(0, 6), "\xFE NO B");  // the screen memory has it too
}

TEST_F(HeadlessMirrorTest, OtherTextIsNotCopiedAndAPartialLineEndsWithLocalOnly) {
    StderrCapture capture;
    ConWriteLine("for the caller too");
    EXPECT_EQ(capture.Take(), "");
    ConSetLocalOnly(true);
    ConWrite("Unable to initialize fossil driver!!");
    // Leaving local-only mode ends the held line with a newline, so the text written next cannot
    // join it.
    ConSetLocalOnly(false);
    ConWriteLine(" not this");
    EXPECT_EQ(capture.Take(), "Unable to initialize fossil driver!!\n");
}

TEST_F(HeadlessMirrorTest, BackspaceEditsTheLineAndLongLinesAreSplit) {
    StderrCapture capture;
    ConSetLocalOnly(true);
    // The backspace takes back the d before c is added, giving abc.
    ConWrite("abd\bc\r\n");
    EXPECT_EQ(capture.Take(), "abc\n");
    ConWrite(std::string(300, 'x') + "\n");
    // 300 characters without a break come out as 256 and then the remaining 44, each piece with
    // its own newline.
    EXPECT_EQ(capture.Take(), std::string(256, 'x') + "\n" + std::string(44, 'x') + "\n");
}

TEST_F(HeadlessMirrorTest, NothingWhenStandardErrorIsTheCallersLine) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    {
        // Standard error and fds[0] are now different descriptor numbers for one socket, so
        // comparing the numbers alone would not show that they are the same line.
        StderrCapture capture(fds[0]);
        setenv("KivaLine", ("telnet:fd:" + std::to_string(fds[0])).c_str(), 1);
        ConSetLocalOnly(true);
        ConWriteLine("Runtime error 2 at 0000:1234.");
        unsetenv("KivaLine");
    }
    char buf[64];
    // fds[0] is still open here, so an empty socket gives -1; had it been closed first, read would
    // return 0 for end of file.
    EXPECT_EQ(read(fds[1], buf, sizeof buf), -1);  // the caller got nothing
    close(fds[0]);
    close(fds[1]);
}

TEST_F(HeadlessMirrorTest, StandardErrorOnTheStdioLineIsLeftAlone) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    int savedOut = dup(STDOUT_FILENO);
    // Test output still buffered would otherwise be flushed into the caller's socket after the
    // swap below.
    fflush(stdout);
    {
        StderrCapture capture(fds[0]);
        dup2(fds[0], STDOUT_FILENO);  // the BBS hands the caller over on the standard streams
        setenv("KivaLine", "stdio", 1);
        ConSetLocalOnly(true);
        ConWriteLine("private");
        unsetenv("KivaLine");
        // Standard output has to be back before the check below, or a failure message would go to
        // the socket.
        dup2(savedOut, STDOUT_FILENO);
    }
    close(savedOut);
    char buf[64];
    EXPECT_EQ(read(fds[1], buf, sizeof buf), -1);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace door
