// The k-mer table in memory as the read-by-read pairing takes it: every
// occurrence of the k-mers paired as a record of Rec (four bytes, or eight
// for more reads or longer ones than four bytes hold), read << shift |
// position, in table order, each k-mer's records by read and the first with
// kFirst set; per read, whether a k-mer of one occurrence holds it (which
// pairs it with itself only); and per run of records, how many of them
// each read has. Built one of two ways: copied from the table files
// (copyTables), or built from the reads (buildFromReads, then dropSkipped).
// It holds every read of the read file.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/huge_page_memory.h"
#include "kmers/hash_mmap.h"
#include "kmers/kmer_records_build.h"
#include "plan/shard_plan.h"
#include "reads/mmap_reads.h"
#include "reads/packed_reads.h"

template <class Rec>
class RecordTable {
 public:
  static constexpr Rec kFirst = KmerRecords<Rec>::kFirst;

  // A run of records, made by one thread: `used` records from `base` on,
  // and how many of them each read has.
  struct Run {
    const HashMMAP* kmers = nullptr;  // copied: the table, its index entries
    uint64_t indexFrom = 0, indexTo = 0, hashFrom = 0;  // [indexFrom, indexTo), records from hashFrom on
    uint64_t base = 0;
    uint64_t used = 0;
    std::vector<uint16_t> counts;
  };
  // One table file pair to copy, and its first hash id.
  struct Table {
    const HashMMAP* kmers;
    uint32_t ihash_st;
  };

  // The records of reads' k-mers, made on up to `threads` threads.
  RecordTable(const MMAPReads& reads, unsigned threads) : reads_(&reads), nRead_(reads.nRead), threads_(threads) {}
  // The same of reads packed already (a packed file's), which packReads
  // takes as they are and the table never frees: no read file is read.
  // copyTables refuses.
  RecordTable(const PackedReads& packed, unsigned threads)
      : given_(&packed), nRead_(packed.lengths().size()), threads_(threads) {}

  // Copies the records of the tables, in order, but those of k-mers of
  // 3 * max_cov (> 0) or more occurrences. progress(kmersDone), now and then
  // from any thread, counts the k-mers copied. False where only the table
  // walk serves: a damaged table or read file (the walk says what is wrong),
  // records too many for a Rec each, or a machine without the memory to
  // spare.
  bool copyTables(const std::vector<Table>& tables, int max_cov, const std::function<void(uint64_t)>& progress);

  // Builds the table of k-mers of K <= 32 bases from the reads, which are
  // packed for it (the read file's pages are then handed back, and the
  // pairs compare the packed reads); counts gets every k-mer's occurrence
  // count in table order. roomPast: words of room past the table, where the
  // build's rounds go and then the places of the pairing (0: as many as a
  // share's places take). False when the records do not fit a Rec
  // each, the memory for them is not there, or `stop` said so.
  // refused() says which.
  bool buildFromReads(int K, uint64_t roomPast, const std::function<bool()>& stop, KmerCounts& counts);
  // Then drops the k-mers of 3 * max_cov (> 0) or more occurrences; the
  // reads that occur only in such k-mers are counted in skippedReads. False
  // when a read has more records than a count holds (never from real reads).
  bool dropSkipped(int max_cov, uint64_t& skippedReads);

  // The table a run of hash buckets at a time (see kmer_records_build.h):
  // the reads measured and packed once (false when the records do not fit
  // a Rec each), then each run built as buildFromReads builds the
  // whole, dropped with dropRecords before the next.
  bool packReads(int K);
  // Every bucket's occurrences, and the shift that makes a hash its bucket.
  std::vector<uint64_t> bucketSizes(int K, unsigned& bucketShift);
  // Every k-mer's occurrence count in table order, counted in rounds whose
  // k-mers (eight bytes each) fit `bytes`; false when `stop` said so.
  bool countAll(int K, uint64_t bytes, const std::function<bool()>& stop, KmerCounts& counts);
  bool buildRun(int K, BucketRun run, uint64_t roomPast, const std::function<bool()>& stop, KmerCounts& counts);
  // Occurrences of k-mers of K bases, were none broken.
  uint64_t occurrences(int K) const;
  // Per read, or'ed in: kInSkipped when it occurs in a k-mer dropped,
  // kKept when in one kept (or of one occurrence). Reads with kInSkipped
  // alone, summed over the runs, are the reads skipped (skippedOnly).
  static constexpr uint8_t kInSkipped = 1, kKept = 2;
  static uint64_t skippedOnly(const std::vector<uint8_t>& flags);
  // dropSkipped that or's the reads' flags in, and adds the k-mers dropped
  // (packed, as the build packs them) to skippedKmers when given.
  bool dropSkipped(int max_cov, std::vector<uint8_t>& flags, std::vector<uint64_t>* skippedKmers);
  // The packed k-mer of K bases at pos of read (once packed); false when a
  // byte breaks it.
  bool kmerAt(uint32_t read, int pos, uint64_t& kmer) const {
    if (packed_->packed(read)) {
      kmer = packed_->bases32(read, static_cast<uint64_t>(pos)) & kmerMask_;
      return true;
    }
    return kmerOfBytes(read, pos, kmer);
  }
  // Before packing: at least this many bits of a record for the position
  // (for tests: read ids past 32 bits on small data).
  void positionBitsAtLeast(unsigned bits) { minShift_ = bits; }
  // Why the last build or packing refused ("" when it did not).
  const std::string& refused() const { return refused_; }

  // Places of a share of the reads at most (four bytes each), and the
  // records of room past the table they take: what the build leaves past
  // the table by default.
  static uint64_t placesShareWords(uint64_t records);
  static uint64_t roomForPlaces(uint64_t places) { return (4 * places + sizeof(Rec) - 1) / sizeof(Rec); }

  uint32_t readOf(Rec record) const { return static_cast<uint32_t>((record & ~kFirst) >> shift_); }
  unsigned shift() const { return shift_; }
  Rec posMask() const { return posMask_; }
  Rec* records() { return records_->get(); }
  const Rec* records() const { return records_->get(); }
  uint64_t size() const { return nRecords_; }
  // The records of room in the block past the records, its pages written.
  uint64_t roomPast() const { return records_->size() - nRecords_; }
  // Hands back the block's pages from word `from` on.
  void releaseFrom(uint64_t from) { records_->releaseFrom(from); }
  const std::vector<Run>& runs() const { return runs_; }
  std::vector<Run>& runs() { return runs_; }
  bool metAlone(uint32_t read) const { return met_[read].load(std::memory_order_relaxed) != 0; }
  const std::vector<int32_t>& lengths() const { return *lengthsOf_; }
  // The packed reads when built from them, else null (compare the read
  // file's texts).
  const PackedReads* packed() const { return packed_; }
  uint32_t reads() const { return static_cast<uint32_t>(nRead_); }

  // Frees the records, keeping the packed reads for the next run; with
  // keepBlock, their block (its pages written) stays for the next run's
  // build to reuse.
  void dropRecords(bool keepBlock = false);
  // Frees it all.
  void drop();

 private:
  // The reads' lengths and the records' packing; false when the records do
  // not fit a Rec.
  bool setUp();
  bool copyRun(Run& run, uint64_t bound, const std::function<void(uint64_t)>& progress);
  bool kmerOfBytes(uint32_t read, int pos, uint64_t& kmer) const;

  const MMAPReads* reads_ = nullptr;   // null: the reads were given packed
  const PackedReads* given_ = nullptr;
  uint64_t nRead_ = 0;
  unsigned threads_;
  unsigned shift_ = 0;
  int kmerLength_ = 0;
  uint64_t kmerMask_ = 0;
  std::string refused_;
  Rec posMask_ = 0;
  unsigned minShift_ = 0;
  std::vector<int32_t> lengths_;  // of every read, when measured here
  const std::vector<int32_t>* lengthsOf_ = &lengths_;  // of every read
  int32_t sameLength_ = 0;        // all reads' length when they have one, else 0
  std::unique_ptr<PackedReads> owned_;  // packed here
  const PackedReads* packed_ = nullptr;  // once packed: owned_ or given_
  std::unique_ptr<HugePageArray<Rec>> records_, spare_;
  uint64_t nRecords_ = 0;
  std::unique_ptr<std::atomic<uint8_t>[]> met_;
  std::vector<Run> runs_;
  std::atomic<uint64_t> kmersDone_{0};
};
