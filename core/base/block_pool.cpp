#include "base/block_pool.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kChunkBytes = size_t{32} << 20;

}  // namespace

BlockPool::~BlockPool() {
  for (const Chunk& c : chunks_) ::munmap(c.start, c.bytes);
}

unsigned char* BlockPool::allocate(unsigned sizeClass) {
  if (sizeClass >= free_.size()) free_.resize(sizeClass + 1, nullptr);
  if (unsigned char* block = free_[sizeClass]) {
    std::memcpy(&free_[sizeClass], block, sizeof(unsigned char*));
    return block;
  }
  const size_t bytes = bytesOf(sizeClass);
  if (bytes < 64) {
    // Small blocks are cut from whole lines, so the larger ones stay aligned.
    unsigned char* line = carve(64);
    for (size_t i = bytes; i < 64; i += bytes) release(line + i, sizeClass);
    return line;
  }
  return carve(bytes);
}

void BlockPool::release(unsigned char* block, unsigned sizeClass) {
  if (sizeClass >= free_.size()) free_.resize(sizeClass + 1, nullptr);
  std::memcpy(block, &free_[sizeClass], sizeof(unsigned char*));
  free_[sizeClass] = block;
}

unsigned char* BlockPool::carve(size_t bytes) {
  if (static_cast<size_t>(end_ - next_) < bytes) {
    // A fresh chunk, aligned to a huge page so the system can back it with
    // huge pages; the rest of the old one stays unused.
    const size_t chunk = bytes > kChunkBytes ? (bytes + kHugePage - 1) / kHugePage * kHugePage : kChunkBytes;
    const size_t mapped = chunk + kHugePage;
    chunks_.reserve(chunks_.size() + 1);
    void* m = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<unsigned char*>(m);
    auto* aligned = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<uintptr_t>(start) + kHugePage - 1) / kHugePage * kHugePage);
    // Unmap the slack before and after the aligned chunk.
    if (aligned > start) ::munmap(start, static_cast<size_t>(aligned - start));
    const size_t tail = mapped - static_cast<size_t>(aligned - start) - chunk;
    if (tail > 0) ::munmap(aligned + chunk, tail);
#ifdef MADV_HUGEPAGE
    ::madvise(aligned, chunk, MADV_HUGEPAGE);  // advice only
#endif
    chunks_.push_back({aligned, chunk});
    next_ = aligned;
    end_ = aligned + chunk;
  }
  unsigned char* block = next_;
  next_ += bytes;
  return block;
}
