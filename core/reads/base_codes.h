// The codes of read bytes as bases: what the hash, the k-mer builders and
// the packed reads take as A, C, G and T.
#pragma once

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The code of every byte as a k-mer base: A, C, G and T are 0 to 3, two bits
// in the hash. N and Z are kWildcardBase, which the hash takes as A (the
// code's low two bits are 0) and k-mer building leaves out (a k-mer with one
// is no k-mer of the genome); every other byte is kNoBase.
inline constexpr int8_t kWildcardBase = 4;
inline constexpr int8_t kNoBase = -1;
inline constexpr std::array<int8_t, 256> kBaseCodes = [] {
  std::array<int8_t, 256> codes{};
  for (auto& c : codes) c = kNoBase;
  codes['A'] = 0;
  codes['C'] = 1;
  codes['G'] = 2;
  codes['T'] = 3;
  codes['N'] = kWildcardBase;
  codes['Z'] = kWildcardBase;
  return codes;
}();

// The hash's code of a base of the genome (A, C, G, T), or -1 for a byte
// that breaks a k-mer: N, Z and every byte that is no base.
inline int codeOrBreak(unsigned char byte) {
  const int code = kBaseCodes[byte];
  return code == kWildcardBase ? -1 : code;
}

// Whether every one of the len bytes at s is A, C, G or T.
inline bool onlyGenomeBases(const unsigned char* s, int len) {
  int p = 0;
#if defined(__SSE2__)
  for (; p + 16 <= len; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
    __m128i ok = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('A')), _mm_cmpeq_epi8(v, _mm_set1_epi8('C')));
    ok = _mm_or_si128(ok, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('G')), _mm_cmpeq_epi8(v, _mm_set1_epi8('T'))));
    if (_mm_movemask_epi8(ok) != 0xFFFF) return false;
  }
#endif
  for (; p < len; ++p)
    if (codeOrBreak(s[p]) < 0) return false;
  return true;
}
