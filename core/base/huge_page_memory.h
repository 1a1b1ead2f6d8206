// One large block of anonymous memory, aligned to a huge page and advised
// to be backed by huge pages where the system offers them: a big array
// written all over at once (a scatter into buckets) then takes a page fault
// per 2 MiB instead of per 4 KiB, and far fewer page-table walks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

class HugePageMemory {
 public:
  // bytes of uninitialized memory (none for 0); std::bad_alloc when it
  // cannot be had.
  explicit HugePageMemory(size_t bytes);
  ~HugePageMemory();
  HugePageMemory(const HugePageMemory&) = delete;
  HugePageMemory& operator=(const HugePageMemory&) = delete;

  void* data() const { return aligned_; }
  // Hands back the pages from byte `from` on (rounded up to a page): memory
  // written once and no longer needed at the end of the block.
  void releaseFrom(size_t from);

 private:
  void* mapped_ = nullptr;
  size_t mappedBytes_ = 0;
  void* aligned_ = nullptr;
};

// n uninitialized elements of a plain type in such memory.
template <class T>
class HugePageArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit HugePageArray(size_t n) : memory_(bytesFor(n)), n_(n) {}
  T* get() const { return static_cast<T*>(memory_.data()); }
  T& operator[](size_t i) const { return get()[i]; }
  size_t size() const { return n_; }
  // The elements from n on are no longer needed: their pages go back.
  void releaseFrom(size_t n) { memory_.releaseFrom(n * sizeof(T)); }

 private:
  static size_t bytesFor(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return n * sizeof(T);
  }
  HugePageMemory memory_;
  size_t n_;
};
