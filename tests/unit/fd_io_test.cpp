// fd_io: reads and writes that go on where a signal or a short write cut
// them off, their failures, and the buffer fill of the buffered writers.
#include "base/fd_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "interrupter.h"

namespace {

using testing_support::Interrupter;

// A pipe whose ends still open are closed with it.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    for (const int end : fd)
      if (end >= 0) ::close(end);
  }
  void closeWriteEnd() {
    ::close(fd[1]);
    fd[1] = -1;
  }
  int fd[2] = {-1, -1};
};

TEST(FdIo, ReadGoesOnThroughSignalsUntilBytesCome) {
  Pipe p;
  const int before = Interrupter::handled();
  ssize_t got;
  char buf[16];
  {
    Interrupter signals;
    // The bytes come only after the reading thread was interrupted many
    // times, most of them while it waited in read().
    std::thread writer([&] {
      while (Interrupter::handled() < before + 50) std::this_thread::yield();
      EXPECT_EQ(::write(p.fd[1], "abc", 3), 3);
    });
    got = readRetrying(p.fd[0], buf, sizeof buf);
    writer.join();
  }
  ASSERT_EQ(got, 3) << std::strerror(errno);
  EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST(FdIo, WriteHandsOnEveryByteInOrderThroughSignalsAndShortWrites) {
  Pipe p;
  std::string sent(8 << 20, '\0');
  unsigned seed = 7;
  for (char& c : sent) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  std::string received;
  // A slow reader: the pipe is full most of the time, so a signal meets the
  // write halfway (a short write) or before it moved anything (EINTR).
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(p.fd[0], buf, sizeof buf)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      received.append(buf, static_cast<size_t>(n));
      std::this_thread::yield();
    }
  });
  const int before = Interrupter::handled();
  int err;
  {
    Interrupter signals;
    err = writeFully(p.fd[1], sent.data(), sent.size());
  }
  p.closeWriteEnd();
  reader.join();
  EXPECT_EQ(err, 0) << std::strerror(err);
  EXPECT_GT(Interrupter::handled(), before);
  ASSERT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent);
}

TEST(FdIo, FailuresComeBackWithTheirErrno) {
  Pipe p;
  char buf[4];
  // The wrong end of the pipe each way.
  EXPECT_EQ(writeFully(p.fd[0], "x", 1), EBADF);
  errno = 0;
  EXPECT_EQ(readRetrying(p.fd[1], buf, sizeof buf), -1);
  EXPECT_EQ(errno, EBADF);
  // Nothing to write is no write at all, even on a closed descriptor.
  EXPECT_EQ(writeFully(-1, "", 0), 0);
  // The end of the data reads as 0.
  p.closeWriteEnd();
  EXPECT_EQ(readRetrying(p.fd[0], buf, sizeof buf), 0);
}

TEST(FdIo, AppendBufferedFlushesOnlyAFullBuffer) {
  struct Case {
    std::string held;      // in the buffer of four bytes before the append
    std::string appended;
    std::vector<std::string> flushed;  // the buffer's bytes at each flush
    std::string left;                  // in the buffer afterwards
  };
  const Case cases[] = {
      {"", "", {}, ""},
      {"ab", "", {}, "ab"},
      {"ab", "c", {}, "abc"},
      {"ab", "cd", {}, "abcd"},  // full, but nothing waits for the room
      {"abcd", "e", {"abcd"}, "e"},
      {"ab", "cdefghij", {"abcd", "efgh"}, "ij"},
      {"", "abcdefgh", {"abcd"}, "efgh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("held \"" + c.held + "\", appended \"" + c.appended + "\"");
    std::vector<unsigned char> buffer(c.held.begin(), c.held.end());
    size_t used = buffer.size();
    buffer.resize(4);
    std::vector<std::string> flushed;
    appendBuffered(buffer, used, c.appended.data(), c.appended.size(), [&] {
      flushed.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
      used = 0;
    });
    EXPECT_EQ(flushed, c.flushed);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(used)), c.left);
  }
}

}  // namespace
