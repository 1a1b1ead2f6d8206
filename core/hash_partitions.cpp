/*
 * Cuts the hash space at i * space / parts, so neighbouring ranges share a bound and their widths
 * differ by at most one.
 */
#include "hash_partitions.h"

#include <algorithm>

std::vector<HashRange> hashPartitions(unsigned n, int k) {
  const uint64_t space = k >= 16 ? uint64_t{1} << 32 : uint64_t{1} << (2 * std::max(k, 0));
  const uint64_t parts = std::max<uint64_t>(1, std::min<uint64_t>(n, space));
  std::vector<HashRange> ranges;
  for (uint64_t i = 0; i < parts; ++i) ranges.emplace_back(i * space / parts, (i + 1) * space / parts);
  return ranges;
}
