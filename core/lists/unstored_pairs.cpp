/*
 * Writes pair keys as 8-byte integers and reads them back in blocks, checking each key before
 * handing it out. The constructor takes the file's size once; next() then serves keys from the
 * block in memory and calls refill() when it is used up. offset_ carries the position between
 * blocks, so the file need not stay open.
 */
#include "lists/unstored_pairs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/failure.h"
#include "base/le_bytes.h"

namespace {
constexpr uint64_t kBlock = 4096;  // bytes read per opening
}

void writeUnstoredPairs(OutputFile& out, const std::vector<uint64_t>& keys) {
  for (uint64_t key : keys) out.writeU64(key);
}

UnstoredPairReader::UnstoredPairReader(std::string path, uint64_t reads) : path_(std::move(path)), reads_(reads) {
  const int fd = open();
  struct stat st;
  if (::fstat(fd, &st) != 0) fail(fd, "cannot read its size");
  if (!S_ISREG(st.st_mode)) fail(fd, "not a regular file");
  ::close(fd);
  size_ = static_cast<uint64_t>(st.st_size);
  // Checked before the first key, so that a cut file fails before any work.
  if (size_ % 8 != 0)
    throw Failure(path_ + ": pair at byte " + std::to_string(size_ - size_ % 8) + " is cut off at byte " +
                  std::to_string(size_) + " (8 bytes per pair)");
}

bool UnstoredPairReader::next(uint64_t& key) {
  // True on the first call too, as block_ starts empty. At the end offset_ stays at size_, so
  // further calls keep returning false.
  if (at_ == block_.size() / 8) {
    if (offset_ == size_) return false;
    refill();
  }
  // offset_ already counts the whole block: in a second full block it is 8192, so the key at index
  // 2 lies at 8192 - 4096 + 16 = 4112.
  const uint64_t byte = offset_ - block_.size() + 8 * at_;
  key = load_u64(block_.data() + 8 * at_++);
  const uint64_t smaller = key >> 32, larger = key & 0xffffffffu;
  if (smaller >= larger || larger >= reads_)
    throw Failure(path_ + ": pair at byte " + std::to_string(byte) + " is read " + std::to_string(smaller) +
                  " with read " + std::to_string(larger) + ", not two reads of the " + std::to_string(reads_) +
                  " in the read file, smaller id first");
  if (byte > 0 && key <= last_)
    throw Failure(path_ + ": pair at byte " + std::to_string(byte) +
                  " is not above the one before it (pairs must ascend, each once)");
  last_ = key;
  return true;
}

int UnstoredPairReader::open() const {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure(path_ + ": cannot open the file of unstored pairs: " + std::strerror(errno));
  return fd;
}

void UnstoredPairReader::fail(int fd, const char* what) const {
  // Saved first, since close() may change errno.
  const int err = errno;
  ::close(fd);
  throw Failure(path_ + ": " + what + (err ? std::string(": ") + std::strerror(err) : std::string()));
}

void UnstoredPairReader::refill() {
  const int fd = open();
  // kBlock and size_ are both multiples of 8, so no key is split between blocks.
  block_.resize(std::min(kBlock, size_ - offset_));
  for (size_t got = 0; got < block_.size();) {
    // A pread that returns 0 sets no errno; clearing it keeps an older error's text out of the
    // message.
    errno = 0;
    const ssize_t n = ::pread(fd, block_.data() + got, block_.size() - got, static_cast<off_t>(offset_ + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(fd, n < 0 ? "read failed" : "read failed: the file became shorter");
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  offset_ += block_.size();
  at_ = 0;
}

std::vector<uint64_t> readUnstoredPairs(const std::string& path, uint64_t reads) {
  UnstoredPairReader in(path, reads);
  std::vector<uint64_t> keys;
  for (uint64_t key; in.next(key);) keys.push_back(key);
  return keys;
}
