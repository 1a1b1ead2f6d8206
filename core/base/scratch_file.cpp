/*
 * Gathers appended bytes in a buffer, writes them to a nameless file through flush(), and maps
 * that file to read them back. written_ counts the bytes in the file and used_ those still in the
 * buffer, so their sum is the size at any time.
 */
#include "base/scratch_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/fd_io.h"

namespace {
constexpr size_t kBufferSize = 1 << 20;
std::atomic<unsigned> scratchCounter{0};
}  // namespace

ScratchFile::ScratchFile(const std::string& dir) : dir_(dir.empty() ? "." : dir), buffer_(kBufferSize) {
  fd_ = ::open(dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These three errors concern the folder itself, and a named file would meet them too.
  if (fd_ < 0 && errno != EACCES && errno != ENOENT && errno != ENOTDIR) {
    // Not every file system has unnamed files: make one and unlink it.
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
      std::string path = dir_ + "/.olapkit-scratch." + std::to_string(::getpid()) + "." +
                         std::to_string(scratchCounter++);
      fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd_ >= 0) ::unlink(path.c_str());
      else if (errno != EEXIST) break;
    }
  }
  if (fd_ < 0) fail("cannot create a temporary file", errno);
}

ScratchFile::~ScratchFile() {
  if (map_) ::munmap(map_, mapLen_);
  if (fd_ >= 0) ::close(fd_);
}

void ScratchFile::fail(const char* what, int err) const {
  throw Failure(dir_ + ": " + what + ": " + std::strerror(err));
}

void ScratchFile::append(const void* data, size_t n) {
  appendBuffered(buffer_, used_, data, n, [this] { flush(); });
}

void ScratchFile::flush() {
  if (const int err = writeFully(fd_, buffer_.data(), used_)) fail("write to a temporary file failed", err);
  written_ += used_;
  used_ = 0;
}

const unsigned char* ScratchFile::map() {
  // The mapping shows only what is in the file, so the buffer goes out first.
  flush();
  if (map_) ::munmap(map_, mapLen_);
  // Cleared before mmap can fail, so that the destructor does not unmap the old range a second
  // time.
  map_ = nullptr;
  mapLen_ = written_;
  // mmap refuses a length of zero.
  if (mapLen_ == 0) return nullptr;
  void* m = ::mmap(nullptr, mapLen_, PROT_READ, MAP_SHARED, fd_, 0);
  if (m == MAP_FAILED) fail("cannot map a temporary file", errno);
  map_ = m;
  return static_cast<const unsigned char*>(map_);
}
