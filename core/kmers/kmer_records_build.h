// The k-mer table of every read of a read file, built in memory in the form
// the read-by-read scan pairs from: each occurrence a record (four bytes, or
// eight where read << shift | position passes 31 bits), the
// k-mers in the order kmerbuild writes them (hash, then text) and each
// k-mer's records by (read, position). Built this way the table never goes
// to disk: olaprun's scan of all reads needs no table files, no pass that
// writes them and none that reads them back.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/huge_page_memory.h"
#include "kmers/kmer_counts.h"
#include "reads/packed_reads.h"

template <class Rec>
struct KmerRecords {
  // A record is read << shift | position, with this bit set on the first
  // record of each k-mer.
  static constexpr Rec kFirst = Rec{1} << (8 * sizeof(Rec) - 1);
  // The k-mers of two or more occurrences, in table order: `size` records,
  // then room the build wrote its rounds in (its pages written already),
  // for the caller's next use. A block given large enough is built in
  // (its pages written already: none to fault in again).
  std::unique_ptr<HugePageArray<Rec>> records;
  uint64_t size = 0;
  // Per read: whether it occurs in a k-mer of one occurrence, which pairs
  // it with itself only.
  std::unique_ptr<std::atomic<uint8_t>[]> single;
  // Every k-mer's occurrence count, in table order (what a plan reads from
  // the index files).
  KmerCounts counts;
  // The buckets: hash >> bucketShift, and every bucket's occurrences (of
  // all buckets, whatever run was built).
  unsigned bucketShift = 0;
  std::vector<uint64_t> inBucket;
};

// A run of consecutive buckets [first, end): the table's k-mers of that
// part of the hash range, in order. Runs one after another are the table.
struct BucketRun {
  size_t first = 0;
  size_t end = SIZE_MAX;
};

// Records an occurrence takes while the table is built.
template <class Rec>
constexpr uint64_t kOccurrenceWords = sizeof(Rec) == 4 ? 3 : 2;

// Every k-mer's occurrence count in table order, of the k-mers of k bases
// (k <= 32) of every read, what a plan reads from the table: counted as
// buildKmerRecords builds, with no records, in rounds of buckets whose
// occurrences (eight bytes each) fit `bytes` (a bucket at least). False
// when `stop` said so.
bool countKmerOccurrences(const PackedReads& reads, const std::vector<int>& lengths, int k, unsigned threads,
                          uint64_t bytes, KmerCounts& out, const std::function<bool()>& stop = {});
// The buckets a table is built and counted in: hash >> shift is a k-mer's
// bucket, of `count` in all. Taken from the reads' lengths alone, so that
// jobs apart from one another cut the table the same way.
struct KmerBuckets {
  unsigned shift = 0;
  size_t count = 0;
};
KmerBuckets kmerBuckets(const std::vector<int>& lengths, int k);
// The k-mers of a count of `from` or more met by countKmerRun, packed, with
// their counts, in table order.
struct FrequentKmers {
  uint32_t from = UINT32_MAX;
  std::vector<std::pair<uint64_t, uint32_t>> kmers;
};
// countKmerOccurrences of the k-mers of a run of buckets only (their counts
// in table order), and those of them counted `frequent->from` times or
// more when frequent is given.
bool countKmerRun(const PackedReads& reads, const std::vector<int>& lengths, int k, unsigned threads,
                  uint64_t bytes, BucketRun run, KmerCounts& out, FrequentKmers* frequent,
                  const std::function<bool()>& stop = {});
// The reads that have k-mers, every one of them in sortedKmers (packed,
// ascending): those a coverage bound that drops these k-mers leaves without
// any.
uint64_t readsOnlyIn(const PackedReads& reads, const std::vector<int>& lengths, int k, unsigned threads,
                     const std::vector<uint64_t>& sortedKmers);
// How many rounds that takes, the buckets' occurrences given.
size_t countingRounds(const std::vector<uint64_t>& inBucket, uint64_t bytes);

// Occurrences of k-mers of k bases in reads of these lengths, were none
// broken.
uint64_t kmerOccurrences(const std::vector<int>& lengths, int k);

// Builds the table of k-mers of k bases (k <= 32) of every read of reads,
// whose lengths are given, on up to `threads` threads. Every read id shifted
// by `shift`, or'ed with a position below 2^shift, must stay below kFirst.
// Memory: one block of a record per occurrence and roomPast records more
// (at least kOccurrenceWords per occurrence of the largest bucket): the
// table is built in rounds, each a run of hash ranges whose occurrences
// (12 bytes each with four-byte records, 16 with eight)
// fit in the part of the block the table has not reached; with room for a
// third of the occurrences, about five rounds. std::bad_alloc when that
// cannot be had. `stop`, when given, is asked before each round, and true
// ends the build unfinished: false. With a run of buckets, only the k-mers
// of those buckets are built (their occurrences stand for "every" above);
// an empty run only counts every bucket's occurrences.
template <class Rec>
bool buildKmerRecords(const PackedReads& reads, const std::vector<int>& lengths, int k, unsigned shift,
                      unsigned threads, KmerRecords<Rec>& out, uint64_t roomPast, const std::function<bool()>& stop = {},
                      BucketRun run = {});
