// Memory blocks of a few fixed sizes for many small, growing records (the
// neighbor rows of a scan): carved from large chunks without a per-block
// header, reused once freed, and backed by huge pages where the system
// offers them, which spares the page-table walks of random access.
#pragma once

#include <cstddef>
#include <vector>

class BlockPool {
 public:
  // A block of class k has 8 << k bytes and is aligned to its size up to 64
  // bytes, so that no block smaller than a cache line straddles two.
  static size_t bytesOf(unsigned sizeClass) { return size_t{8} << sizeClass; }

  BlockPool() = default;
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // An uninitialized block of the class; std::bad_alloc when memory runs out.
  unsigned char* allocate(unsigned sizeClass);
  // Gives a block of the class back for reuse.
  void release(unsigned char* block, unsigned sizeClass);

 private:
  unsigned char* carve(size_t bytes);

  struct Chunk {
    void* start;
    size_t bytes;
  };
  std::vector<Chunk> chunks_;
  std::vector<unsigned char*> free_;  // per class: a freed block, which links to the next
  unsigned char* next_ = nullptr;     // unused part of the newest chunk
  unsigned char* end_ = nullptr;
};
