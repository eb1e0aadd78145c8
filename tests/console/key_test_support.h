// Fixtures for the key-input tests: a started door in a local session, or
// with a caller on a socket pair, and a watchdog that turns a wait that never
// ends into a loud failure instead of a hung test run.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "door/core/session_record.h"
#include "door/line/local_console.h"
#include "support/door_test.h"

namespace door::test {

// Aborts the test program if it is still alive after a few seconds. Named
// apart from the line tests' alarm watchdog: two classes of one name in one
// program would share one set of member functions.
class HangWatchdog {
  public:
    HangWatchdog()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; })) {
                  std::fprintf(stderr, "key input test hung in a wait\n");
                  std::abort();
              }
          }) {}
    ~HangWatchdog() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

inline std::string Text(const ShortText<255>& t) {
    return t.Str();
}

// A started door with no caller: the sysop's keys only.
class LocalKeysTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        Session.KitStarted = true;
        Session.LocalMode = true;
        Session.ExitInfo.TimeLimit = 60;
        Session.ExitInfo.StatusLine = 1;
        Clock.SetTicks(1000);
        while (ConKeyPressed()) ConReadKey();  // nothing left from an earlier test
    }
    HangWatchdog Guard;
};

// A started door with a caller on the line.
class CallerKeysTest : public LocalKeysTest {
  protected:
    void SetUp() override {
        LocalKeysTest::SetUp();
        Session.LocalMode = false;
        ConnectCaller();
    }
};

}  // namespace door::test
