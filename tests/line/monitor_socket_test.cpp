// The monitor socket in process: the socket's place, mode and removal,
// attach, keys, detach and re-attach while output runs, a second monitor
// refused, a monitor that stops reading, and what a monitor or KivaMonitor
// may get wrong. The test speaks the socket's bytes itself: a message is a
// type byte, a 16-bit little-endian length and the payload.
#include "door/line/monitor_socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/line_signals.h"
#include "door/line/line_state.h"
#include "door/line/local_console.h"
#include "door/line/terminal_view.h"
#include "door/platform/ticks.h"
#include "support/door_test.h"

namespace door {
namespace {

constexpr int FrameBytes = 3 + 2 + 80 * 25 * 2;

std::string Msg(char type, const std::string& payload) {
    std::string out(1, type);
    out += char(payload.size() & 0xFF);
    out += char(payload.size() >> 8);
    return out + payload;
}

std::string Hello(const std::string& who = "/dev/pts/9") {
    return Msg('H', std::string("KivaMonitor 1") + '\0' + who);
}

struct Message {
    char Type;
    std::string Payload;
};

// A monitor program's end of the socket, speaking its bytes by hand.
class Client {
  public:
    explicit Client(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { Close(); }
    bool Connected() const { return connected_; }
    void Send(const std::string& bytes) {
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Sends what the socket takes; false once the door has closed its end.
    bool TrySend(const std::string& bytes) {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    void ShutdownWrite() { shutdown(fd_, SHUT_WR); }
    // Reads everything there is now; true once the door has closed its end.
    bool Read() {
        char buffer[65536];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) return false;
            ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) return closed_ = true;
            if (n < 0) return false;
            bytes_.append(buffer, size_t(n));
        }
    }
    // The whole messages received so far, taken out of the stream.
    std::vector<Message> Take() {
        Read();
        std::vector<Message> out;
        while (bytes_.size() >= 3) {
            size_t length = uint8_t(bytes_[1]) | (uint8_t(bytes_[2]) << 8);
            if (bytes_.size() < 3 + length) break;
            out.push_back({bytes_[0], bytes_.substr(3, length)});
            bytes_.erase(0, 3 + length);
        }
        return out;
    }
    bool Closed() {
        Read();
        return closed_;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string bytes_;
};

// The last screen frame among messages: its cursor and its row r as text.
const Message* LastFrame(const std::vector<Message>& messages) {
    const Message* frame = nullptr;
    for (const Message& m : messages)
        if (m.Type == 'S') frame = &m;
    return frame;
}
std::string FrameRow(const Message& frame, int row) {
    std::string text;
    for (int col = 0; col < 80; ++col) text += frame.Payload[2 + ((row - 1) * 80 + col) * 2];
    return text;
}

class MonitorSocketTest : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        Session.Node = 3;
        Session.ConfigRa.LogFileName = Dir.Path() + "/KIVA.LOG";
        std::filesystem::create_directory(Dir.Path() + "/mon");
        setenv("KivaMonitor", (Dir.Path() + "/mon").c_str(), 1);
        Path = Dir.Path() + "/mon/node3.sock";
        for (int i = 0; i < 80 * 25; ++i) {
            Session.Screen[i * 2] = ' ';
            Session.Screen[i * 2 + 1] = 7;
        }
    }
    void TearDown() override {
        MonitorClose();
        unsetenv("KivaMonitor");
        DoorTest::TearDown();
    }

    // One turn of the door's wait: the socket serviced, the screen sent.
    void Pump() {
        ConTakeTypedKeys();
        ConRefresh();
    }

    std::unique_ptr<Client> Attach(const std::string& who = "/dev/pts/9") {
        auto client = std::make_unique<Client>(Path);
        EXPECT_TRUE(client->Connected());
        client->Send(Hello(who));
        Pump();
        return client;
    }

    std::string LogText() const { return Dir.Read("KIVA.LOG"); }
    int LogLines() const {
        std::string log = LogText();
        return int(std::count(log.begin(), log.end(), '\n'));
    }

    std::string Path;
};

TEST_F(MonitorSocketTest, SocketIsTheLinesOwnWithMode0600AndGoesAtClose) {
    MonitorOpen();
    ASSERT_TRUE(MonitorListening());
    struct stat st {};
    ASSERT_EQ(lstat(Path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    MonitorClose();
    EXPECT_FALSE(std::filesystem::exists(Path));
    EXPECT_FALSE(MonitorListening());
    EXPECT_EQ(LogText(), "");
}

TEST_F(MonitorSocketTest, ModeIs0600WhateverTheUmask) {
    mode_t previous = umask(0);
    MonitorOpen();
    umask(previous);
    struct stat st {};
    ASSERT_EQ(lstat(Path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Another user cannot even connect (the test must be root to be another
// user for a moment; for root itself the mode does not apply).
TEST_F(MonitorSocketTest, AnotherUserCannotConnect) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to connect as another user";
    namespace fs = std::filesystem;
    fs::permissions(Dir.Path(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(Dir.Path() + "/mon", fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
    MonitorOpen();
    ASSERT_TRUE(MonitorListening());
    std::fflush(nullptr);
    pid_t other = fork();
    if (other == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        Client client(Path);
        _exit(client.Connected() ? 2 : errno == EACCES ? 0 : 3);
    }
    int status = 0;
    waitpid(other, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Pump();
    EXPECT_FALSE(MonitorAttached());
}

TEST_F(MonitorSocketTest, AttachGivesWelcomeAndTheWholeScreenThenKeysReachTheQueue) {
    MonitorOpen();
    ConGotoXY(5, 2);
    Session.LocalAttr = 0x1E;
    ConWrite("Hello");
    auto client = Attach();
    auto messages = client->Take();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0].Type, 'W');
    EXPECT_EQ(messages[0].Payload, "line 3");
    const Message* frame = LastFrame(messages);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->Payload.size(), size_t(FrameBytes - 3));
    EXPECT_EQ(uint8_t(frame->Payload[0]), 10);  // cursor column after "Hello"
    EXPECT_EQ(uint8_t(frame->Payload[1]), 2);
    EXPECT_EQ(FrameRow(*frame, 2).substr(4, 5), "Hello");
    EXPECT_EQ(uint8_t(frame->Payload[2 + (80 + 4) * 2 + 1]), 0x1E);  // its attribute
    EXPECT_TRUE(MonitorAttached());

    // A plain key with its shift flags, then an extended key (F1).
    client->Send(Msg('K', std::string("\x02") + "a") + Msg('K', std::string("\x00\x00\x3B", 3)));
    Pump();
    ASSERT_TRUE(ConKeyPressed());
    EXPECT_EQ(ConReadKey(), 'a');
    EXPECT_EQ(ConShiftFlags(), 0x02);
    EXPECT_EQ(ConReadKey(), 0);
    EXPECT_EQ(ConReadKey(), 0x3B);
    EXPECT_FALSE(ConKeyPressed());
}

TEST_F(MonitorSocketTest, UnchangedScreenIsNotSentAgainAndAChangeIs) {
    MonitorOpen();
    auto client = Attach();
    client->Take();
    Pump();
    EXPECT_EQ(LastFrame(client->Take()), nullptr);
    ConWrite("x");
    Pump();
    auto messages = client->Take();
    ASSERT_NE(LastFrame(messages), nullptr);
    EXPECT_EQ(FrameRow(*LastFrame(messages), 1)[0], 'x');
}

TEST_F(MonitorSocketTest, DetachAndReattachWhileOutputRuns) {
    MonitorOpen();
    auto first = Attach();
    for (int i = 0; i < 50; ++i) {
        ConWrite("first ");
        Pump();
    }
    first->Close();
    for (int i = 0; i < 50; ++i) {
        ConWrite("gap ");  // the door writes on while nobody watches
        Pump();
    }
    EXPECT_FALSE(MonitorAttached());
    ConClrScr();
    ConWrite("after");
    auto second = Attach();
    auto messages = second->Take();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].Type, 'W');
    const Message* frame = LastFrame(messages);
    ASSERT_NE(frame, nullptr);  // the re-attached monitor gets the whole screen at once
    EXPECT_EQ(FrameRow(*frame, 1).substr(0, 5), "after");
    EXPECT_TRUE(MonitorAttached());
}

TEST_F(MonitorSocketTest, SecondMonitorIsToldWhoHoldsTheLineAndRefused) {
    MonitorOpen();
    auto holder = Attach("/dev/pts/7");
    Client second(Path);
    ASSERT_TRUE(second.Connected());
    second.Send(Hello("/dev/pts/8"));
    Pump();
    auto messages = second.Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Type, 'R');
    std::string expected = "line 3 is already watched by process " + std::to_string(getpid());
    EXPECT_EQ(messages[0].Payload.rfind(expected, 0), 0u) << messages[0].Payload;
    EXPECT_NE(messages[0].Payload.find("on /dev/pts/7"), std::string::npos);
    EXPECT_TRUE(second.Closed());
    // The holder keeps the line.
    holder->Take();
    ConWrite("still");
    Pump();
    EXPECT_NE(LastFrame(holder->Take()), nullptr);
    EXPECT_TRUE(MonitorAttached());
}

TEST_F(MonitorSocketTest, MonitorThatStopsReadingNeverHoldsTheCallerAndIsDropped) {
    ConnectCaller();
    MonitorOpen();
    auto client = Attach();  // and never reads again
    std::string sent, received;
    for (int i = 0; i < 3000; ++i) {
        std::string text = "line " + std::to_string(i) + "\r\n";
        ConWrite(text);  // every frame differs from the one before
        ConRefresh();
        FossilSendText(text);
        sent += text;
        if (i % 50 == 0) received += ReadCaller();
    }
    received += ReadCaller();
    EXPECT_EQ(received, sent);  // the caller got every byte while the monitor read nothing
    EXPECT_TRUE(MonitorAttached());
    // Ten seconds without progress on a waiting frame: the monitor is let go.
    for (int i = 0; i < 400 && MonitorAttached(); ++i) {
        Clock.AdvanceTicks(1);
        ConWrite("+");
        Pump();
    }
    EXPECT_FALSE(MonitorAttached());
    EXPECT_TRUE(MonitorListening());
    auto again = Attach();  // the line is free for the next monitor
    EXPECT_TRUE(MonitorAttached());
}

// A read of the sysop's key waits for the monitor's, as for the terminal
// view's keyboard, but not for a monitor that has stopped reading.
TEST_F(MonitorSocketTest, ReadingASysopKeyWaitsForTheMonitorButNotForAStuckOne) {
    MonitorOpen();
    auto client = Attach();
    client->Send(Msg('K', std::string("\x00"
                                      "q",
                                      2)));
    EXPECT_EQ(ConReadKey(), 'q');  // not yet taken from the socket when the read began
    EXPECT_TRUE(MonitorAttached());

    for (int i = 0; i < 2000; ++i) {  // the monitor reads nothing: frames pile up
        ConWrite("stuck " + std::to_string(i) + "\r\n");
        ConRefresh();
    }
    uint32_t before = BiosTicks();
    EXPECT_EQ(ConReadKey(), 0);  // no key will come: the monitor is let go
    EXPECT_FALSE(MonitorAttached());
    EXPECT_GE(BiosTicks() - before, 182u);
}

TEST_F(MonitorSocketTest, WaitForTheMonitorsKeyEndsOnTermAndHup) {
    InstallLineSignals();
    MonitorOpen();
    auto client = Attach();
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        ResetLineSignals();
        raise(sig);
        uint32_t before = BiosTicks();
        EXPECT_EQ(ConReadKey(), 0);
        EXPECT_LT(BiosTicks() - before, 182u);  // not by the stall of a monitor
        EXPECT_TRUE(MonitorAttached());
    }
    ResetLineSignals();
}

TEST_F(MonitorSocketTest, SlowMonitorSeesTheLatestScreenOnceItReadsAgain) {
    MonitorOpen();
    auto client = Attach();
    for (int i = 0; i < 2000; ++i) {
        ConWrite("slow " + std::to_string(i) + "\r\n");
        ConRefresh();
    }
    ConClrScr();
    ConWrite("latest");
    // The monitor catches up: after the frames on their way comes the screen as it is now.
    std::vector<Message> messages;
    for (int i = 0; i < 200; ++i) {
        auto more = client->Take();
        messages.insert(messages.end(), more.begin(), more.end());
        Pump();
        const Message* frame = LastFrame(messages);
        if (frame && FrameRow(*frame, 1).rfind("latest", 0) == 0) break;
    }
    ASSERT_NE(LastFrame(messages), nullptr);
    EXPECT_EQ(FrameRow(*LastFrame(messages), 1).substr(0, 6), "latest");
    EXPECT_TRUE(MonitorAttached());
}

// What a peer may send that is not the protocol: each is dropped, and the
// next monitor can attach.
TEST_F(MonitorSocketTest, ConnectionsThatBreakTheProtocolAreDropped) {
    const std::string huge(1 << 20, 'Z');
    struct Case {
        const char* name;
        std::string bytes;
        bool afterHello;
    } cases[] = {
        {"garbage instead of hello", "GET / HTTP/1.0\r\n\r\n", false},
        {"wrong magic", Msg('H', std::string("KivaMonitor 9") + '\0'), false},
        {"a key before hello",
         Msg('K',
             "\x00"
             "a"),
         false},
        {"length over the limit", std::string("H\xFF\xFF") + "x", false},
        {"a megabyte of garbage", huge, false},
        {"unknown message", Msg('Q', "?"), true},
        {"key without a key", Msg('K', std::string(1, '\0')), true},
        {"key too long",
         Msg('K', std::string("\x00"
                              "abc",
                              4)),
         true},
        {"extended key without its code", Msg('K', std::string("\x00\x00", 2)), true},
        {"a megabyte after hello", huge, true},
    };
    MonitorOpen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(Path);
        ASSERT_TRUE(client.Connected());
        if (c.afterHello) client.Send(Hello());
        Pump();
        // A big write goes in pieces the socket takes; the door reads as it goes.
        size_t done = 0;
        while (done < c.bytes.size() && !client.Closed()) {
            size_t piece = std::min<size_t>(c.bytes.size() - done, 65536);
            if (!client.TrySend(c.bytes.substr(done, piece))) break;
            done += piece;
            for (int i = 0; i < 20; ++i) Pump();
        }
        for (int i = 0; i < 20 && MonitorAttached(); ++i) Pump();
        EXPECT_FALSE(MonitorAttached());
        EXPECT_TRUE(client.Closed());
        EXPECT_EQ(Line.ConKeyCount, 0);
    }
    auto good = Attach();
    EXPECT_TRUE(MonitorAttached());
}

TEST_F(MonitorSocketTest, HalfClosedAndSilentConnectionsAreDropped) {
    MonitorOpen();
    {
        Client silent(Path);  // never says hello
        Pump();
        Clock.AdvanceTicks(38);
        Pump();
        EXPECT_TRUE(silent.Closed());
    }
    {
        Client halfClosed(Path);
        halfClosed.Send(Hello());
        Pump();
        EXPECT_TRUE(MonitorAttached());
        halfClosed.ShutdownWrite();
        Pump();
        EXPECT_FALSE(MonitorAttached());
    }
    {
        Client halfBeforeHello(Path);
        halfBeforeHello.Send(Hello().substr(0, 5));
        halfBeforeHello.ShutdownWrite();
        Pump();
        Pump();
        EXPECT_TRUE(halfBeforeHello.Closed());
    }
    auto good = Attach();
    EXPECT_TRUE(MonitorAttached());
}

TEST_F(MonitorSocketTest, StaleSocketOfADeadDoorIsReplaced) {
    int old = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    Path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(old, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(old);  // the door died without removing it
    MonitorOpen();
    ASSERT_TRUE(MonitorListening());
    auto client = Attach();
    EXPECT_TRUE(MonitorAttached());
    EXPECT_EQ(LogText(), "");
}

TEST_F(MonitorSocketTest, LiveSocketOfAnotherDoorIsLeftAlone) {
    int other = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    Path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(other, 1), 0);
    MonitorOpen();
    EXPECT_FALSE(MonitorListening());
    EXPECT_EQ(LogLines(), 1);
    EXPECT_NE(LogText().find("still running"), std::string::npos);
    MonitorClose();
    EXPECT_TRUE(std::filesystem::exists(Path));  // never removed by this door
    close(other);
}

TEST_F(MonitorSocketTest, RemovesOnlyItsOwnSocket) {
    MonitorOpen();
    ASSERT_TRUE(MonitorListening());
    // Another door took the name over meanwhile (the sysop removed ours).
    ASSERT_EQ(unlink(Path.c_str()), 0);
    Dir.Write("mon/node3.sock", "someone else's");
    MonitorClose();
    EXPECT_EQ(Dir.Read("mon/node3.sock"), "someone else's");
}

// The door's ends that unwind (a stop it chooses, a run-time failure):
// the monitor gets the last screen, then the end of the connection, and the
// socket is gone.
TEST_F(MonitorSocketTest, EveryEndRemovesTheSocketAndClosesTheMonitor) {
    const std::function<void()> ends[] = {
        [] {},
        [] { Halt(0); },
        [] { RunTimeFailure(101); },
    };
    int expectedCodes[] = {0, 0, 101};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::unique_ptr<Client> client;
        int code = test::RunDoor(
            [&] {
                MonitorOpen();
                ASSERT_TRUE(std::filesystem::exists(Path));
                client = Attach();
                ConWrite("the end");
                ends[i]();
            },
            i == 0 ? test::BodyEnd::Reached : test::BodyEnd::Early);
        EXPECT_EQ(code, expectedCodes[i]);
        EXPECT_FALSE(std::filesystem::exists(Path));
        EXPECT_FALSE(MonitorListening());
        ASSERT_TRUE(client);
        auto messages = client->Take();
        ASSERT_NE(LastFrame(messages), nullptr);
        EXPECT_NE(FrameRow(*LastFrame(messages), 1).find("the end"), std::string::npos);
        EXPECT_TRUE(client->Closed());
    }
}

// A KivaMonitor that cannot hold the socket: one log line, no socket, and
// the door goes on.
TEST_F(MonitorSocketTest, UnusableDirectoryGivesOneLogLine) {
    Dir.Write("plain-file", "x");
    std::filesystem::create_symlink(Dir.Path() + "/plain-file", Dir.Path() + "/link-to-file");
    std::filesystem::create_symlink(Dir.Path() + "/missing", Dir.Path() + "/dangling");
    std::filesystem::create_directory(Dir.Path() + "/taken");
    Dir.Write("taken/node3.sock", "not a socket");
    std::filesystem::create_directory(Dir.Path() + "/linked");
    std::filesystem::create_symlink(Dir.Path() + "/plain-file", Dir.Path() + "/linked/node3.sock");
    std::filesystem::create_directory(Dir.Path() + "/readonly");
    std::filesystem::permissions(Dir.Path() + "/readonly", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_exec);
    std::string longDir = Dir.Path() + "/" + std::string(100, 'd');
    std::filesystem::create_directory(longDir);
    struct Case {
        std::string dir;
        const char* says;
    } cases[] = {
        {Dir.Path() + "/plain-file", "is not a directory"},
        {Dir.Path() + "/link-to-file", "is not a directory"},
        {Dir.Path() + "/dangling", "No such file"},
        {Dir.Path() + "/missing", "No such file"},
        {Dir.Path() + "/taken", "is not a socket"},
        {Dir.Path() + "/linked", "is not a socket"},
        {longDir, "too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        std::filesystem::remove(Dir.Path() + "/KIVA.LOG");
        setenv("KivaMonitor", c.dir.c_str(), 1);
        MonitorOpen();
        EXPECT_FALSE(MonitorListening());
        EXPECT_EQ(LogLines(), 1);
        EXPECT_NE(LogText().find(c.says), std::string::npos) << LogText();
        EXPECT_NE(LogText().find("running without it"), std::string::npos);
        // The door's own work goes on unchanged.
        ConWrite("on");
        ConRefresh();
        EXPECT_FALSE(ConKeyPressed());
        MonitorClose();
    }
    EXPECT_EQ(Dir.Read("taken/node3.sock"), "not a socket");
    EXPECT_TRUE(std::filesystem::is_symlink(Dir.Path() + "/linked/node3.sock"));
    EXPECT_EQ(Dir.Read("plain-file"), "x");
    if (geteuid() != 0) {  // root may write anywhere
        std::filesystem::remove(Dir.Path() + "/KIVA.LOG");
        setenv("KivaMonitor", (Dir.Path() + "/readonly").c_str(), 1);
        MonitorOpen();
        EXPECT_FALSE(MonitorListening());
        EXPECT_EQ(LogLines(), 1);
    }
}

// A directory that is not the door's user's own, or that anyone else may
// write to (where another user could plant a socket, or remove the door's),
// is refused with one log line that says why, and nothing is made in it.
TEST_F(MonitorSocketTest, DirectoryOthersMayChangeIsRefused) {
    namespace fs = std::filesystem;
    struct Case {
        const char* What;
        mode_t Mode;
        bool OtherOwner;
        std::string Says;
    } cases[] = {
        {"its group may write", 0770, false, "may be written by other users (mode 0770)"},
        {"others may write", 0703, false, "may be written by other users (mode 0703)"},
        {"anyone may write, sticky", 01777, false, "may be written by other users (mode 1777)"},
        {"another user's", 0700, true,
         "is owned by uid 65534, not by the door's user (uid " + std::to_string(geteuid()) + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.OtherOwner && geteuid() != 0) continue;  // only root can give a directory away
        std::string dir = Dir.Path() + "/case";
        fs::create_directory(dir);
        ASSERT_EQ(chmod(dir.c_str(), c.Mode), 0);
        if (c.OtherOwner) {
            ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        }
        fs::remove(Dir.Path() + "/KIVA.LOG");
        setenv("KivaMonitor", dir.c_str(), 1);
        MonitorOpen();
        EXPECT_FALSE(MonitorListening());
        EXPECT_EQ(LogLines(), 1);
        EXPECT_NE(LogText().find("Monitor socket: " + dir + " " + c.Says + "; running without it"),
                  std::string::npos)
            << LogText();
        EXPECT_TRUE(fs::is_empty(dir));
        fs::remove(dir);
    }
}

// A socket of another user where the door's would be, listened on or not,
// is named as another user's and left alone: it is no door of this line.
TEST_F(MonitorSocketTest, PlantedSocketOfAnotherUserIsNamedAndLeftAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a socket to another user";
    for (bool listening : {true, false}) {
        SCOPED_TRACE(listening ? "listened on" : "nobody listens");
        std::filesystem::remove(Dir.Path() + "/KIVA.LOG");
        int planted = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        Path.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(bind(planted, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            ASSERT_EQ(listen(planted, 1), 0);
        }
        ASSERT_EQ(chown(Path.c_str(), 65534, 65534), 0);
        if (!listening) close(planted);
        MonitorOpen();
        EXPECT_FALSE(MonitorListening());
        EXPECT_EQ(LogLines(), 1);
        EXPECT_NE(LogText().find(Path + " belongs to another user (uid 65534)"), std::string::npos)
            << LogText();
        EXPECT_EQ(LogText().find("still running"), std::string::npos);
        MonitorClose();
        struct stat st {};
        ASSERT_EQ(lstat(Path.c_str(), &st), 0);  // never removed by this door
        EXPECT_EQ(st.st_uid, 65534u);
        if (listening) close(planted);
        std::filesystem::remove(Path);
    }
}

// Every way listening can fail in a directory of the door's user's own is
// logged: one it may not search, a socket of a door that died which it may
// not remove, one it may not create the socket in. Root may do all of
// these, so as root the cases run as another user, in a child.
TEST_F(MonitorSocketTest, EveryFailureToListenIsLogged) {
    namespace fs = std::filesystem;
    bool asRoot = geteuid() == 0;
    uid_t user = asRoot ? 65534 : geteuid();
    fs::permissions(Dir.Path(), fs::perms::others_exec, fs::perm_options::add);
    std::string logs = Dir.Path() + "/logs";
    fs::create_directory(logs);
    ASSERT_EQ(chown(logs.c_str(), user, user), 0);
    struct Case {
        const char* Name;
        mode_t Mode;
        bool DeadSocket;
        const char* Says;
    } cases[] = {
        {"unsearchable", 0600, false, "/node3.sock: Permission denied"},
        {"dead-socket", 0500, true,
         "/node3.sock is left by a door that ended and cannot be removed"},
        {"read-only", 0500, false, "/node3.sock: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string dir = Dir.Path() + "/" + c.Name;
        fs::create_directory(dir);
        if (c.DeadSocket) {
            int dead = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            (dir + "/node3.sock").copy(address.sun_path, sizeof address.sun_path - 1);
            ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            close(dead);
            ASSERT_EQ(lchown((dir + "/node3.sock").c_str(), user, user), 0);
        }
        ASSERT_EQ(chown(dir.c_str(), user, user), 0);
        ASSERT_EQ(chmod(dir.c_str(), c.Mode), 0);
        std::string log = logs + "/" + c.Name + ".log";
        Session.ConfigRa.LogFileName = log;
        setenv("KivaMonitor", dir.c_str(), 1);
        std::fflush(nullptr);
        pid_t child = asRoot ? fork() : 0;
        if (child == 0) {
            if (asRoot && (setgid(user) != 0 || setuid(user) != 0)) _exit(3);
            MonitorOpen();
            bool listening = MonitorListening();
            MonitorClose();
            if (asRoot) _exit(listening ? 1 : 0);
            EXPECT_FALSE(listening);
        } else {
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE(text.find("Monitor socket: " + dir + c.Says), std::string::npos) << text;
        chmod(dir.c_str(), 0700);
    }
}

TEST_F(MonitorSocketTest, SymlinkToADirectoryIsUsed) {
    std::filesystem::create_directory_symlink(Dir.Path() + "/mon", Dir.Path() + "/run-link");
    setenv("KivaMonitor", (Dir.Path() + "/run-link/").c_str(), 1);
    MonitorOpen();
    ASSERT_TRUE(MonitorListening());
    EXPECT_TRUE(std::filesystem::exists(Path));
    MonitorClose();
    EXPECT_FALSE(std::filesystem::exists(Path));
}

TEST_F(MonitorSocketTest, WithoutKivaMonitorNothingListens) {
    unsetenv("KivaMonitor");
    MonitorOpen();
    EXPECT_FALSE(MonitorListening());
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path() + "/mon"));
    EXPECT_FALSE(Dir.Exists("KIVA.LOG"));
}

// With a terminal view as well (ncurses is process-wide: in a child on a
// pseudo-terminal), both views show the screen and both keyboards type.
TEST(MonitorBesideTerminalView, BothViewsShowTheScreenAndBothKeyboardsType) {
    struct stat st {};
    if (stat("/usr/share/terminfo/x/xterm-256color", &st) != 0 &&
        stat("/lib/terminfo/x/xterm-256color", &st) != 0)
        GTEST_SKIP() << "xterm-256color terminfo is needed";
    test::TempDir dir;
    int master = -1, slave = -1;
    char name[128];
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, &ws), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        close(master);
        setenv("TERM", "xterm-256color", 1);
        setenv("KivaLocal", name, 1);
        setenv("KivaMonitor", dir.Path().c_str(), 1);
        unsetenv("KivaLine");
        ConEndView();
        ResetSession();
        Session.Node = 1;
        ConStartView();
        if (!TermViewActive()) _exit(2);
        MonitorOpen();
        Client client(dir.Path() + "/node1.sock");
        client.Send(Hello());
        ConTakeTypedKeys();
        ConWrite("both views");
        ConRefresh();
        const Message* frame = nullptr;
        auto messages = client.Take();
        frame = LastFrame(messages);
        if (frame == nullptr || FrameRow(*frame, 1).rfind("both views", 0) != 0) _exit(3);
        client.Send(Msg('K', std::string("\x00"
                                         "m",
                                         2)));
        std::string keys;
        for (int i = 0; i < 5000 && keys.size() < 2; ++i) {
            if (ConKeyPressed()) {
                keys += char(ConReadKey());
            } else {
                usleep(1000);
            }
        }
        ConEndView();
        std::sort(keys.begin(), keys.end());
        _exit(keys == "mt" ? 0 : 4);
    }
    close(slave);
    // The terminal shows the text; then the sysop types on it.
    std::string shown;
    char buffer[4096];
    for (int i = 0; i < 250 && shown.find("both views") == std::string::npos; ++i) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) == 1) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) shown.append(buffer, size_t(n));
        }
    }
    EXPECT_NE(shown.find("both views"), std::string::npos);
    ASSERT_EQ(write(master, "t", 1), 1);
    int status = 0;
    for (int i = 0; i < 1000; ++i) {  // drain the terminal so the child never blocks
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10) == 1 && read(master, buffer, sizeof buffer) <= 0) break;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace door
