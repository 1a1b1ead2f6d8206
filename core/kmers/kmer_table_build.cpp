#include "kmers/kmer_table_build.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/huge_page_memory.h"
#include "kmers/kmer.h"
#include "kmers/kmer_hash_pair.h"
#include "kmers/packed_kmers.h"

namespace {

using namespace packed_kmers;

// k > 32: the hash with the occurrence; texts are compared in the reads.
struct Spelled {
  uint32_t hash;
  uint32_t read;
  uint32_t pos;
};

struct SpelledKmers {
  using Entry = Spelled;
  int k;
  const std::vector<DNASeq>& reads;
  uint32_t firstId;

  const char* textOf(const Spelled& e) const { return reads[e.read - firstId].seq + e.pos; }
  uint32_t hash(const Spelled& e) const { return e.hash; }
  bool less(const Spelled& a, const Spelled& b) const {
    if (a.hash != b.hash) return a.hash < b.hash;
    int c = std::memcmp(textOf(a), textOf(b), static_cast<size_t>(k));
    if (c != 0) return c < 0;
    return occurrenceLess(a.read, a.pos, b.read, b.pos);
  }
  bool same(const Spelled& a, const Spelled& b) const {
    return a.hash == b.hash && std::memcmp(textOf(a), textOf(b), static_cast<size_t>(k)) == 0;
  }
  // As for packed k-mers, but the radix sort has only the hash: runs of
  // equal hash are put in text order afterwards.
  void sortBucket(Spelled* first, Spelled* last, uint32_t base, unsigned lowBits,
                  std::vector<Spelled>& scratch, std::vector<uint32_t>& hist) const {
    const size_t n = static_cast<size_t>(last - first);
    if (n > scratch.size()) {
      std::sort(first, last, [this](const Spelled& a, const Spelled& b) { return less(a, b); });
      return;
    }
    const uint32_t lowMask = static_cast<uint32_t>((uint64_t{1} << lowBits) - 1);
    radixSort(first, n, scratch.data(), lowBits,
              [&](const Spelled& e) { return (e.hash - base) & lowMask; }, hist);
    const size_t len = static_cast<size_t>(k);
    sortEqualHashRuns(
        first, last, [](const Spelled& a, const Spelled& b) { return a.hash == b.hash; },
        [&](const Spelled& a, const Spelled& b) { return std::memcmp(textOf(a), textOf(b), len) == 0; },
        [&](const Spelled& a, const Spelled& b) { return std::memcmp(textOf(a), textOf(b), len) < 0; });
  }
  // The k-mer in its read; buf is not needed.
  std::string_view text(const Spelled& e, TextBuffer&) const { return {textOf(e), static_cast<size_t>(k)}; }
  // Texts are read from all over the read file, one per distinct k-mer.
  void prefetch(const Spelled& e) const { __builtin_prefetch(textOf(e)); }
  // The hash adds up the k-mer's 16-base groups, each packed two bits per
  // base with its first base lowest: with those packed values at every
  // position of a read at hand, a hash is one addition per group.
  template <class F>
  void forEach(F&& f) const {
    std::vector<uint32_t> group;  // group[q]: bases q to q + 15 packed (0 past the end)
    const int full = k / 16;
    const uint32_t partMask = static_cast<uint32_t>((uint64_t{1} << (2 * (k % 16))) - 1);
    for (size_t i = 0; i < reads.size(); ++i) {
      const unsigned char* s = reinterpret_cast<const unsigned char*>(reads[i].seq);
      const int len = reads[i].seq_len;
      const uint32_t id = firstId + static_cast<uint32_t>(i);
      if (len < k) continue;
      group.assign(static_cast<size_t>(len), 0);
      uint32_t packed = 0;
      for (int q = len - 1; q >= 0; --q) {
        const int c = codeOrBreak(s[q]);
        packed = (packed << 2) | static_cast<uint32_t>(c < 0 ? 0 : c);
        group[static_cast<size_t>(q)] = packed;
      }
      int valid = 0;
      for (int p = 0; p < len; ++p) {
        if (codeOrBreak(s[p]) < 0) {
          valid = 0;
          continue;
        }
        if (++valid < k) continue;
        const int st = p - k + 1;
        uint32_t h = 0;
        for (int g = 0; g < full; ++g) h += group[static_cast<size_t>(st + 16 * g)];
        if (partMask) h += group[static_cast<size_t>(st + 16 * full)] & partMask;
        f(Spelled{h, id, static_cast<uint32_t>(st)});
      }
    }
  }
};

template <class Kmers>
void build(const Kmers& kmers, int k, uint64_t hashSt, uint64_t hashEd, KmerPairWriter& out) {
  using Entry = typename Kmers::Entry;

  // Only hashes in [hashSt, hashEd) are kept, and k-mers of k < 16 bases
  // hash below 4^k: the kept values are hashSt + [0, width).
  const unsigned hashBits = k >= 16 ? 32 : 2 * static_cast<unsigned>(k);
  const uint64_t top = std::min(hashEd, uint64_t{1} << hashBits);
  const uint64_t width = hashSt < top ? top - hashSt : 0;
  const uint32_t base = static_cast<uint32_t>(width ? hashSt : 0);
  // One comparison: a hash below hashSt wraps to beyond the width.
  auto kept = [&](const Entry& e) { return uint64_t{kmers.hash(e) - base} < width; };

  // Occurrences are spread into buckets by the top bits of their hash less
  // base (a counting pass, then a placing pass), so each bucket sorts on its
  // own, mostly in cache, and the buckets in order are already in hash
  // order. At most 1024 buckets: the placing pass writes to every bucket at
  // once, and more write streams than that thrash the caches and the TLB.
  unsigned spanBits = 0;  // kept values less base fit in spanBits bits
  while (spanBits < 32 && (uint64_t{1} << spanBits) < width) ++spanBits;
  uint64_t all = 0;  // occurrences if no k-mer were broken
  for (const DNASeq& r : kmers.reads)
    if (r.seq_len >= k) all += static_cast<uint64_t>(r.seq_len - k + 1);
  // Those expected in the range, for choosing the number of buckets.
  const uint64_t bound = static_cast<uint64_t>(static_cast<double>(all) * static_cast<double>(width) /
                                               static_cast<double>(uint64_t{1} << hashBits));
  unsigned bits = 0;
  while (bits < spanBits && bits < 10 && (bound >> bits) > 128) ++bits;
  const unsigned shift = spanBits - bits;
  auto bucketOf = [&](const Entry& e) { return uint64_t{kmers.hash(e) - base} >> shift; };

  // ends[b] first counts bucket b - 1, then becomes the start of bucket b,
  // and after placing the end of bucket b.
  std::vector<uint64_t> ends((size_t{1} << bits) + 1, 0);
  kmers.forEach([&](const Entry& e) {
    if (kept(e)) ++ends[bucketOf(e) + 1];
  });
  for (size_t b = 1; b < ends.size(); ++b) ends[b] += ends[b - 1];
  const uint64_t n = ends.back();
  // Not zero-filled: every slot is written by the placing pass, which
  // writes to every bucket at once and so touches pages all over.
  HugePageArray<Entry> entries(n);
  kmers.forEach([&](const Entry& e) {
    if (kept(e)) entries[ends[bucketOf(e)]++] = e;
  });

  // Scratch for sorting a bucket, up to a size that keeps it small beside
  // the entries; a larger bucket sorts in place.
  uint64_t largest = 0;
  for (size_t b = 0, begin = 0; b + 1 < ends.size(); begin = ends[b], ++b)
    largest = std::max(largest, ends[b] - begin);
  std::vector<Entry> scratch(std::min<uint64_t>(largest, std::max<uint64_t>(1 << 20, n / 64)));
  std::vector<uint32_t> hist;
  for (size_t b = 0, begin = 0; b + 1 < ends.size(); begin = ends[b], ++b)
    kmers.sortBucket(entries.get() + begin, entries.get() + ends[b], base, shift, scratch, hist);

  TextBuffer text;
  for (uint64_t i = 0; i < n;) {
    uint64_t j = i + 1;
    if (i + 16 < n) kmers.prefetch(entries[i + 16]);
    while (j < n && kmers.same(entries[i], entries[j])) ++j;
    if (j - i > UINT32_MAX)
      throw Failure(out.indexPath() + ": a k-mer occurs " + std::to_string(j - i) +
                    " times, more than a 32-bit count holds; build smaller read ranges");
    out.entry(kmers.text(entries[i], text), static_cast<uint32_t>(j - i));
    for (; i < j; ++i) out.record(entries[i].read, entries[i].pos);
  }
  out.finish();
}

}  // namespace

void writeKmerTable(const std::vector<DNASeq>& reads, uint32_t firstId, int k, OutputFile& hash,
                    OutputFile& index, uint64_t hashSt, uint64_t hashEd) {
  KmerPairWriter out(hash, index);
  if (k <= 32)
    build(PackedKmers{k, reads, firstId}, k, hashSt, hashEd, out);
  else
    build(SpelledKmers{k, reads, firstId}, k, hashSt, hashEd, out);
}
