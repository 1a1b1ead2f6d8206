#include "kmer_records_build.h"

#include <algorithm>
#include <cstring>

#include "le_bytes.h"
#include "packed_kmers.h"
#include "side_by_side.h"

using namespace packed_kmers;

namespace {

// Occurrences of one round at least: below that a round's fixed costs (a
// pass over every read, twice) outweigh the memory it saves.
constexpr uint64_t kRoundOccurrences = uint64_t{1} << 20;
// Rounds at most: each costs every read's k-mers walked twice, as one part
// of kmerbuild does, while the memory of a round falls with their number.
constexpr uint64_t kMostRounds = 8;
// Reads viewed at a time by a walk over a thread's share.
constexpr uint32_t kViewBlock = 4096;

// A thread's contiguous share of the reads: the shares in order keep every
// bucket's occurrences in (read, position) order.
struct Share {
  uint32_t first = 0, end = 0;
};

}  // namespace

void buildKmerRecords(const MMAPReads& reads, const std::vector<int>& lengths, int k, unsigned shift,
                      unsigned threads, KmerRecords& out) {
  const uint32_t n = static_cast<uint32_t>(reads.nRead);
  threads = std::max(1u, threads);
  out.single.reset(new std::atomic<uint8_t>[n]);
  for (uint32_t i = 0; i < n; ++i) out.single[i].store(0, std::memory_order_relaxed);
  out.counts = KmerCounts();
  out.size = 0;

  uint64_t all = 0;  // occurrences if no k-mer were broken
  for (uint32_t id = 0; id < n; ++id)
    if (lengths[id] >= k) all += static_cast<uint64_t>(lengths[id] - k + 1);
  out.records = std::make_unique<HugePageArray<uint32_t>>(std::max<uint64_t>(all, 1));

  std::vector<Share> shares(threads);
  for (unsigned t = 0; t < threads; ++t)
    shares[t] = {static_cast<uint32_t>(uint64_t{n} * t / threads), static_cast<uint32_t>(uint64_t{n} * (t + 1) / threads)};
  // The k-mers of a share, a block of read views at a time.
  auto walkShare = [&](const Share& share, auto&& f) {
    std::vector<DNASeq> views;
    for (uint32_t from = share.first; from < share.end; from += kViewBlock) {
      const uint32_t to = std::min(share.end, from + kViewBlock);
      views.clear();
      for (uint32_t id = from; id < to; ++id)
        views.emplace_back(reads.ReadMem + load_u64(reads.ReadIdx + id) + 1, lengths[id]);
      PackedKmers{k, views, from}.forEach(f);
    }
  };

  // The table in rounds, each a range of hash values: the rounds in order
  // are the table in order, and a round's occurrences are all that is held
  // at 16 bytes each.
  const unsigned hashBits = k >= 16 ? 32 : 2 * static_cast<unsigned>(k);
  const uint64_t space = uint64_t{1} << hashBits;
  const uint64_t rounds =
      std::clamp<uint64_t>((all + kRoundOccurrences - 1) / kRoundOccurrences, 1, std::min(kMostRounds, space));
  const uint64_t perRound = all / rounds + 1;
  unsigned spanBits = 0;
  while ((uint64_t{1} << spanBits) < (space + rounds - 1) / rounds) ++spanBits;
  unsigned bits = 0;  // buckets of a round: as kmerbuild chooses them
  while (bits < spanBits && bits < 10 && (perRound >> bits) > 128) ++bits;
  const unsigned bucketShift = spanBits - bits;
  const size_t buckets = size_t{1} << bits;

  std::unique_ptr<HugePageArray<Packed>> entries;
  std::unique_ptr<HugePageArray<uint32_t>> roundRecords;
  std::vector<std::vector<uint64_t>> at(threads, std::vector<uint64_t>(buckets + 1));
  std::vector<uint64_t> bucketStart(buckets + 1);
  std::vector<uint64_t> bucketUsed(buckets);
  std::vector<std::vector<uint32_t>> bucketCounts(buckets);
  uint32_t* const records = out.records->get();
  const std::vector<DNASeq> noReads;
  const PackedKmers kmerOrder{k, noReads, 0};

  for (uint64_t round = 0; round < rounds; ++round) {
    const uint64_t hashSt = space * round / rounds, hashEd = space * (round + 1) / rounds;
    const uint32_t base = static_cast<uint32_t>(hashSt);
    const uint64_t width = hashEd - hashSt;
    auto kept = [&](const Packed& e) { return uint64_t{kmerOrder.hash(e) - base} < width; };
    auto bucketOf = [&](const Packed& e) { return uint64_t{kmerOrder.hash(e) - base} >> bucketShift; };

    // Counted by every thread for its share, then placed: each thread's
    // occurrences of a bucket after those of the shares before it.
    runSideBySide(threads, threads, [&](size_t t) {
      std::vector<uint64_t>& c = at[t];
      std::fill(c.begin(), c.end(), 0);
      walkShare(shares[t], [&](const Packed& e) {
        if (kept(e)) ++c[bucketOf(e)];
      });
    });
    uint64_t total = 0;
    for (size_t b = 0; b < buckets; ++b) {
      bucketStart[b] = total;
      for (unsigned t = 0; t < threads; ++t) {
        const uint64_t c = at[t][b];
        at[t][b] = total;
        total += c;
      }
    }
    bucketStart[buckets] = total;
    if (!entries || entries->size() < total) {
      entries.reset();
      roundRecords.reset();
      entries = std::make_unique<HugePageArray<Packed>>(std::max<uint64_t>(total + total / 8, 1));
      roundRecords = std::make_unique<HugePageArray<uint32_t>>(entries->size());
    }
    Packed* const e = entries->get();
    runSideBySide(threads, threads, [&](size_t t) {
      std::vector<uint64_t>& place = at[t];
      walkShare(shares[t], [&](const Packed& p) {
        if (kept(p)) e[place[bucketOf(p)]++] = p;
      });
    });

    // Each bucket sorted into table order and made records, beside the
    // others; the records of a bucket land where its occurrences began.
    uint64_t largest = 0;
    for (size_t b = 0; b < buckets; ++b) largest = std::max(largest, bucketStart[b + 1] - bucketStart[b]);
    std::atomic<size_t> nextBucket{0};
    uint32_t* const rr = roundRecords->get();
    runSideBySide(threads, threads, [&](size_t) {
      std::vector<Packed> scratch(std::min<uint64_t>(largest, std::max<uint64_t>(1 << 16, total / 64)));
      std::vector<uint32_t> hist;
      for (size_t b = nextBucket++; b < buckets; b = nextBucket++) {
        Packed* first = e + bucketStart[b];
        Packed* last = e + bucketStart[b + 1];
        kmerOrder.sortBucket(first, last, base, bucketShift, scratch, hist);
        uint32_t* to = rr + bucketStart[b];
        std::vector<uint32_t>& counts = bucketCounts[b];
        counts.clear();
        for (Packed* i = first; i != last;) {
          Packed* j = i + 1;
          while (j != last && j->r == i->r) ++j;
          const uint64_t count = static_cast<uint64_t>(j - i);
          // Fewer than kFirst occurrences in all: a count fits.
          counts.push_back(static_cast<uint32_t>(count));
          if (count == 1) {
            out.single[i->read].store(1, std::memory_order_relaxed);
          } else {
            *to++ = (i->read << shift | i->pos) | KmerRecords::kFirst;
            for (++i; i != j; ++i) *to++ = i->read << shift | i->pos;
          }
          i = j;
        }
        bucketUsed[b] = static_cast<uint64_t>(to - (rr + bucketStart[b]));
      }
    });
    for (size_t b = 0; b < buckets; ++b) {
      std::memcpy(records + out.size, rr + bucketStart[b], 4 * bucketUsed[b]);
      out.size += bucketUsed[b];
      for (uint32_t c : bucketCounts[b]) out.counts.add(c);
    }
  }
  // Past the records built, the room reserved for occurrences that came in
  // k-mers of one occurrence, or were broken, goes back.
  out.records->releaseFrom(out.size);
}
