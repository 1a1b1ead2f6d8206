#include "kmers/kmer_records_build.h"

#include <algorithm>
#include <cstring>

#include "base/parallel_for.h"
#include "kmers/packed_kmers.h"

using namespace packed_kmers;

namespace {

// Buckets of the hash at most, 2^this: a few thousand occurrences each at
// bacterial depth, each sorted on its own.
constexpr unsigned kBucketBits = 13;

// An occurrence while the table is built: the packed k-mer and its record
// (read << shift | position), 12 bytes with four-byte records, so that a
// round holds a quarter less than kmerbuild's 16-byte entries.
#pragma pack(push, 4)
template <class Rec>
struct Occurrence {
  uint64_t r;
  Rec record;
};
#pragma pack(pop)
static_assert(sizeof(Occurrence<uint32_t>) == 4 * kOccurrenceWords<uint32_t>);
static_assert(sizeof(Occurrence<uint64_t>) == 8 * kOccurrenceWords<uint64_t>);

// A thread's contiguous share of the reads: the shares in order keep every
// bucket's occurrences in (read, position) order.
struct Share {
  uint32_t first = 0, end = 0;
};

// The hash bits of k-mers of k bases, and the bits of the bucket (its top
// bits): a few thousand occurrences a bucket at bacterial depth.
unsigned hashBitsOf(int k) { return k >= 16 ? 32 : 2 * static_cast<unsigned>(k); }
unsigned bucketBitsFor(uint64_t all, int k) {
  unsigned bucketBits = 0;
  while (bucketBits < hashBitsOf(k) && bucketBits < kBucketBits && (all >> bucketBits) > 128) ++bucketBits;
  return bucketBits;
}

// A share per thread, about equal.
std::vector<Share> sharesOf(uint32_t n, unsigned threads) {
  std::vector<Share> shares(threads);
  for (unsigned t = 0; t < threads; ++t)
    shares[t] = {static_cast<uint32_t>(uint64_t{n} * t / threads), static_cast<uint32_t>(uint64_t{n} * (t + 1) / threads)};
  return shares;
}

// The k-mers of a share in read order, each read's in position order: a
// packed read's straight from its words, a read with other bytes as the
// table build walks its bytes (such bytes break k-mers).
template <class F>
void walkShare(const PackedReads& reads, const std::vector<int>& lengths, int k, const Share& share, F&& f) {
  const uint64_t kmerMask = k == 32 ? ~uint64_t{0} : (uint64_t{1} << (2 * k)) - 1;
  std::vector<DNASeq> view(1);
  for (uint32_t id = share.first; id < share.end; ++id) {
    const int length = lengths[id];
    if (length < k) continue;
    if (reads.packed(id)) {
      for (int p = 0; p + k <= length; ++p)
        f(Packed{reads.bases32(id, static_cast<uint64_t>(p)) & kmerMask, id, static_cast<uint32_t>(p)});
    } else {
      view[0] = DNASeq(reads.bytes(id), length);
      PackedKmers{k, view, id}.forEach(f);
    }
  }
}

// The buckets of the table (ranges of hash values, in order) and, from one
// pass over the reads, each thread's occurrences in each.
struct Buckets {
  unsigned shift = 0;  // hash >> shift: the bucket
  std::vector<std::vector<uint64_t>> at;  // per thread, per bucket
  std::vector<uint64_t> inBucket;
  size_t of(uint64_t r) const { return static_cast<size_t>(uint64_t{packedHash(r)} >> shift); }
};
Buckets countBuckets(const PackedReads& reads, const std::vector<int>& lengths, int k,
                     const std::vector<Share>& shares) {
  Buckets b;
  const unsigned bucketBits = bucketBitsFor(kmerOccurrences(lengths, k), k);
  b.shift = hashBitsOf(k) - bucketBits;
  const size_t allBuckets = size_t{1} << bucketBits;
  const unsigned threads = static_cast<unsigned>(shares.size());
  b.at.assign(threads, std::vector<uint64_t>(allBuckets));
  parallelFor(threads, threads, [&](size_t t) {
    uint64_t* c = b.at[t].data();
    walkShare(reads, lengths, k, shares[t], [&](const Packed& e) { ++c[b.of(e.r)]; });
  });
  b.inBucket.assign(allBuckets, 0);
  for (size_t g = 0; g < allBuckets; ++g)
    for (unsigned t = 0; t < threads; ++t) b.inBucket[g] += b.at[t][g];
  return b;
}

// The ends of rounds of consecutive buckets from `from` on, each taking
// buckets while fits(occurrences so far, occurrences with the next).
template <class Fits>
std::vector<size_t> roundsOf(const std::vector<uint64_t>& inBucket, size_t from, size_t end, Fits&& fits) {
  std::vector<size_t> roundEnd;
  for (size_t g = from; g < end;) {
    uint64_t round = inBucket[g++];
    while (g < end && fits(round, round + inBucket[g])) round += inBucket[g++];
    roundEnd.push_back(g);
  }
  return roundEnd;
}

// Each thread's places in a round of buckets [first, first + buckets): a
// bucket's occurrences after those of the shares before it. Returns where
// each bucket starts (and the round's end).
std::vector<uint64_t> placeRound(Buckets& b, size_t first, size_t buckets) {
  std::vector<uint64_t> bucketStart(buckets + 1, 0);
  uint64_t total = 0;
  for (size_t g = 0; g < buckets; ++g) {
    bucketStart[g] = total;
    for (std::vector<uint64_t>& at : b.at) {
      const uint64_t c = at[first + g];
      at[first + g] = total;
      total += c;
    }
  }
  bucketStart[buckets] = total;
  return bucketStart;
}

}  // namespace

uint64_t kmerOccurrences(const std::vector<int>& lengths, int k) {
  uint64_t all = 0;
  for (int length : lengths)
    if (length >= k) all += static_cast<uint64_t>(length - k + 1);
  return all;
}

template <class Rec>
bool buildKmerRecords(const PackedReads& reads, const std::vector<int>& lengths, int k, unsigned shift,
                      unsigned threads, KmerRecords<Rec>& out, uint64_t roomPast, const std::function<bool()>& stop,
                      BucketRun run) {
  const uint32_t n = static_cast<uint32_t>(lengths.size());
  threads = std::max(1u, threads);
  out.single.reset(new std::atomic<uint8_t>[n]);
  for (uint32_t i = 0; i < n; ++i) out.single[i].store(0, std::memory_order_relaxed);
  out.counts = KmerCounts();
  out.size = 0;

  const std::vector<Share> shares = sharesOf(n, threads);

  // The table in rounds, each a run of buckets (ranges of hash values, in
  // order): the rounds in order are the table in order, and only a round's
  // occurrences are held, kOccurrenceWords records each. Buckets sort on their own,
  // mostly in cache (as kmerbuild's buckets).
  // A run of the buckets takes part of the hash range, its records all
  // of that part's (the table's records there, in order).
  // One counting pass for every round: each thread's occurrences per bucket.
  Buckets bk = countBuckets(reads, lengths, k, shares);
  const std::vector<uint64_t>& inBucket = bk.inBucket;
  const unsigned bucketShift = bk.shift;
  const size_t allBuckets = inBucket.size();
  const size_t fromBucket = std::min(run.first, allBuckets), endBucket = std::min(run.end, allBuckets);
  out.bucketShift = bucketShift;
  out.inBucket = inBucket;

  // One block of memory: the table from its start, and a round's
  // occurrences at its end, in the room the table has
  // not reached yet. Each round costs a pass over every read, so a round
  // takes as many buckets as that room holds: early rounds, with little of
  // the table built, take the most. The room past the table is at least a
  // bucket's occurrences, so that every round holds one.
  uint64_t largestBucket = 0, inRun = 0;
  for (size_t g = fromBucket; g < endBucket; ++g) {
    largestBucket = std::max(largestBucket, inBucket[g]);
    inRun += inBucket[g];
  }
  using Occ = Occurrence<Rec>;
  constexpr uint64_t occWords = kOccurrenceWords<Rec>;
  const uint64_t words = inRun + std::max(roomPast, occWords * largestBucket) + 1;
  if (!out.records || out.records->size() < words) {
    out.records.reset();
    out.records = std::make_unique<HugePageArray<Rec>>(words);
  }
  std::vector<size_t> roundEnd;  // the bucket after each round's last
  for (uint64_t built = 0, g = fromBucket; g < endBucket;) {
    uint64_t round = inBucket[g++];
    while (g < endBucket && built + (occWords + 1) * (round + inBucket[g]) <= words) round += inBucket[g++];
    built += round;
    roundEnd.push_back(g);
  }

  std::vector<uint64_t> bucketUsed;
  std::vector<std::vector<uint32_t>> bucketCounts;
  Rec* const records = out.records->get();

  for (size_t round = 0; round < roundEnd.size(); ++round) {
    if (stop && stop()) return false;
    const size_t first = round == 0 ? fromBucket : roundEnd[round - 1];
    const size_t buckets = roundEnd[round] - first;
    bucketUsed.assign(buckets, 0);
    bucketCounts.resize(std::max(bucketCounts.size(), buckets));
    const std::vector<uint64_t> bucketStart = placeRound(bk, first, buckets);
    const uint64_t total = bucketStart[buckets];
    // The round's records end where its occurrences start: the copy of a
    // bucket's records into the table never meets them.
    static_assert(alignof(Occ) <= alignof(Rec));
    Occ* const e = reinterpret_cast<Occ*>(records + words - occWords * total);
    parallelFor(threads, threads, [&](size_t t) {
      uint64_t* const place = bk.at[t].data();
      walkShare(reads, lengths, k, shares[t], [&](const Packed& p) {
        const size_t g = bk.of(p.r);
        if (g - first < buckets) e[place[g]++] = Occ{p.r, static_cast<Rec>(p.read) << shift | p.pos};
      });
    });

    // Each bucket sorted into table order and made records, beside the
    // others. A bucket's records are written over its own occurrences,
    // which are larger, front to back: never over one not yet read.
    uint64_t largest = 0;
    for (size_t b = 0; b < buckets; ++b) largest = std::max(largest, bucketStart[b + 1] - bucketStart[b]);
    std::atomic<size_t> nextBucket{0};
    parallelFor(threads, threads, [&](size_t) {
      std::vector<Occ> scratch(std::min<uint64_t>(largest, std::max<uint64_t>(1 << 16, total / 64)));
      std::vector<uint32_t> hist;
      for (size_t b = nextBucket++; b < buckets; b = nextBucket++) {
        Occ* from = e + bucketStart[b];
        Occ* const last = e + bucketStart[b + 1];
        // Within a round every bucket's hashes agree above bucketShift.
        sortPackedBucket(from, last, k, 0, bucketShift, scratch, hist,
                         [](const Occ& a, const Occ& b) { return a.record < b.record; });
        unsigned char* const to = reinterpret_cast<unsigned char*>(e + bucketStart[b]);
        uint64_t used = 0;
        auto put = [&](Rec record) { std::memcpy(to + sizeof(Rec) * used++, &record, sizeof(Rec)); };
        std::vector<uint32_t>& counts = bucketCounts[b];
        counts.clear();
        while (from != last) {
          const Occ* j = from + 1;
          while (j != last && j->r == from->r) ++j;
          // A count past four bytes (never from real reads) stays at the
          // largest: the k-mer is skipped either way.
          counts.push_back(static_cast<uint32_t>(std::min<int64_t>(j - from, UINT32_MAX)));
          if (j - from == 1) {
            out.single[from->record >> shift].store(1, std::memory_order_relaxed);
            ++from;
            continue;
          }
          put(from->record | KmerRecords<Rec>::kFirst);
          for (++from; from != j; ++from) put(from->record);
        }
        bucketUsed[b] = used;
      }
    });
    // The buckets' records one after another in the table, copied side by
    // side.
    std::vector<uint64_t> copyTo(buckets);
    for (size_t b = 0; b < buckets; ++b) {
      copyTo[b] = out.size;
      out.size += bucketUsed[b];
      for (uint32_t c : bucketCounts[b]) out.counts.add(c);
    }
    parallelFor(threads, threads, [&](size_t t) {
      for (size_t b = t; b < buckets; b += threads)
        std::memcpy(records + copyTo[b], e + bucketStart[b], sizeof(Rec) * bucketUsed[b]);
    });
  }
  // Past the records, the room is handed on (its pages written already).
  return true;
}

size_t countingRounds(const std::vector<uint64_t>& inBucket, uint64_t bytes) {
  return roundsOf(inBucket, 0, inBucket.size(), [&](uint64_t, uint64_t more) { return 8 * more <= bytes; }).size();
}

bool countKmerOccurrences(const PackedReads& reads, const std::vector<int>& lengths, int k, unsigned threads,
                          uint64_t bytes, KmerCounts& out, const std::function<bool()>& stop) {
  return countKmerRun(reads, lengths, k, threads, bytes, BucketRun{}, out, nullptr, stop);
}

KmerBuckets kmerBuckets(const std::vector<int>& lengths, int k) {
  const unsigned bucketBits = bucketBitsFor(kmerOccurrences(lengths, k), k);
  return KmerBuckets{hashBitsOf(k) - bucketBits, size_t{1} << bucketBits};
}

bool countKmerRun(const PackedReads& reads, const std::vector<int>& lengths, int k, unsigned threads,
                  uint64_t bytes, BucketRun run, KmerCounts& out, FrequentKmers* frequent,
                  const std::function<bool()>& stop) {
  threads = std::max(1u, threads);
  out = KmerCounts();
  if (frequent) frequent->kmers.clear();
  const std::vector<Share> shares = sharesOf(static_cast<uint32_t>(lengths.size()), threads);
  Buckets bk = countBuckets(reads, lengths, k, shares);
  const std::vector<uint64_t>& inBucket = bk.inBucket;
  const size_t fromBucket = std::min(run.first, inBucket.size()), endBucket = std::min(run.end, inBucket.size());
  // Only the k-mers are held, eight bytes each: a round takes the buckets
  // that fit, and costs a pass over the reads.
  const std::vector<size_t> roundEnd =
      roundsOf(inBucket, fromBucket, endBucket, [&](uint64_t, uint64_t more) { return 8 * more <= bytes; });
  uint64_t largestRound = 0;
  for (size_t round = 0, g = fromBucket; round < roundEnd.size(); ++round) {
    uint64_t inRound = 0;
    for (; g < roundEnd[round]; ++g) inRound += inBucket[g];
    largestRound = std::max(largestRound, inRound);
  }
  struct Kmer {
    uint64_t r;
  };
  HugePageArray<Kmer> block(std::max<uint64_t>(largestRound, 1));
  std::vector<std::vector<uint32_t>> bucketCounts;
  std::vector<std::vector<std::pair<uint64_t, uint32_t>>> bucketFrequent;
  for (size_t round = 0; round < roundEnd.size(); ++round) {
    if (stop && stop()) return false;
    const size_t first = round == 0 ? fromBucket : roundEnd[round - 1];
    const size_t buckets = roundEnd[round] - first;
    const std::vector<uint64_t> bucketStart = placeRound(bk, first, buckets);
    Kmer* const e = block.get();
    parallelFor(threads, threads, [&](size_t t) {
      uint64_t* const place = bk.at[t].data();
      walkShare(reads, lengths, k, shares[t], [&](const Packed& p) {
        const size_t g = bk.of(p.r);
        if (g - first < buckets) e[place[g]++] = Kmer{p.r};
      });
    });
    bucketCounts.resize(std::max(bucketCounts.size(), buckets));
    bucketFrequent.resize(std::max(bucketFrequent.size(), buckets));
    uint64_t largest = 0;
    for (size_t b = 0; b < buckets; ++b) largest = std::max(largest, bucketStart[b + 1] - bucketStart[b]);
    std::atomic<size_t> nextBucket{0};
    parallelFor(threads, threads, [&](size_t) {
      std::vector<Kmer> scratch(std::min<uint64_t>(largest, std::max<uint64_t>(1 << 16, bucketStart[buckets] / 64)));
      std::vector<uint32_t> hist;
      for (size_t b = nextBucket++; b < buckets; b = nextBucket++) {
        Kmer* from = e + bucketStart[b];
        Kmer* const last = e + bucketStart[b + 1];
        // Equal k-mers are alike: no order among them to keep.
        sortPackedBucket(from, last, k, 0, bk.shift, scratch, hist, [](const Kmer&, const Kmer&) { return false; });
        std::vector<uint32_t>& counts = bucketCounts[b];
        std::vector<std::pair<uint64_t, uint32_t>>& often = bucketFrequent[b];
        counts.clear();
        often.clear();
        while (from != last) {
          Kmer* j = from + 1;
          while (j != last && j->r == from->r) ++j;
          const uint32_t count = static_cast<uint32_t>(std::min<int64_t>(j - from, UINT32_MAX));
          counts.push_back(count);
          if (frequent && count >= frequent->from) often.push_back({from->r, count});
          from = j;
        }
      }
    });
    for (size_t b = 0; b < buckets; ++b) {
      for (uint32_t c : bucketCounts[b]) out.add(c);
      if (frequent)
        frequent->kmers.insert(frequent->kmers.end(), bucketFrequent[b].begin(), bucketFrequent[b].end());
    }
  }
  return true;
}

uint64_t readsOnlyIn(const PackedReads& reads, const std::vector<int>& lengths, int k, unsigned threads,
                     const std::vector<uint64_t>& sortedKmers) {
  if (sortedKmers.empty()) return 0;
  threads = std::max(1u, threads);
  // A bit per slot of the k-mers' hashes answers most asks: few k-mers are
  // in the set.
  constexpr unsigned kSlotBits = 24;
  auto slotOf = [](uint64_t kmer) { return (kmer * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits); };
  std::vector<uint64_t> bits(size_t{1} << (kSlotBits - 6), 0);
  for (uint64_t kmer : sortedKmers) bits[slotOf(kmer) >> 6] |= uint64_t{1} << (slotOf(kmer) & 63);
  auto in = [&](uint64_t kmer) {
    const uint64_t slot = slotOf(kmer);
    return (bits[slot >> 6] >> (slot & 63) & 1) && std::binary_search(sortedKmers.begin(), sortedKmers.end(), kmer);
  };
  const std::vector<Share> shares = sharesOf(static_cast<uint32_t>(lengths.size()), threads);
  std::vector<uint64_t> found(threads, 0);
  parallelFor(threads, threads, [&](size_t t) {
    // Reads come in order, each one's k-mers together.
    uint32_t current = UINT32_MAX;
    bool all = false;
    uint64_t n = 0;
    walkShare(reads, lengths, k, shares[t], [&](const Packed& p) {
      if (p.read != current) {
        n += current != UINT32_MAX && all;
        current = p.read;
        all = true;
      }
      all = all && in(p.r);
    });
    n += current != UINT32_MAX && all;
    found[t] = n;
  });
  uint64_t sum = 0;
  for (uint64_t n : found) sum += n;
  return sum;
}

template bool buildKmerRecords<uint32_t>(const PackedReads&, const std::vector<int>&, int, unsigned, unsigned,
                                         KmerRecords<uint32_t>&, uint64_t, const std::function<bool()>&, BucketRun);
template bool buildKmerRecords<uint64_t>(const PackedReads&, const std::vector<int>&, int, unsigned, unsigned,
                                         KmerRecords<uint64_t>&, uint64_t, const std::function<bool()>&, BucketRun);
