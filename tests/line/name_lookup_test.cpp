// The name of a tcp: line looked up from a name server that never answers:
// the lookup ends with the line's connect time, and SIGTERM or SIGHUP ends it
// at once. Each case runs in a child process with namespaces of its own, in
// which /etc/resolv.conf names a server on the loopback that takes the
// questions and answers none (as a dead or firewalled server does); a
// lookup the door does not bound outlives the test's wait and is killed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "door/line/line_signals.h"
#include "door/line/line_transport.h"
#include "support/door_test.h"

namespace door::test {
namespace {

// Far longer than any case's limit: a lookup left to the resolver takes it.
constexpr const char* SilentResolvConf = "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n";
constexpr int ChildWaitMilliseconds = 15000;

bool WriteText(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool whole = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return whole;
}

// In the child: namespaces in which the name servers are silent. "" when
// they are in place, else why not.
std::string MakeResolverSilent(const std::string& dir) {
    uid_t uid = geteuid();
    gid_t gid = getegid();
    int spaces = CLONE_NEWNS | CLONE_NEWNET | (uid != 0 ? CLONE_NEWUSER : 0);
    if (unshare(spaces) != 0) return std::string("no namespaces: ") + std::strerror(errno);
    if (uid != 0 && !(WriteText("/proc/self/setgroups", "deny") &&
                      WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                      WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")))
        return "no user namespace map";
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("no private mounts: ") + std::strerror(errno);
    // The loopback of a new network namespace starts down.
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    if (s < 0 || ioctl(s, SIOCGIFFLAGS, &lo) != 0) return "no loopback";
    lo.ifr_flags = short(lo.ifr_flags | IFF_UP);
    if (ioctl(s, SIOCSIFFLAGS, &lo) != 0) return "the loopback cannot be brought up";
    close(s);
    // The silent server: its socket takes every question and is never read.
    int server = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
        return std::string("no server on port 53: ") + std::strerror(errno);
    // Names come from the hosts file and that server alone.
    const std::pair<const char*, std::string> files[] = {
        {"/etc/resolv.conf", SilentResolvConf},
        {"/etc/nsswitch.conf", "hosts: files dns\n"},
        {"/etc/hosts", "127.0.0.1 localhost\n"},
    };
    for (const auto& [target, text] : files) {
        std::string mine = dir + std::strrchr(target, '/');
        if (!WriteText(mine, text) || mount(mine.c_str(), target, nullptr, MS_BIND, nullptr) != 0)
            return std::string("cannot put ") + target + " in place: " + std::strerror(errno);
    }
    return {};
}

struct LookupCase {
    const char* Name;
    int Signal;  // sent 100 ms into the lookup; 0 for none
    int ConnectMilliseconds;
    const char* Problem;  // what the door says after "Cannot connect to NAME port 2323: "
};

void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << c.Name;
}

class SilentNameServer : public DoorTest, public ::testing::WithParamInterface<LookupCase> {
  protected:
    // Runs the case in a child: what the door said, or "SKIP: why".
    std::string RunChild(const LookupCase& c) {
        int report[2];
        EXPECT_EQ(pipe(report), 0);
        pid_t child = fork();
        if (child == 0) {
            close(report[0]);
            std::string said = MakeResolverSilent(Dir.Path());
            if (!said.empty()) {
                said = "SKIP: " + said;
            } else {
                InstallLineSignals();
                pthread_t door = pthread_self();
                std::thread signaller([&] {
                    if (c.Signal == 0) return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    pthread_kill(door, c.Signal);
                });
                LineChoice choice = ChooseLine("tcp:kiva-silent.example:2323", 0);
                choice.ConnectMilliseconds = c.ConnectMilliseconds;
                if (TransportOpen(choice, &said)) said = "connected";
                signaller.join();
            }
            (void)!write(report[1], said.data(), said.size());
            _exit(0);
        }
        close(report[1]);
        std::string said;
        auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(ChildWaitMilliseconds);
        for (;;) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               until - std::chrono::steady_clock::now())
                               .count());
            pollfd p{report[0], POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) {
                said = "still looking the name up after " + std::to_string(ChildWaitMilliseconds) +
                       " ms";
                break;
            }
            char buffer[512];
            ssize_t n = read(report[0], buffer, sizeof buffer);
            if (n <= 0) break;
            said.append(buffer, size_t(n));
        }
        close(report[0]);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return said;
    }
};

TEST_P(SilentNameServer, TheLookupEndsInTime) {
    const LookupCase& c = GetParam();
    std::string said = RunChild(c);
    if (said.starts_with("SKIP: ")) GTEST_SKIP() << said.substr(6);
    EXPECT_EQ(said, std::string("Cannot connect to kiva-silent.example port 2323: ") + c.Problem);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentNameServer,
    ::testing::Values(LookupCase{"NoAnswer", 0, 300, "no name server answered within 300 ms"},
                      LookupCase{"Sigterm", SIGTERM, 60000, "asked to end while connecting"},
                      LookupCase{"Sighup", SIGHUP, 60000, "asked to end while connecting"}),
    [](const ::testing::TestParamInfo<LookupCase>& each) { return std::string(each.param.Name); });

}  // namespace
}  // namespace door::test
