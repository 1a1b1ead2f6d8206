// Signals that cut a thread's blocking reads and writes short, again and
// again, for tests of the code that must go on through them.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace testing_support {

// Sends SIGUSR1 to the thread that made it, every 100 microseconds, until
// destroyed. The handler is installed without SA_RESTART, so each signal
// that meets that thread in a blocking read or write makes the call return
// early (EINTR, or a short count). The handler stays installed: a signal
// still on its way must not end the test.
class Interrupter {
 public:
  Interrupter() {
    struct sigaction sa = {};
    sa.sa_handler = [](int) { count().fetch_add(1); };
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGUSR1, &sa, nullptr);
    const pthread_t target = pthread_self();
    thread_ = std::thread([this, target] {
      while (!stop_) {
        pthread_kill(target, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    });
  }
  ~Interrupter() {
    stop_ = true;
    thread_.join();
  }
  Interrupter(const Interrupter&) = delete;
  Interrupter& operator=(const Interrupter&) = delete;

  // The signals handled so far in this process.
  static int handled() { return count().load(); }

 private:
  static std::atomic<int>& count() {
    static std::atomic<int> n{0};
    return n;
  }
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testing_support
