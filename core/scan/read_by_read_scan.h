// The engine of olapscan -threads: a scan of every read under a coverage
// bound copies the tables' records into memory (RecordTable), four bytes
// each, and pairs the reads read by read (ReadPairing) with the lists of
// the table walk, byte for byte. Where that declines the tables are walked
// in threads instead (ThreadedWalk): a share of the reads (the copy would
// hold nearly every k-mer whatever the share), no coverage bound (a k-mer
// without bound, told of as the walk meets it), olaptune's scan, a read
// passing the cap, an alignment no entry can hold, a damaged table or read
// file, records too many for four bytes each, or a machine without the
// memory for the copy.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "scan/neighbor_scan.h"
#include "scan/read_pairing.h"
#include "scan/record_table.h"

template <ListLayout L>
class ReadByReadScan final : public NeighborScan {
 public:
  // As ThreadedWalk: params of the plain scan or the read-range mode,
  // threads of at least 2.
  ReadByReadScan(const MMAPReads& reads, const ScanParams& params, ScanListener* listener, unsigned threads);
  ~ReadByReadScan() override;

  void scan(const HashMMAP& kmers, uint32_t ihash_st) override;
  void finish() override;
  void write(NeighborSetDumper& out) const override;
  std::vector<uint64_t> unstoredPairs() const override;
  uint64_t unstoredCount() const override;
  uint64_t cappedReads() const override;

  // Whether the pairs were taken read by read (after finish); false when
  // the threaded walk gave the lists.
  bool pairedReadByRead() const { return !walk_; }

 private:
  void walkInstead();
  void tick(uint64_t kmersDone);

  const MMAPReads& reads_;
  ScanParams params_;
  ScanListener* listener_;
  unsigned threads_;
  std::vector<RecordTable<uint32_t>::Table> tables_;
  std::unique_ptr<RecordTable<uint32_t>> table_;
  std::unique_ptr<ReadPairing<L, uint32_t>> pairing_;
  // The threaded walk, when it gives the lists instead.
  std::unique_ptr<NeighborScan> walk_;
  // Progress: the k-mers copied, told now and then by one thread.
  std::atomic<bool> ticking_{false};
  std::chrono::steady_clock::time_point nextReport_;
};
