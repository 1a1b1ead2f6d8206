/*
 * Reserves anonymous memory with room to slide the start up to a huge-page boundary, and keeps
 * both addresses, since unmapping needs the original one and its full length.
 */
#include "base/huge_page_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

HugePageMemory::HugePageMemory(size_t bytes) {
  if (bytes == 0) return;
  const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  // Near SIZE_MAX the rounding sum wraps to a small value, caught here; normally 3 MiB becomes 4
  // MiB, and 6 MiB are mapped.
  if (rounded < bytes) throw std::bad_alloc();
  // One huge page more than asked for, so that an aligned start lies inside.
  mappedBytes_ = rounded + kHugePage;
  void* m = ::mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  mapped_ = m;
  const uintptr_t start = reinterpret_cast<uintptr_t>(m);
  aligned_ = reinterpret_cast<void*>((start + kHugePage - 1) / kHugePage * kHugePage);
#ifdef MADV_HUGEPAGE
  ::madvise(aligned_, rounded, MADV_HUGEPAGE);  // advice only
#endif
}

void HugePageMemory::releaseFrom(size_t from) {
  if (!mapped_) return;
  constexpr size_t kPage = 4096;
  // Rounding up spares the page still holding bytes before `from`: 5000 gives offset 8192.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(aligned_) + from + kPage - 1) / kPage * kPage;
  const uintptr_t end = reinterpret_cast<uintptr_t>(mapped_) + mappedBytes_;
  if (start < end) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);  // advice only
}

HugePageMemory::~HugePageMemory() {
  if (mapped_) ::munmap(mapped_, mappedBytes_);
}
