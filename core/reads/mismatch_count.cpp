#include "reads/mismatch_count.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// 1 in every byte lane where the eight bytes at a and b differ, 0 elsewhere.
inline uint64_t differingBytes(const char* a, const char* b) {
  uint64_t x, y;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  uint64_t d = x ^ y;
  d |= d >> 4;
  d |= d >> 2;
  d |= d >> 1;
  return d & 0x0101010101010101ULL;
}

// Sum of the byte lanes of d, each 0 or 1: the multiplication adds them all
// into the top byte. (A popcount instruction is not available on every
// x86-64, and its library fallback is slower than this.)
inline int laneSum(uint64_t d) { return static_cast<int>((d * 0x0101010101010101ULL) >> 56); }

#ifdef __SSE2__
// Differing bytes among the sixteen at a and b: the compare leaves 1 in
// every lane that differs, and the sum of absolute differences against zero
// adds the lanes of each half. Every x86-64 has these instructions.
inline int differing16(const char* a, const char* b) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i ones = _mm_andnot_si128(_mm_cmpeq_epi8(x, y), _mm_set1_epi8(1));
  const __m128i sums = _mm_sad_epu8(ones, _mm_setzero_si128());
  return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}
#else
inline int differing16(const char* a, const char* b) {
  return laneSum(differingBytes(a, b) + differingBytes(a + 8, b + 8));
}
#endif

}  // namespace

int countMismatches(const char* a, const char* b, int n) {
  int count = 0;
  int i = 0;
  for (; i + 8 <= n; i += 8) count += laneSum(differingBytes(a + i, b + i));
  for (; i < n; ++i) count += a[i] != b[i];
  return count;
}

int countMismatchesUpTo(const char* a, const char* b, int n, int limit) {
  int count = 0;
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    count += differing16(a + i, b + i);
    if (count > limit) return count;
  }
  for (; i + 8 <= n; i += 8) count += laneSum(differingBytes(a + i, b + i));
  for (; i < n; ++i) count += a[i] != b[i];
  return count;
}
