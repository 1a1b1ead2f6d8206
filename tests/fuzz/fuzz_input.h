// Helpers shared by the fuzz harnesses: the fuzz input as a file (the
// readers under test take paths or descriptors), and quiet streams.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

namespace fuzzing {

// A file in memory that each input overwrites; its path opens it anew, as a
// program opens an input.
class MemFile {
 public:
  explicit MemFile(const char* name) : fd_(::memfd_create(name, 0)) {
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  const std::string& write(const void* data, size_t n) {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(done));
      if (w <= 0) std::abort();
      done += static_cast<size_t>(w);
    }
    ::lseek(fd_, 0, SEEK_SET);
    return path_;
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

// The readers report problems on std::cout and std::cerr before they throw;
// at the fuzzer's pace that is noise. Sanitizer reports and the fuzzer's own
// output go to the descriptors directly and are not affected.
inline void quietStreams() {
  std::cout.rdbuf(nullptr);
  std::cerr.rdbuf(nullptr);
}

// Touches every byte, so that the sanitizer sees a read outside a mapping.
inline unsigned touch(const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i) sum += b[i];
  return sum;
}

}  // namespace fuzzing
