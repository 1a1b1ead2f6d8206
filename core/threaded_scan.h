// A read-range scan split among threads that share one process's table and
// read file: each thread keeps the rows of its blocks of reads and takes
// every pair whose smaller read is its own, walking the table in order as
// the one-thread scan does. A pair's entry is therefore decided by one
// thread, in the one-thread scan's order, and the lists equal that scan's
// byte for byte; the entries seen from the larger read are mirrored in when
// the lists are written.
//
// The cap is the exception: which pairs a full read refuses depends on the
// order of all its pairs, which the threads do not share. So the threads
// count every read's neighbors, stop as soon as one passes the cap, and the
// range is then scanned again in one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "neighbor_scan.h"

template <ListLayout L>
class ThreadedScan final : public ScanEngine {
 public:
  // params as for the one-thread scan (plain or read-range mode); threads
  // of at least 2. Only the listener hears progress and huge k-mers, from
  // the first thread.
  ThreadedScan(const MMAPReads& reads, const ScanParams& params, ScanListener* listener, unsigned threads);

  void scan(const HashMMAP& kmers, uint32_t ihash_st) override;
  void finish() override;
  void write(NeighborSetDumper& out) const override;
  std::vector<uint64_t> unstoredPairs() const override;
  uint64_t unstoredCount() const override;
  uint64_t cappedReads() const override;

  // Whether the threads stopped and one thread scanned again (after finish).
  bool scannedAgain() const { return single_ != nullptr; }

 private:
  struct Walked {
    const HashMMAP* kmers;
    uint32_t ihash_st;
  };
  const LayoutScan<L>& ownerOf(uint32_t id) const;

  const MMAPReads& reads_;
  ScanParams params_;  // as given: the one-thread scan's
  ScanListener* listener_;
  uint32_t first_ = 0, end_ = 0;  // the range of reads listed
  unsigned blockBits_ = 0;        // the threads' reads come in blocks of 2^blockBits_
  std::unique_ptr<PackedReads> bases_;  // the reads every thread compares
  std::unique_ptr<ScanShare> share_;
  std::vector<std::unique_ptr<LayoutScan<L>>> threads_;
  std::vector<Walked> walked_;  // every table handed to scan(), in order
  std::unique_ptr<LayoutScan<L>> single_;  // the scan again in one thread
};
