// The benchmarks' caller line for an in-process door: a socket pair whose
// door end is handed over with KivaLine (fd:N) and whose far end a thread
// drains, counting the bytes, so that the door never waits for the caller.
#pragma once

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

class DrainedLine {
  public:
    DrainedLine() {
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        far_ = fds[1];
        setenv("KivaLine", ("fd:" + std::to_string(fds[0])).c_str(), 1);
        drain_ = std::thread([this] {
            char buf[1 << 16];
            while (!stop_) {
                pollfd p{far_, POLLIN, 0};
                if (poll(&p, 1, 10) <= 0) continue;
                ssize_t n = read(far_, buf, sizeof buf);
                if (n <= 0) break;
                received_ += size_t(n);
            }
        });
    }
    ~DrainedLine() {
        stop_ = true;
        drain_.join();
        close(far_);
    }
    size_t Received() const { return received_; }

  private:
    int far_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> received_{0};
    std::thread drain_;
};
