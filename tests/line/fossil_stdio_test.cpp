// The port on standard input and output (KivaLine=stdio), as most Linux
// BBSs hand a caller to a native door: run in a child process whose
// standard input and output are pipes, so the test's own output is safe.
#include <signal.h>
#include <sys/wait.h>

#include <functional>

#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "line/fossil_test_util.h"
#include "support/door_test.h"

namespace door::test {
namespace {

class FossilStdio : public DoorTest {
  protected:
    // Starts body in a child with the pipes as its standard input and
    // output; body's result is the child's exit code.
    void Start(const std::function<int()>& body) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        fflush(nullptr);
        Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            alarm(10);
            dup2(in[0], 0);
            dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            setenv("KivaLine", "stdio", 1);
            FossilSetPort(0);
            FossilOpen();
            _exit(FossilLineFd() == 0 ? body() : 100);
        }
        close(in[0]);
        close(out[1]);
        ToDoor = in[1];
        FromDoor = out[0];
    }
    // The child's exit code, or -1 when it had to be stopped.
    int Finish() {
        if (ToDoor >= 0) close(ToDoor);
        ToDoor = -1;
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            if (waitpid(Child, &status, WNOHANG) == Child)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            usleep(10000);
        }
        kill(Child, SIGKILL);
        waitpid(Child, &status, 0);
        return -1;
    }
    void TearDown() override {
        if (FromDoor >= 0) close(FromDoor);
        if (ToDoor >= 0) close(ToDoor);
        DoorTest::TearDown();
    }
    pid_t Child = -1;
    int ToDoor = -1;
    int FromDoor = -1;
};

TEST_F(FossilStdio, BytesBothWaysAndCarrierUntilInputEnds) {
    Start([] {
        if (!FossilCarrier()) return 1;
        if (FossilReceiveByte() != 'p') return 2;
        FossilSendText("pong");
        FossilWaitDrained();
        // The BBS closing the door's input is the hang-up.
        while (FossilCarrier()) ReleaseTimeSlice();
        return 0;
    });
    ASSERT_EQ(write(ToDoor, "p", 1), 1);
    EXPECT_EQ(ReadFor(FromDoor, 2000), "pong");
    EXPECT_EQ(Finish(), 0);
}

TEST_F(FossilStdio, LoweringDtrEndsTheConnection) {
    Start([] {
        FossilSendText("bye");
        FossilSetDtr(false);
        if (FossilCarrier()) return 1;
        // Standard input and output stay valid descriptors, on nothing.
        if (fcntl(0, F_GETFD) == -1 || fcntl(1, F_GETFD) == -1) return 2;
        usleep(200000);  // still running while the far end looks
        return 0;
    });
    // The far end sees the bytes, then the end, while the door still runs.
    EXPECT_EQ(ReadFor(FromDoor, 2000), "bye");
    pollfd p{FromDoor, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 300), 1);
    char b;
    EXPECT_EQ(read(FromDoor, &b, 1), 0);
    EXPECT_EQ(waitpid(Child, nullptr, WNOHANG), 0);
    EXPECT_EQ(Finish(), 0);
}

}  // namespace
}  // namespace door::test
