#include "kmers/kmer.h"

#include <cstdio>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr unsigned hash_basegroup = 16;

}  // namespace

uint32_t kmer_hash::scalar(std::string_view seq, bool& ok) {
  uint32_t h = 0;
  for (size_t i = 0; i < seq.size(); ++i) {
    const int code = kBaseCodes[static_cast<unsigned char>(seq[i])];
    if (code == kNoBase) {
      ok = false;
      return 0;
    }
    h += static_cast<uint32_t>(code & 3) << (2 * (i % hash_basegroup));
  }
  ok = true;
  return h;
}

#if defined(__x86_64__)
namespace {

// Sixteen bases fill the 32 bits exactly, so a k-mer of at least sixteen
// is hashed in blocks of sixteen, each added whole; a last partial block is
// read overlapping the one before and shifted down to its own bases. PACK
// turns sixteen bytes into their codes packed two bits each, the first
// lowest, or fails on a byte that is no base.
#define OLAPKIT_HASH_BLOCKS(PACK)                  \
  const size_t n = seq.size();                     \
  uint32_t h = 0, packed;                          \
  size_t i = 0;                                    \
  for (; i + 16 <= n; i += 16) {                   \
    if (!PACK(seq.data() + i, packed)) {           \
      ok = false;                                  \
      return 0;                                    \
    }                                              \
    h += packed;                                   \
  }                                                \
  if (i < n) {                                     \
    if (!PACK(seq.data() + n - 16, packed)) {      \
      ok = false;                                  \
      return 0;                                    \
    }                                              \
    h += packed >> (2 * (16 - (n - i)));           \
  }                                                \
  ok = true;                                       \
  return h;

// With SSE2 alone (every x86-64).
inline bool pack16(const char* p, uint32_t& packed) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i isZ = _mm_cmpeq_epi8(v, _mm_set1_epi8('Z'));
  __m128i ok = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('A')), _mm_cmpeq_epi8(v, _mm_set1_epi8('C')));
  ok = _mm_or_si128(ok, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('G')), _mm_cmpeq_epi8(v, _mm_set1_epi8('T'))));
  ok = _mm_or_si128(ok, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('N')), isZ));
  if (_mm_movemask_epi8(ok) != 0xFFFF) return false;
  // Bits 1-2 xor bits 2-3 of A, C, G, T, N (0x41, 0x43, 0x47, 0x54, 0x4E)
  // are 0, 1, 2, 3, 0; Z would give 3 and is cleared.
  __m128i codes = _mm_xor_si128(_mm_srli_epi16(v, 1), _mm_srli_epi16(v, 2));
  codes = _mm_andnot_si128(isZ, _mm_and_si128(codes, _mm_set1_epi8(3)));
  // Pairs of codes into 4 bits, pairs of those into 8, then 16.
  __m128i t = _mm_and_si128(_mm_or_si128(codes, _mm_srli_epi16(codes, 6)), _mm_set1_epi16(0x000F));
  t = _mm_and_si128(_mm_or_si128(t, _mm_srli_epi32(t, 12)), _mm_set1_epi32(0xFF));
  t = _mm_or_si128(t, _mm_srli_epi64(t, 24));
  packed = static_cast<uint32_t>(_mm_extract_epi16(t, 0)) |
           static_cast<uint32_t>(_mm_extract_epi16(t, 4)) << 16;
  return true;
}

}  // namespace

uint32_t kmer_hash::sse2(std::string_view seq, bool& ok) { OLAPKIT_HASH_BLOCKS(pack16) }

namespace {


// With SSSE3's byte shuffles: the low four bits of A, C, G, T, N and Z (1,
// 3, 4, 7, 14, 10) all differ, so one table lookup on them gives the letter
// a valid byte must be, another its code.
[[gnu::target("ssse3")]] inline bool pack16Ssse3(const char* p, uint32_t& packed) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x0F));
  // Unused places hold a byte whose low four bits are not the place's.
  const __m128i letters =
      _mm_setr_epi8(char(0x81), 'A', char(0x83), 'C', 'T', char(0x86), char(0x87), 'G', char(0x89),
                    char(0x8A), 'Z', char(0x8C), char(0x8D), char(0x8E), 'N', char(0x80));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_shuffle_epi8(letters, low))) != 0xFFFF) return false;
  const __m128i codes =
      _mm_shuffle_epi8(_mm_setr_epi8(0, 0, 0, 1, 3, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0), low);
  // c0 + 4 c1 per pair of bytes, then + 16 (c2 + 4 c3) per four, then the
  // low byte of each four.
  __m128i t = _mm_maddubs_epi16(codes, _mm_set1_epi16(0x0401));
  t = _mm_madd_epi16(t, _mm_set1_epi32(0x00100001));
  t = _mm_shuffle_epi8(t, _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  packed = static_cast<uint32_t>(_mm_cvtsi128_si32(t));
  return true;
}

const bool kHaveSsse3 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();

}  // namespace

[[gnu::target("ssse3")]] uint32_t kmer_hash::ssse3(std::string_view seq, bool& ok) {
  OLAPKIT_HASH_BLOCKS(pack16Ssse3)
}

#undef OLAPKIT_HASH_BLOCKS

bool kmer_hash::haveSsse3() { return kHaveSsse3; }
#endif

Kmer::Kmer(const std::string& seq) : kmer(seq) { updateHash(); }
Kmer::Kmer(std::string_view seq) : kmer(seq) { updateHash(); }

uint32_t Kmer::hashOf(std::string_view seq, bool& ok) {
#if defined(__x86_64__)
  if (seq.size() >= 16) return kHaveSsse3 ? kmer_hash::ssse3(seq, ok) : kmer_hash::sse2(seq, ok);
#endif
  return kmer_hash::scalar(seq, ok);
}

namespace {
const char kNonBase[] = "Kmer::updateHash(): Kmer contains non-base character";
}

void Kmer::updateHash() {
  bool ok;
  uint32_t h = hashOf(kmer, ok);
  if (!ok) throw std::runtime_error(kNonBase);
  hash = h;
}

std::string nonBaseMessage(std::string_view kmer, unsigned long long fileOffset,
                           unsigned long long hashId) {
  size_t at = 0;
  while (at < kmer.size() && kBaseCodes[static_cast<unsigned char>(kmer[at])] != kNoBase) ++at;
  if (at == kmer.size()) return kNonBase;
  const unsigned char byte = static_cast<unsigned char>(kmer[at]);
  char shown[16];
  if (byte >= 0x20 && byte < 0x7f)
    std::snprintf(shown, sizeof shown, "'%c' (0x%02x)", byte, byte);
  else
    std::snprintf(shown, sizeof shown, "0x%02x", byte);
  return std::string(kNonBase) + ": byte " + std::to_string(fileOffset + at) + " holds " + shown +
         ", base " + std::to_string(at + 1) + " of the " + std::to_string(kmer.size()) +
         "-base k-mer of hash id " + std::to_string(hashId) +
         "; k-mers hold only A, C, G, T, N and Z";
}
