/*
 * Counts the distinct keys of several sorted files with a k-way merge. Each KeyFile hands out its
 * keys in order, refilling a small block when the last one is used up and checking each key as it
 * leaves. The merge keeps one pending key per unfinished file in a heap, so equal keys from
 * different files come out next to each other and count once. Memory therefore grows with the
 * number of files, not with their length.
 */
#include "pair_key_union.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>

#include "failure.h"
#include "le_bytes.h"

namespace {

// Reads one key file front to back in blocks, checking every key.
class KeyFile {
 public:
  // Checks the size once, up front, so that a file with a partial key fails before the merge
  // starts. No descriptor stays open afterwards.
  KeyFile(std::string path, uint64_t reads) : path_(std::move(path)), reads_(reads) {
    const int fd = open();
    struct stat st;
    if (::fstat(fd, &st) != 0) fail(fd, "cannot read its size");
    if (!S_ISREG(st.st_mode)) fail(fd, "not a regular file");
    ::close(fd);
    size_ = static_cast<uint64_t>(st.st_size);
    if (size_ % 8 != 0)
      throw Failure(path_ + ": " + std::to_string(size_) +
                    " bytes, not a whole number of 8-byte pair keys");
  }

  // The next key; false at the end of the file.
  bool next(uint64_t& key) {
    // Also true before the first read, when the block is still empty.
    if (at_ == block_.size() / 8) {
      if (offset_ == size_) return false;
      refill();
    }
    key = load_u64(block_.data() + 8 * at_++);
    // offset_ is already past the block, so its size is taken off again: for the first key of the
    // second block, (8192 - 4096) / 8 + 1 - 1 = 512.
    const uint64_t index = (offset_ - block_.size()) / 8 + at_ - 1;
    const uint64_t smaller = key >> 32, larger = key & 0xffffffffu;
    // With smaller < larger established, testing larger against reads_ bounds both ids.
    if (smaller >= larger || larger >= reads_)
      throw Failure(path_ + ": key " + std::to_string(index) + " pairs read " + std::to_string(smaller) +
                    " with read " + std::to_string(larger) + ", not two reads of the " +
                    std::to_string(reads_) + " in the read file, smaller id first");
    if (index > 0 && key <= last_)
      throw Failure(path_ + ": key " + std::to_string(index) + " is not above key " +
                    std::to_string(index - 1) + " (the keys must ascend without repeats)");
    last_ = key;
    return true;
  }

 private:
  // Must stay a multiple of 8: together with the size check this keeps a key from being split
  // between two blocks.
  static constexpr uint64_t kBlock = 4096;  // bytes read per opening

  int open() const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure(path_ + ": cannot open the file of unstored pairs: " + std::strerror(errno));
    return fd;
  }
  [[noreturn]] void fail(int fd, const char* what) const {
    // Saved first because close may change errno.
    const int err = errno;
    ::close(fd);
    throw Failure(path_ + ": " + what + (err ? std::string(": ") + std::strerror(err) : std::string()));
  }
  void refill() {
    const int fd = open();
    block_.resize(std::min(kBlock, size_ - offset_));
    for (size_t got = 0; got < block_.size();) {
      // pread leaves errno alone at end of file, so clearing it keeps a stale reason out of the
      // "became shorter" message.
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

  std::string path_;
  uint64_t reads_;
  uint64_t size_ = 0;
  uint64_t offset_ = 0;  // bytes of the file read so far
  std::vector<unsigned char> block_;
  size_t at_ = 0;  // the next key of the block
  uint64_t last_ = 0;
};

}  // namespace

uint64_t countDistinctPairKeys(const std::vector<std::string>& files, uint64_t reads) {
  std::vector<KeyFile> inputs;
  inputs.reserve(files.size());
  for (const std::string& f : files) inputs.emplace_back(f, reads);

  using Head = std::pair<uint64_t, size_t>;  // a file's next key, the file
  // std::greater puts the smallest key on top; equal keys come out in file order.
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
  for (size_t i = 0; i < inputs.size(); ++i) {
    uint64_t key;
    if (inputs[i].next(key)) heads.push({key, i});
  }
  uint64_t distinct = 0;
  bool any = false;
  uint64_t last = 0;
  while (!heads.empty()) {
    const auto [key, i] = heads.top();
    heads.pop();
    // Comparing with the previous key is enough because keys leave the heap in ascending order:
    // files holding 5, 9 and 5, 12 give 5, 5, 9, 12, hence 3.
    if (!any || key != last) ++distinct;
    any = true;
    last = key;
    uint64_t next;
    // Only the file whose key was just taken is advanced; a finished file drops out of the heap.
    if (inputs[i].next(next)) heads.push({next, i});
  }
  return distinct;
}
