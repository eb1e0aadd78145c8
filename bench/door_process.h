// The benchmarks' way of starting the built bulletin as a BBS would for a
// remote caller: in the sample BBS directory, with the caller's line on a
// socket pair whose far end the benchmark holds, headless or with a
// terminal of the benchmark's as the sysop's screen.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Starts the door; callerFd is the caller's end of the line. local is the
// terminal the sysop watches (KivaLocal), none by default. -1 on failure.
inline pid_t StartDoorProcess(const std::string& program, const std::string& dir, int& callerFd,
                              const std::string& local = "none") {
    // The door starts in the BBS directory: a relative program path would
    // no longer name it there.
    char* absolute = realpath(program.c_str(), nullptr);
    if (!absolute) return -1;
    std::string path = absolute;
    std::free(absolute);
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(fds[1], 3);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("RA", dir.c_str(), 1);
        setenv("KivaLine", "fd:3", 1);
        setenv("KivaLocal", local.c_str(), 1);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    callerFd = fds[0];
    return pid;
}
