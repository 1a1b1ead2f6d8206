/*
 * Digests bytes in blocks of 1 MiB, each on its own and seeded with its number, then folds the
 * block digests in order on the calling thread. So neither the number of threads nor their timing
 * changes the result.
 */
#include "reads/read_digest.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/parallel_for.h"

namespace {

constexpr uint64_t kBlock = 1 << 20;
constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;

uint64_t mix(uint64_t h) {
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 29);
}

}  // namespace

uint64_t readFileDigest(const MMAPReads& reads, unsigned threads) {
  return bytesDigest(reads.bytes(), reads.size(), threads);
}

uint64_t bytesDigest(const unsigned char* bytes, uint64_t size, unsigned threads) {
  const size_t blocks = static_cast<size_t>((size + kBlock - 1) / kBlock);
  std::vector<uint64_t> digest(blocks, 0);
  parallelFor(blocks, threads, [&](size_t b) {
    const uint64_t from = b * kBlock, to = std::min(size, from + kBlock);
    uint64_t h = mix(b + 1);
    uint64_t at = from;
    for (; at + 8 <= to; at += 8) {
      uint64_t w;
      std::memcpy(&w, bytes + at, 8);
      h = (h ^ w) * kMul;
    }
    // Only the last block can have such a tail, under 8 bytes; going bytewise keeps from reading
    // past the end.
    for (; at < to; ++at) h = (h ^ bytes[at]) * kMul;
    digest[b] = mix(h);
  });
  uint64_t h = mix(size);
  for (uint64_t d : digest) h = mix(h ^ d) * kMul;
  return h;
}
