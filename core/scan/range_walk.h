// The read-range walk of the k-mer table (olapscan -list_st/-list_ed): the
// table walked whole, rows only for the reads of the range, every pair
// with at least one of them taken as the plain walk takes it, and each read
// applying the pair to its own row, capped on its own, so that the lists of
// consecutive ranges put together are the list of all reads. Also each
// thread of the threaded walk (threaded_walk.h), which owns blocks of the
// range's reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "reads/mmap_reads.h"
#include "scan/kmer_walk.h"
#include "scan/neighbor_rows.h"
#include "scan/neighbor_scan.h"

// What the threads of a threaded walk share: per read of the range, its
// neighbors found so far on both sides, and a flag set when one of them
// passes the cap (or a thread fails), which stops them all.
struct ThreadedWalkShare {
  explicit ThreadedWalkShare(uint32_t reads) : neighbors(new std::atomic<uint32_t>[reads]) {
    for (uint32_t i = 0; i < reads; ++i) neighbors[i].store(0, std::memory_order_relaxed);
  }
  std::unique_ptr<std::atomic<uint32_t>[]> neighbors;
  // Read by every thread at every k-mer: a cache line of its own.
  alignas(64) std::atomic<bool> stop{false};
  // The length of every read of the range, from the range's first read on
  // (the packed reads' lengths): most partners of a thread's reads are other
  // threads' reads. When all have one length (reads as sequenced, untrimmed)
  // it is sameLength, which spares a look-up per record.
  alignas(64) const int32_t* lengths = nullptr;
  int32_t sameLength = -1;
};

// One thread of a threaded walk: the range's reads go to the threads in
// blocks of 2^blockBits, round robin, and this is thread `index` of
// `threads`. Each pair is taken by the thread of its smaller read alone (of
// its larger when the smaller is outside the range), which keeps the
// pair's entry in its own row only; the mirrored entries are written
// afterwards.
struct WalkThread {
  uint32_t index = 0;
  uint32_t threads = 0;
  unsigned blockBits = 12;
  ThreadedWalkShare* share = nullptr;
};

template <ListLayout L>
class RangeWalk final : public NeighborScan {
 public:
  // params of the read-range mode; the reads are compared from bases. As
  // one thread of a threaded walk (thread given) the pages walked are left
  // to the caller, which walks them in every thread. listener, when given,
  // hears progress and huge k-mers.
  RangeWalk(const MMAPReads& reads, WalkedReads bases, const ScanParams& params, ScanListener* listener,
            const WalkThread* thread = nullptr);

  void scan(const HashMMAP& kmers, uint32_t ihash_st) override;
  void write(NeighborSetDumper& out) const override;
  std::vector<uint64_t> unstoredPairs() const override;
  uint64_t unstoredCount() const override { return unstoredCount_; }
  uint64_t cappedReads() const override { return rows_.fullRows(); }

  // As a thread: the entries kept in the row of read id, one of this
  // thread's; null (and size 0) when it has none.
  const unsigned char* rowEntries(uint32_t id, uint32_t& size) const;
  // As a thread: each pair once as unstoredPairs() has it, unsorted.
  void appendUnstoredPairs(std::vector<uint64_t>& keys) const;

 private:
  using Rows = NeighborRows<L>;
  // An occurrence with what its pairs need of its read.
  struct Occurrence {
    uint32_t read;
    uint32_t pos;
    int32_t length;   // kUnknownLength for a read outside the range
    uint32_t active;  // 1: the read is in the range and was not full when collected
  };
  // Reads outside the range are measured only when a pair is tested: most
  // of their occurrences meet pairs stored already, and looking up every
  // length would touch the read file's offset table at random.
  static constexpr int32_t kUnknownLength = -1;
  // Where an entry would go in a row, when not known.
  static constexpr uint32_t kNoPlace = UINT32_MAX;

  // Whether any occurrence is active (else the k-mer changes nothing).
  bool collect(const HashMMAP& kmers, const KmerAt& kmer);
  // The walks over the occurrences, each pair taken when one of its sides
  // is active (its read in the range and not full).
  void pairInOrder();
  void pairByRead();
  // As a thread, a k-mer whose records are ordered by read and hold no read
  // below the range, none of this thread's reads able to fill up: its pairs
  // taken from the records in place, without gathering the occurrences.
  void pairOwnRecords();
  // The pair (a, b), a.read <= b.read, sideA and sideB telling whether the
  // row of a's read, of b's read takes part. atA: where b's read stands or
  // would go in a's row, kNoPlace when not known.
  void event(const Occurrence& a, const Occurrence& b, bool sideA, bool sideB, uint32_t atA);
  // The neighbor test of the alignment for x's row, whose entry for y's
  // read is or would go at `at`; stores it when it passes and is new or
  // strictly better. The mismatches stored, or -1 when nothing was.
  int apply(const Occurrence& x, const Occurrence& y, uint32_t at);
  [[gnu::noinline]] void unstorable(const Occurrence& a, const Occurrence& b);
  // The length of an occurrence's read, checked against its position.
  int32_t lengthOf(const Occurrence& o) const;
  // The length of a read outside the range, its text checked.
  int32_t outsideLength(uint32_t id) const;
  unsigned char* newRow(uint32_t id) { return rows_.newRow(id, bases_.lengths()[id], true); }
  // Stores as NeighborRows does; as a thread, a new entry counts for both
  // reads (the mirrored one, written after the walk, for its read now).
  void store(uint32_t read, uint32_t at, bool found, uint32_t id, WideNeighborInfo info) {
    if (rows_.store(read, at, found, id, info) && split_) counted(read, id);
  }
  void put(uint32_t read, uint32_t id, WideNeighborInfo info) {
    if (rows_.put(read, id, info) && split_) counted(read, id);
  }
  void counted(uint32_t read, uint32_t id);
  void countNeighbor(uint32_t id);

  const MMAPReads& reads_;  // for its name and read count: the texts are bases_'
  WalkedReads bases_;
  ScanParams params_;
  KmerWalk walk_;
  const bool split_;  // one thread of a threaded walk
  ThreadedWalkShare* share_ = nullptr;
  Rows rows_;
  // As a thread: the share's read lengths, the pointer copied here, since
  // they are read for nearly every record and the threads write near the
  // share.
  int32_t sameLength_ = -1;
  const int32_t* lengths_ = nullptr;
  std::vector<Occurrence> occ_, occSorted_;  // the k-mer's occurrences
  std::vector<uint32_t> activeAt_;           // where the active ones stand among the sorted
  std::vector<uint64_t> order_;              // (read, index) keys for sorting by read
  bool ownFast_ = false;
  const unsigned char* ownRecords_ = nullptr;  // from the first of this thread's reads on
  uint32_t ownCount_ = 0;
  // Per slot: the read's partners above it and those below the range, each
  // pair at its smaller read when that one is in the range, of its
  // unstorable pairs, ascending.
  std::vector<std::vector<uint32_t>> unstored_;
  uint64_t unstoredCount_ = 0;
};
