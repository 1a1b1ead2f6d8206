// The huge-page-aligned block behind the table build's bucket scatter.
#include "base/huge_page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(HugePageMemory, IsAlignedWritableAndHoldsWhatIsWritten) {
  // Element counts for 8 bytes, 8000 bytes, exactly 2 MiB, and 5 MiB plus three elements, which is
  // no whole number of 2 MiB pages.
  for (size_t n : {size_t{1}, size_t{1000}, (size_t{2} << 20) / 8, (size_t{5} << 20) / 8 + 3}) {
    SCOPED_TRACE(n);
    HugePageArray<uint64_t> a(n);
    ASSERT_NE(a.get(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.get()) % (uintptr_t{2} << 20), 0u);
    EXPECT_EQ(a.size(), n);
    for (size_t i = 0; i < n; ++i) a[i] = i * 2654435761u;
    // Mismatches are counted first, so a bad block reports one failure instead of one per element.
    size_t wrong = 0;
    for (size_t i = 0; i < n; ++i) wrong += a[i] != i * 2654435761u;
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(HugePageMemory, NothingAskedForIsNoBlock) {
  HugePageArray<uint64_t> a(0);
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(a.size(), 0u);
}

TEST(HugePageMemory, MoreThanTheAddressSpaceIsBadAlloc) {
  EXPECT_THROW(HugePageMemory(SIZE_MAX - 100), std::bad_alloc);
  // With a 64-bit size_t this count fits, but at 8 bytes an element the size in bytes does not.
  EXPECT_THROW(HugePageArray<uint64_t>(SIZE_MAX / 4), std::bad_alloc);
}

}  // namespace
