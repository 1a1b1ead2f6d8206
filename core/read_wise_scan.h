// A split scan that takes the pairs read by read rather than k-mer by
// k-mer. The table walk costs every pair of reads one look-up in a row of
// stored neighbors per k-mer they share (about sixty for two reads that
// overlap), each look-up a miss on rows spread over the whole memory. Here
// the table's records are first copied into memory, four bytes each, and
// every read of the range gets the places of its own records. A thread then
// gathers, for one read, every (partner, offset) its k-mers give, each once
// in a small table that stays in the cache, and tests each alignment once.
//
// The lists are the table walk's byte for byte. The walk keeps, for a pair
// of reads, the first passing alignment in table order and replaces it only
// by one of a strictly lower mismatch rate. So here each (partner, offset)
// keeps the table position of its first meeting, (record of the smaller
// read, record of the larger), and a pair's offsets are tried in that order
// with the same rule. A read's entry for itself is the walk's first meeting
// of the read with itself: offset 0, no mismatch.
//
// What the walk does differently only when it comes into play is left to
// it: a read passing the cap, an alignment no entry can hold, a damaged
// table or read file, no coverage filter (a k-mer without bound), or
// records too many for four bytes each. So is a job with a share of the
// reads (the copy holds nearly every k-mer whatever the share), and a
// machine without the memory for the copy. The scan then runs as the
// threaded table walk (threaded_scan.h) over the same tables.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "huge_page_memory.h"
#include "kmer_records_build.h"
#include "packed_reads.h"
#include "neighbor_scan.h"

template <ListLayout L>
class ReadWiseScan final : public ScanEngine {
 public:
  // As ThreadedScan: params of the one-thread scan (plain or read-range
  // mode, not olaptune's), threads of at least 2. Only a scan of every
  // read of the read file pairs read by read.
  ReadWiseScan(const MMAPReads& reads, const ScanParams& params, ScanListener* listener, unsigned threads);
  ~ReadWiseScan() override;

  // With no table at all: the scan of every read builds the table of k-mers
  // (of params.K <= 32 bases) from the reads in memory, the coverage bound
  // is chosen from its counts, then the pairs are taken read by read. Where
  // this way declines, nothing is left held and the caller builds the
  // table files and scans them instead. params.max_cov is set by pairBuilt.
  struct FromReads {};
  ReadWiseScan(const MMAPReads& reads, const ScanParams& params, unsigned threads, FromReads);
  // Builds the table; counts gets every k-mer's occurrence count in table
  // order. roomPast: words of room past the table, where the build's rounds
  // go and then the places of the pairing (0: as many as a share's places
  // take; fewer make more rounds). False when the records do not fit four
  // bytes each or the memory for them is not there.
  bool buildFromReads(KmerCounts& counts, uint64_t roomPast);
  // Drops the k-mers of 3 * max_cov (> 0) or more occurrences; the reads
  // that occur only in such k-mers are counted in skippedReads. False when
  // a read has more records than a count holds (never from real reads).
  bool dropSkipped(int max_cov, uint64_t& skippedReads);
  // Then pairs the reads. False when what only the table walk does comes
  // into play (an alignment no entry holds), or when `stop` said so.
  bool pairBuilt();
  // Then writes the lists; false, with nothing written, when a read would
  // pass the cap (there the walk refuses pairs in an order only it keeps).
  bool writeBuilt(NeighborSetDumper& out) const;
  // Asked now and then while building and pairing from the reads (from any
  // thread): true stops the work, which then declines.
  void setStopCheck(std::function<bool()> stop) { stop_ = std::move(stop); }

  void scan(const HashMMAP& kmers, uint32_t ihash_st) override;
  void finish() override;
  void write(NeighborSetDumper& out) const override;
  std::vector<uint64_t> unstoredPairs() const override;
  uint64_t unstoredCount() const override;
  uint64_t cappedReads() const override;

  // Whether the pairs were taken read by read (after finish); false when
  // the table walk gave the lists.
  bool tookReadWise() const { return !walk_; }

 private:
  struct Table {
    const HashMMAP* kmers;
    uint32_t ihash_st;
  };
  // A run of a table's entries, copied by one thread.
  struct TableCopy;
  struct Worker;

  // The reads' lengths and the records' packing; false when the records do
  // not fit four bytes.
  bool setUpRecords();
  bool copyTables();
  bool copyRun(TableCopy& copy);
  bool countPlaces();
  void placeShare(uint32_t lo, uint32_t hi);
  bool pairReads();
  void pairRead(uint32_t a, Worker& w);
  // Frees what only the pairing needs (the kept entries stay).
  void dropPairing();
  void walkInstead();
  void tick(uint64_t kmersDone);

  // The record of a read's occurrence: read << shift_ | position, the top
  // bit set on the first record of each k-mer.
  static constexpr uint32_t kFirst = KmerRecords::kFirst;
  uint32_t readOf(uint32_t record) const { return (record & ~kFirst) >> shift_; }
  uint32_t posOf(uint32_t record) const { return record & posMask_; }
  bool inRange(uint32_t id) const { return id - first_ < end_ - first_; }
  const char* textOf(uint32_t id) const;

  const MMAPReads& reads_;
  ScanParams params_;
  ScanListener* listener_;
  unsigned threads_;
  // Whether the pairing counts each read's mirrored entries, to find a read
  // past the cap before the lists are written (the table's way, which can
  // still walk instead); pairing from the reads leaves that to the writer.
  bool countMirrors_ = true;
  uint32_t first_ = 0, end_ = 0;  // the range of reads listed
  std::vector<Table> tables_;
  // The table walk, when it gives the lists instead.
  std::unique_ptr<ScanEngine> walk_;

  unsigned shift_ = 0;
  uint32_t posMask_ = 0;
  std::vector<int32_t> lengths_;  // of every read
  // The reads two bits a base, when the table is built from them: then the
  // read file's pages are handed back and the pairs compare these.
  std::unique_ptr<PackedReads> packed_;
  int32_t sameLength_ = 0;        // all reads' length when they have one, else 0
  // Every record of the scanned k-mers, in table order, each k-mer's by read.
  std::unique_ptr<HugePageArray<uint32_t>> records_;
  uint64_t nRecords_ = 0;
  std::vector<TableCopy> copies_;
  // Per read of the range: how many records it has in the copy, where their
  // places start in places_ (which holds those of one share of the reads),
  // and whether any k-mer scanned holds it.
  std::vector<uint32_t> placeCount_;
  std::vector<uint32_t> placeStart_;
  std::unique_ptr<HugePageArray<uint32_t>> places_;
  // Where the share's places are: past the records (the room the build
  // wrote its rounds in) or in places_.
  uint32_t* placesAt_ = nullptr;
  // The reads of the share in the order they are paired, with their first
  // place (read | first place << 32).
  std::vector<uint64_t> order_;
  std::unique_ptr<std::atomic<uint8_t>[]> met_;
  // Per read of the range: its entries, ascending partner.
  std::vector<const unsigned char*> kept_;
  std::vector<uint32_t> keptSize_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::atomic<bool> giveUp_{false};
  std::function<bool()> stop_;

  // Progress: the k-mers copied so far, told now and then by one thread.
  std::atomic<uint64_t> kmersDone_{0};
  std::atomic<bool> ticking_{false};
  std::chrono::steady_clock::time_point nextReport_;
};
