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

  const uint64_t all = kmerOccurrences(lengths, k);

  std::vector<Share> shares(threads);
  for (unsigned t = 0; t < threads; ++t)
    shares[t] = {static_cast<uint32_t>(uint64_t{n} * t / threads), static_cast<uint32_t>(uint64_t{n} * (t + 1) / threads)};
  // The k-mers of a share in read order, each read's in position order: a
  // packed read's straight from its words, a read with other bytes as the
  // table build walks its bytes (such bytes break k-mers).
  const uint64_t kmerMask = k == 32 ? ~uint64_t{0} : (uint64_t{1} << (2 * k)) - 1;
  auto walkShare = [&](const Share& share, auto&& f) {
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
  };

  // The table in rounds, each a run of buckets (ranges of hash values, in
  // order): the rounds in order are the table in order, and only a round's
  // occurrences are held, kOccurrenceWords records each. Buckets sort on their own,
  // mostly in cache (as kmerbuild's buckets).
  // A run of the buckets takes part of the hash range, its records all
  // of that part's (the table's records there, in order).
  const unsigned bucketBits = bucketBitsFor(all, k);
  const unsigned bucketShift = hashBitsOf(k) - bucketBits;  // hash >> bucketShift: the bucket
  const size_t allBuckets = size_t{1} << bucketBits;
  const size_t fromBucket = std::min(run.first, allBuckets), endBucket = std::min(run.end, allBuckets);
  out.bucketShift = bucketShift;
  auto bucketOf = [&](uint64_t r) { return static_cast<size_t>(uint64_t{packedHash(r)} >> bucketShift); };

  // One counting pass for every round: each thread's occurrences per bucket.
  std::vector<std::vector<uint64_t>> at(threads, std::vector<uint64_t>(allBuckets));
  parallelFor(threads, threads, [&](size_t t) {
    uint64_t* c = at[t].data();
    walkShare(shares[t], [&](const Packed& e) { ++c[bucketOf(e.r)]; });
  });
  std::vector<uint64_t> inBucket(allBuckets);
  for (size_t g = 0; g < allBuckets; ++g)
    for (unsigned t = 0; t < threads; ++t) inBucket[g] += at[t][g];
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
  out.records = std::make_unique<HugePageArray<Rec>>(words);
  std::vector<size_t> roundEnd;  // the bucket after each round's last
  for (uint64_t built = 0, g = fromBucket; g < endBucket;) {
    uint64_t round = inBucket[g++];
    while (g < endBucket && built + (occWords + 1) * (round + inBucket[g]) <= words) round += inBucket[g++];
    built += round;
    roundEnd.push_back(g);
  }

  std::vector<uint64_t> bucketStart, bucketUsed;
  std::vector<std::vector<uint32_t>> bucketCounts;
  Rec* const records = out.records->get();

  for (size_t round = 0; round < roundEnd.size(); ++round) {
    if (stop && stop()) return false;
    const size_t first = round == 0 ? fromBucket : roundEnd[round - 1];
    const size_t buckets = roundEnd[round] - first;
    bucketStart.assign(buckets + 1, 0);
    bucketUsed.assign(buckets, 0);
    bucketCounts.resize(std::max(bucketCounts.size(), buckets));
    // Each thread's occurrences of a bucket go after those of the shares
    // before it.
    uint64_t total = 0;
    for (size_t b = 0; b < buckets; ++b) {
      bucketStart[b] = total;
      for (unsigned t = 0; t < threads; ++t) {
        const uint64_t c = at[t][first + b];
        at[t][first + b] = total;
        total += c;
      }
    }
    bucketStart[buckets] = total;
    // The round's records end where its occurrences start: the copy of a
    // bucket's records into the table never meets them.
    static_assert(alignof(Occ) <= alignof(Rec));
    Occ* const e = reinterpret_cast<Occ*>(records + words - occWords * total);
    parallelFor(threads, threads, [&](size_t t) {
      uint64_t* const place = at[t].data();
      walkShare(shares[t], [&](const Packed& p) {
        const size_t g = bucketOf(p.r);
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

template bool buildKmerRecords<uint32_t>(const PackedReads&, const std::vector<int>&, int, unsigned, unsigned,
                                         KmerRecords<uint32_t>&, uint64_t, const std::function<bool()>&, BucketRun);
template bool buildKmerRecords<uint64_t>(const PackedReads&, const std::vector<int>&, int, unsigned, unsigned,
                                         KmerRecords<uint64_t>&, uint64_t, const std::function<bool()>&, BucketRun);
