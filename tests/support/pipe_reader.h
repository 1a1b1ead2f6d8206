// A named pipe read to its end on a thread of its own, while a program (or
// an object under test) writes into it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testing_support {

class PipeReader {
 public:
  // Makes the named pipe at fifo (unless one is there) and starts reading.
  explicit PipeReader(std::string fifo) : fifo_(std::move(fifo)) {
    ::mkfifo(fifo_.c_str(), 0644);
    thread_ = std::thread([this] {
      const int fd = ::open(fifo_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        char buf[1 << 16];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
          if (n < 0) break;
          got_.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
      }
      done_ = true;
    });
  }
  ~PipeReader() { take(); }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  // Once the writer is done: what came through. A reader still waiting for
  // a writer that never came (it failed first) is let go with nothing.
  std::string take() {
    while (!done_) {
      // Opens only while the reader holds the pipe open; closing again ends
      // its wait, or its read, with end of file.
      const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (thread_.joinable()) thread_.join();
    return got_;
  }

 private:
  std::string fifo_;
  std::string got_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace testing_support
