// The k-mers of k <= 32 bases of a set of reads, packed two bits per base
// with their occurrences, and the sort that puts them in table order: hash,
// then text, then (read id, position). The table builder writes them to a
// file pair; the read-by-read scan keeps them in memory.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kmers/kmer.h"
#include "reads/dna_seq.h"

namespace packed_kmers {

// The four letters of each byte of a packed k-mer (first base lowest).
constexpr std::array<std::array<char, 4>, 256> makeLetters() {
  std::array<std::array<char, 4>, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 4; ++i) t[b][i] = "ACGT"[(b >> (2 * i)) & 3];
  return t;
}
constexpr std::array<std::array<char, 4>, 256> kLetters = makeLetters();

using ::codeOrBreak;
using ::onlyGenomeBases;

// Room for the letters of a packed k-mer of up to 32 bases.
using TextBuffer = std::array<char, 32>;

inline bool occurrenceLess(uint32_t read1, uint32_t pos1, uint32_t read2, uint32_t pos2) {
  return read1 != read2 ? read1 < read2 : pos1 < pos2;
}

// k <= 32: the k-mer packed two bits per base, base i at bits 2i (first base
// lowest, as in the hash). For k <= 16 the packed value is the hash itself;
// up to 32 bases the hash is the sum of the two 32-bit halves.
struct Packed {
  uint64_t r;
  uint32_t read;
  uint32_t pos;
};

// Least significant digit first, so equal keys keep their order. tmp must
// hold n entries.
template <class Entry, class Key>
void radixSort(Entry* a, size_t n, Entry* tmp, unsigned keyBits, Key key,
               std::vector<uint32_t>& hist) {
  if (n < 2 || keyBits == 0) return;
  const unsigned passes = (keyBits + 10) / 11;
  const unsigned width = (keyBits + passes - 1) / passes;
  const size_t radix = size_t{1} << width;
  const uint64_t mask = radix - 1;
  hist.assign(passes * radix, 0);
  for (size_t i = 0; i < n; ++i) {
    uint64_t k = key(a[i]);
    for (unsigned p = 0; p < passes; ++p) ++hist[p * radix + ((k >> (p * width)) & mask)];
  }
  Entry* src = a;
  Entry* dst = tmp;
  for (unsigned p = 0; p < passes; ++p) {
    uint32_t* h = hist.data() + p * radix;
    if (h[(key(src[0]) >> (p * width)) & mask] == n) continue;  // one digit value: nothing moves
    uint32_t sum = 0;
    for (size_t d = 0; d < radix; ++d) {
      uint32_t c = h[d];
      h[d] = sum;
      sum += c;
    }
    for (size_t i = 0; i < n; ++i) dst[h[(key(src[i]) >> (p * width)) & mask]++] = src[i];
    std::swap(src, dst);
  }
  if (src != a) std::memcpy(a, src, n * sizeof(Entry));
}

inline uint32_t packedHash(uint64_t r) { return static_cast<uint32_t>(r) + static_cast<uint32_t>(r >> 32); }

// Text order of k-mers of one length is the order of the packed value with
// the first base most significant: reverse the 2-bit groups.
inline uint64_t textKey(uint64_t r, int k) {
  r = ((r >> 2) & 0x3333333333333333ULL) | ((r & 0x3333333333333333ULL) << 2);
  r = ((r >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((r & 0x0F0F0F0F0F0F0F0FULL) << 4);
  return __builtin_bswap64(r) >> (64 - 2 * k);
}

// Mends a sort on the hash alone that kept equal hashes in arrival order:
// each run of equal hash (sameHash) that holds more than one k-mer
// (sameKmer) goes into text order (textLess), stably, so the occurrences of
// one k-mer keep their order.
template <class E, class SameHash, class SameKmer, class TextLess>
void sortEqualHashRuns(E* first, E* last, SameHash sameHash, SameKmer sameKmer, TextLess textLess) {
  for (E* run = first; run != last;) {
    E* end = run + 1;
    bool mixed = false;
    for (; end != last && sameHash(*end, *run); ++end) mixed = mixed || !sameKmer(*end, *run);
    if (mixed) std::stable_sort(run, end, textLess);
    run = end;
  }
}

// Sorts one bucket of occurrences E (each with its packed k-mer r) into
// table order. The bucket's hashes less base agree above bit lowBits (base
// is the lowest hash kept, so those differences order as the hashes do).
// A radix sort on the hash, stable over entries that arrive in occurrence
// order, leaves only one thing to mend: different k-mers with equal hashes,
// rare among the hashes of one bucket, which go by text. Sorting on the
// hash alone rather than telling those k-mers apart in the radix key as
// well spares a pass over the bucket. A bucket too big for the scratch
// area (a heavy repeat) sorts in place, `before` ordering two occurrences
// of one k-mer.
template <class E, class Before>
void sortPackedBucket(E* first, E* last, int k, uint32_t base, unsigned lowBits, std::vector<E>& scratch,
                      std::vector<uint32_t>& hist, Before before) {
  const size_t n = static_cast<size_t>(last - first);
  auto textLess = [k](const E& a, const E& b) { return textKey(a.r, k) < textKey(b.r, k); };
  if (n > scratch.size()) {
    std::sort(first, last, [&](const E& a, const E& b) {
      if (a.r == b.r) return before(a, b);
      const uint32_t ha = packedHash(a.r), hb = packedHash(b.r);
      return ha != hb ? ha < hb : textLess(a, b);
    });
    return;
  }
  const uint64_t lowMask = (uint64_t{1} << lowBits) - 1;
  radixSort(first, n, scratch.data(), lowBits, [&](const E& e) { return (packedHash(e.r) - base) & lowMask; }, hist);
  if (k <= 16) return;  // a hash there is one k-mer
  sortEqualHashRuns(
      first, last, [](const E& a, const E& b) { return packedHash(a.r) == packedHash(b.r); },
      [](const E& a, const E& b) { return a.r == b.r; }, textLess);
}

struct PackedKmers {
  using Entry = Packed;
  int k;
  const std::vector<DNASeq>& reads;
  uint32_t firstId;

  uint32_t hash(const Packed& e) const { return packedHash(e.r); }
  bool same(const Packed& a, const Packed& b) const { return a.r == b.r; }
  void prefetch(const Packed&) const {}

  void sortBucket(Packed* first, Packed* last, uint32_t base, unsigned lowBits,
                  std::vector<Packed>& scratch, std::vector<uint32_t>& hist) const {
    sortPackedBucket(first, last, k, base, lowBits, scratch, hist, [](const Packed& a, const Packed& b) {
      return occurrenceLess(a.read, a.pos, b.read, b.pos);
    });
  }

  // The letters are spelled into buf, whole bytes of the packed value at a
  // time (so up to three letters past the k-mer's end).
  std::string_view text(const Packed& e, TextBuffer& buf) const {
    for (int byte = 0; byte < (k + 3) / 4; ++byte)
      std::memcpy(buf.data() + 4 * byte, kLetters[(e.r >> (8 * byte)) & 0xFF].data(), 4);
    return {buf.data(), static_cast<size_t>(k)};
  }
  template <class F>
  void forEach(F&& f) const {
    const unsigned top = 2 * static_cast<unsigned>(k - 1);
    // Each base's code already shifted to where a new base enters.
    std::array<uint64_t, 256> atTop{};
    for (int b = 0; b < 256; ++b)
      atTop[static_cast<size_t>(b)] = static_cast<uint64_t>(kBaseCodes[static_cast<size_t>(b)] & 3) << top;
    for (size_t i = 0; i < reads.size(); ++i) {
      const unsigned char* s = reinterpret_cast<const unsigned char*>(reads[i].seq);
      const int len = reads[i].seq_len;
      const uint32_t id = firstId + static_cast<uint32_t>(i);
      if (len < k) continue;
      // Most reads hold no byte that breaks a k-mer: their walk needs no
      // test per base, and every position from k - 1 on ends a k-mer.
      if (onlyGenomeBases(s, len)) {
        uint64_t r = 0;
        for (int p = 0; p < k - 1; ++p) r = (r >> 2) | atTop[s[p]];
        for (int p = k - 1; p < len; ++p) {
          r = (r >> 2) | atTop[s[p]];
          f(Packed{r, id, static_cast<uint32_t>(p - k + 1)});
        }
        continue;
      }
      uint64_t r = 0;
      int valid = 0;  // bases since the last byte that breaks k-mers
      for (int p = 0; p < len; ++p) {
        const int c = codeOrBreak(s[p]);
        if (c < 0) {
          valid = 0;
          continue;
        }
        r = (r >> 2) | (static_cast<uint64_t>(c) << top);
        if (++valid >= k) f(Packed{r, id, static_cast<uint32_t>(p - k + 1)});
      }
    }
  }
};

}  // namespace packed_kmers
