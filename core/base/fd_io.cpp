/*
 * Loops around read and write that repeat a call interrupted by a signal.
 */
#include "base/fd_io.h"

#include <unistd.h>

#include <cerrno>

ssize_t readRetrying(int fd, void* dst, size_t n) {
  ssize_t got;
  do {
    got = ::read(fd, dst, n);
  } while (got < 0 && errno == EINTR);
  return got;
}

int writeFully(int fd, const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // After 3 of 10 bytes, the next call offers the other 7.
    done += static_cast<size_t>(w);
  }
  return 0;
}
