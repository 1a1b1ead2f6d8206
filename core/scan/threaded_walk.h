// The read-range walk split among threads that share one process's table
// and read file (olapscan -threads where the read-by-read pairing
// declines): each thread is a RangeWalk that keeps the rows of its blocks
// of reads and takes every pair whose smaller read is its own, walking the
// table in order as one thread does. A pair's entry is therefore decided by
// one thread, in the one-thread walk's order, and the lists equal that
// walk's byte for byte; the entries seen from the larger read are mirrored
// in when the lists are written.
//
// The cap is the exception: which pairs a full read refuses depends on the
// order of all its pairs, which the threads do not share. So the threads
// count every read's neighbors, stop as soon as one passes the cap, and the
// tables are then walked again in one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scan/neighbor_scan.h"
#include "scan/range_walk.h"

template <ListLayout L>
class ThreadedWalk final : public NeighborScan {
 public:
  // params of the plain scan or of the read-range mode (not olaptune's);
  // threads of at least 2. Only the listener hears progress and huge
  // k-mers, from the first thread.
  ThreadedWalk(const MMAPReads& reads, const ScanParams& params, ScanListener* listener, unsigned threads);

  void scan(const HashMMAP& kmers, uint32_t ihash_st) override;
  void finish() override;
  void write(NeighborSetDumper& out) const override;
  std::vector<uint64_t> unstoredPairs() const override;
  uint64_t unstoredCount() const override;
  uint64_t cappedReads() const override;

  // Whether the threads stopped and one thread walked again (after finish).
  bool walkedAgain() const { return single_ != nullptr; }

 private:
  struct Walked {
    const HashMMAP* kmers;
    uint32_t ihash_st;
  };
  const RangeWalk<L>& ownerOf(uint32_t id) const;

  const MMAPReads& reads_;
  ScanParams params_;  // as given: the one-thread walk's
  ScanListener* listener_;
  uint32_t first_ = 0, end_ = 0;  // the range of reads listed
  unsigned blockBits_ = 0;        // the threads' reads come in blocks of 2^blockBits_
  std::unique_ptr<PackedReads> bases_;  // the reads every thread compares
  std::unique_ptr<ThreadedWalkShare> share_;
  std::vector<std::unique_ptr<RangeWalk<L>>> threads_;
  std::vector<Walked> walked_;  // every table handed to scan(), in order
  std::unique_ptr<NeighborScan> single_;  // the walk again in one thread
};
