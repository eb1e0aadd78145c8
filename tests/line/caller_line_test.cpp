// Which descriptor is the caller's line: KivaLine naming /dev/tty, which
// stands for the controlling terminal, is asked which terminal it is.
#include "door/line/caller_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace door {
namespace {

size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// In a child of its own session with a pseudo-terminal as its controlling
// terminal: /dev/tty is that terminal, and each question opens /dev/tty and
// closes it again, so the console asking on every line of text leaks nothing.
TEST(CallerLine, DevTtyIsTheControllingTerminalAndLeavesNoDescriptorOpen) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid();
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(10);
        int terminal = open(ptsname(master), O_RDWR);
        if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(11);
        int other = posix_openpt(O_RDWR | O_NOCTTY);
        if (other < 0) _exit(12);
        setenv("KivaLine", "/dev/tty", 1);
        size_t before = OpenDescriptors();
        bool terminalIsLine = true, otherIsLine = false;
        for (int i = 0; i < 50; ++i) {
            terminalIsLine = terminalIsLine && IsCallerLine(terminal);
            otherIsLine = otherIsLine || IsCallerLine(other);
        }
        size_t after = OpenDescriptors();
        _exit(!terminalIsLine ? 1 : otherIsLine ? 2 : after != before ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 1: the terminal was not the line; 2: another was; 3: descriptors leaked.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace door
