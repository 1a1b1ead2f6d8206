// Reads and writes on a file descriptor that go on where a signal cut them
// short, and the buffer fill of the buffered writers.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

// read(2), retried while a signal interrupts it: the bytes read (0 at the
// end of the file), or -1 with errno set.
ssize_t readRetrying(int fd, void* dst, size_t n);

// Hands all n bytes to fd, through short writes and interrupted ones: 0, or
// the errno of the write that failed.
int writeFully(int fd, const void* data, size_t n);

// Copies n bytes into buffer behind its first `used`, calling flush() each
// time the buffer is full; flush() hands the bytes on and sets used to 0.
template <class Flush>
void appendBuffered(std::vector<unsigned char>& buffer, size_t& used, const void* data, size_t n,
                    Flush&& flush) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    if (used == buffer.size()) flush();
    const size_t take = std::min(n, buffer.size() - used);
    std::memcpy(buffer.data() + used, p, take);
    used += take;
    p += take;
    n -= take;
  }
}
