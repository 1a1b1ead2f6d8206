// hashPartitions: consecutive ranges over the hash values of k-mers.
#include <gtest/gtest.h>

#include <string>

#include "kmers/hash_partitions.h"

namespace {

// One past the largest 32-bit hash value, so it needs a 64-bit type. Ranges are half-open, and the
// last one ends here.
constexpr uint64_t kTop = uint64_t{1} << 32;

TEST(HashPartitions, ConsecutiveRangesCoverTheWholeSpace) {
  for (int k : {1, 2, 5, 12, 15, 16, 20, 33, 200})
    for (unsigned n : {1u, 2u, 3u, 7u, 8u, 16u, 100u, 1000u, 65537u}) {
      SCOPED_TRACE("k = " + std::to_string(k) + ", n = " + std::to_string(n));
      const auto ranges = hashPartitions(n, k);
      ASSERT_EQ(ranges.size(), n);
      EXPECT_EQ(ranges.front().first, 0u);
      EXPECT_EQ(ranges.back().second, kTop);
      for (size_t i = 0; i < ranges.size(); ++i) {
        // Equal bounds pass, since a range may be empty: with k = 1 there are only 4 hash values
        // to share among up to 65537 ranges.
        EXPECT_LE(ranges[i].first, ranges[i].second) << i;
        if (i > 0) {
          EXPECT_EQ(ranges[i].first, ranges[i - 1].second) << i;
        }
      }
    }
}

TEST(HashPartitions, OneRangeIsEverything) {
  for (int k : {1, 10, 16, 40})
    EXPECT_EQ(hashPartitions(1, k), (std::vector<std::pair<uint64_t, uint64_t>>{{0, kTop}})) << k;
}

TEST(HashPartitions, EqualWidthsOverTheValuesAKmerCanHash) {
  // From 16 bases on, all of 32 bits; below, 4^k values.
  const struct {
    unsigned n;
    int k;
    // Inner bound i is i * 4^k / n rounded down, with 2^32 in place of 4^k from k = 16 on. For n =
    // 3, k = 2 the 16 values give 16 / 3 = 5 and 32 / 3 = 10. The last range runs on to kTop, not
    // just to 4^k.
    std::vector<std::pair<uint64_t, uint64_t>> want;
  } cases[] = {
      {4, 16, {{0, 1u << 30}, {1u << 30, 2u << 30}, {2u << 30, 3u << 30}, {3u << 30, kTop}}},
      {4, 33, {{0, 1u << 30}, {1u << 30, 2u << 30}, {2u << 30, 3u << 30}, {3u << 30, kTop}}},
      {3, 32, {{0, 1431655765}, {1431655765, 2863311530}, {2863311530, kTop}}},
      {2, 5, {{0, 512}, {512, kTop}}},
      {3, 2, {{0, 5}, {5, 10}, {10, kTop}}},
      // More ranges than values: empty ranges stay in place.
      {6, 1, {{0, 0}, {0, 1}, {1, 2}, {2, 2}, {2, 3}, {3, kTop}}},
      {0, 20, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(hashPartitions(c.n, c.k), c.want) << c.n << " " << c.k;
}

}  // namespace
