// Splitting the 32-bit k-mer hash space into ranges that kmerbuild builds
// one at a time.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// One past the largest 32-bit k-mer hash: the end of the last range.
inline constexpr uint64_t kHashSpaceEnd = uint64_t{1} << 32;

// n consecutive half-open ranges [first, second) of hash values, ascending,
// the first starting at 0 and the last ending at kHashSpaceEnd, so together
// they hold every hash once. The hashes of k-mers of k bases lie below
// 4^k when k < 16 and anywhere in 32 bits from 16 on: the ranges split those
// values into n ranges of equal width (within one), and the last one also
// reaches up to kHashSpaceEnd. When n exceeds the values there are some
// empty ranges (first == second), still in place. n = 0 gives no range; k
// below 1 counts as 1.
std::vector<std::pair<uint64_t, uint64_t>> hashPartitions(unsigned n, int k);
