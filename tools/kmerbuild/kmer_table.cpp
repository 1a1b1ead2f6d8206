#include "kmer_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "failure.h"
#include "le_bytes.h"

namespace {

// Base codes as the k-mer hash uses them; -1 breaks a k-mer.
constexpr std::array<int8_t, 256> makeCodes() {
  std::array<int8_t, 256> c{};
  for (auto& x : c) x = -1;
  c['A'] = 0;
  c['C'] = 1;
  c['G'] = 2;
  c['T'] = 3;
  return c;
}
constexpr std::array<int8_t, 256> kCode = makeCodes();

// The four letters of each byte of a packed k-mer (first base lowest).
constexpr std::array<std::array<char, 4>, 256> makeLetters() {
  std::array<std::array<char, 4>, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 4; ++i) t[b][i] = "ACGT"[(b >> (2 * i)) & 3];
  return t;
}
constexpr std::array<std::array<char, 4>, 256> kLetters = makeLetters();

bool occurrenceLess(uint32_t read1, uint32_t pos1, uint32_t read2, uint32_t pos2) {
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

struct PackedKmers {
  using Entry = Packed;
  int k;
  const std::vector<DNASeq>& reads;
  uint32_t firstId;

  uint32_t hash(const Packed& e) const {
    return static_cast<uint32_t>(e.r) + static_cast<uint32_t>(e.r >> 32);
  }
  // Text order of k-mers of one length is the order of the packed value
  // with the first base most significant: reverse the 2-bit groups.
  uint64_t textKey(uint64_t r) const {
    r = ((r >> 2) & 0x3333333333333333ULL) | ((r & 0x3333333333333333ULL) << 2);
    r = ((r >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((r & 0x0F0F0F0F0F0F0F0FULL) << 4);
    return __builtin_bswap64(r) >> (64 - 2 * k);
  }
  bool less(const Packed& a, const Packed& b) const {
    if (a.r != b.r) {
      uint32_t ha = hash(a), hb = hash(b);
      if (ha != hb) return ha < hb;
      return textKey(a.r) < textKey(b.r);
    }
    return occurrenceLess(a.read, a.pos, b.read, b.pos);
  }
  bool same(const Packed& a, const Packed& b) const { return a.r == b.r; }
  void text(const Packed& e, char* out) const {
    char letters[32];
    for (int byte = 0; byte < (k + 3) / 4; ++byte)
      std::memcpy(letters + 4 * byte, kLetters[(e.r >> (8 * byte)) & 0xFF].data(), 4);
    std::memcpy(out, letters, static_cast<size_t>(k));
  }
  template <class F>
  void forEach(F&& f) const {
    const unsigned top = 2 * static_cast<unsigned>(k - 1);
    for (size_t i = 0; i < reads.size(); ++i) {
      const unsigned char* s = reinterpret_cast<const unsigned char*>(reads[i].seq);
      const int len = reads[i].seq_len;
      const uint32_t id = firstId + static_cast<uint32_t>(i);
      uint64_t r = 0;
      int valid = 0;  // bases since the last byte that breaks k-mers
      for (int p = 0; p < len; ++p) {
        int c = kCode[s[p]];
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
  void text(const Spelled& e, char* out) const {
    std::memcpy(out, textOf(e), static_cast<size_t>(k));
  }
  template <class F>
  void forEach(F&& f) const {
    for (size_t i = 0; i < reads.size(); ++i) {
      const unsigned char* s = reinterpret_cast<const unsigned char*>(reads[i].seq);
      const int len = reads[i].seq_len;
      const uint32_t id = firstId + static_cast<uint32_t>(i);
      int valid = 0;
      for (int p = 0; p < len; ++p) {
        if (kCode[s[p]] < 0) {
          valid = 0;
          continue;
        }
        if (++valid < k) continue;
        const int st = p - k + 1;
        uint32_t h = 0;
        for (int j = 0; j < k; ++j)
          h += static_cast<uint32_t>(kCode[s[st + j]]) << (2 * (j % 16));
        f(Spelled{h, id, static_cast<uint32_t>(st)});
      }
    }
  }
};

template <class Kmers>
void build(const Kmers& kmers, int k, OutputFile& hashOut, OutputFile& indexOut) {
  using Entry = typename Kmers::Entry;

  // Occurrences are spread into buckets by the top bits of their hash (a
  // counting pass, then a placing pass), so each bucket is small and sorts
  // in cache, and the buckets in order are already in hash order.
  const unsigned hashBits = k >= 16 ? 32 : 2 * static_cast<unsigned>(k);
  uint64_t bound = 0;  // occurrences if no k-mer were broken
  for (const DNASeq& r : kmers.reads)
    if (r.seq_len >= k) bound += static_cast<uint64_t>(r.seq_len - k + 1);
  unsigned bits = 0;
  while (bits < hashBits && bits < 20 && (bound >> bits) > 128) ++bits;
  const unsigned shift = hashBits - bits;
  auto bucketOf = [&](const Entry& e) { return static_cast<uint64_t>(kmers.hash(e)) >> shift; };

  // ends[b] first counts bucket b - 1, then becomes the start of bucket b,
  // and after placing the end of bucket b.
  std::vector<uint64_t> ends((size_t{1} << bits) + 1, 0);
  kmers.forEach([&](const Entry& e) { ++ends[bucketOf(e) + 1]; });
  for (size_t b = 1; b < ends.size(); ++b) ends[b] += ends[b - 1];
  const uint64_t n = ends.back();
  std::vector<Entry> entries(n);
  kmers.forEach([&](const Entry& e) { entries[ends[bucketOf(e)]++] = e; });

  auto less = [&](const Entry& a, const Entry& b) { return kmers.less(a, b); };
  for (size_t b = 0, begin = 0; b + 1 < ends.size(); begin = ends[b], ++b)
    std::sort(entries.begin() + static_cast<ptrdiff_t>(begin),
              entries.begin() + static_cast<ptrdiff_t>(ends[b]), less);

  indexOut.writeU32(0);  // the entry count, known at the end
  std::string entry(static_cast<size_t>(k) + 5, '\0');
  uint64_t distinct = 0;
  for (uint64_t i = 0; i < n;) {
    uint64_t j = i + 1;
    while (j < n && kmers.same(entries[i], entries[j])) ++j;
    if (j - i > UINT32_MAX)
      throw Failure(indexOut.path() + ": a k-mer occurs " + std::to_string(j - i) +
                    " times, more than a 32-bit count holds; build smaller read ranges");
    if (++distinct > UINT32_MAX)
      throw Failure(indexOut.path() +
                    ": more distinct k-mers than a 32-bit entry count holds; build smaller "
                    "read ranges");
    kmers.text(entries[i], entry.data());
    store_u32(entry.data() + k + 1, static_cast<uint32_t>(j - i));
    indexOut.write(entry.data(), entry.size());
    for (; i < j; ++i) {
      unsigned char rec[8];
      store_u32(rec, entries[i].read);
      store_u32(rec + 4, entries[i].pos);
      hashOut.write(rec, 8);
    }
  }
  unsigned char header[4];
  store_u32(header, static_cast<uint32_t>(distinct));
  indexOut.overwrite(0, header, 4);
}

}  // namespace

void writeKmerTable(const std::vector<DNASeq>& reads, uint32_t firstId, int k, OutputFile& hash,
                    OutputFile& index) {
  if (k <= 32)
    build(PackedKmers{k, reads, firstId}, k, hash, index);
  else
    build(SpelledKmers{k, reads, firstId}, k, hash, index);
}
