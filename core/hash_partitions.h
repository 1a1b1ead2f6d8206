// Cuts the k-mer hash values into consecutive ranges, one per partition of
// a k-mer table.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// [first, second) of 32-bit hash values.
using HashRange = std::pair<uint64_t, uint64_t>;

// At most n consecutive ranges of equal width covering every hash a k-mer of
// length k can have: [0, 2^32) from 16 bases on, [0, 4^k) below (a short
// k-mer's hash is its packed bases). No range is empty.
std::vector<HashRange> hashPartitions(unsigned n, int k);
