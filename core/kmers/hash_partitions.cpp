/*
 * Cuts the hash values below 4^k at space * i / n, so neighbouring ranges share their bound: k = 2
 * and n = 3 cut at 5 and 10.
 */
#include "kmers/hash_partitions.h"

std::vector<std::pair<uint64_t, uint64_t>> hashPartitions(unsigned n, int k) {
  const int bases = k < 1 ? 1 : k;
  const uint64_t space = bases >= 16 ? kHashSpaceEnd : uint64_t{1} << (2 * bases);
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  ranges.reserve(n);
  // space * i stays below 2^64: space <= 2^32 and i <= n < 2^32.
  for (uint64_t i = 0; i < n; ++i)
    ranges.emplace_back(space * i / n, i + 1 == n ? kHashSpaceEnd : space * (i + 1) / n);
  return ranges;
}
