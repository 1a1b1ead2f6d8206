// The neighbor scan shared by olapscan and olaptune: every two reads that
// share a k-mer of a hash range are tested for overlap at the k-mer's offset,
// and the passing alignments are kept per read and written as a list file.
#pragma once

#include <cstdint>
#include <vector>

#include "hash_mmap.h"
#include "mmap_reads.h"
#include "neighbor_info.h"
#include "neighbor_set.h"
#include "options.h"

struct ScanParams {
  int K = 10;      // k-mer length; no effect on the test
  int h = 20;      // minimum overlap in bases
  float e = 0.3f;  // largest mismatch fraction
  // Skip k-mers with at least 3 * max_cov occurrences; 0 or less: off.
  int max_cov = 0;
  // olaptune: only reads of [read_st, read_ed) are first reads and get maps;
  // second reads are never tested for being full.
  bool readRange = false;
  uint32_t read_st = 0;
  uint32_t read_ed = 0;
};

// Checks what both scans need on the command line: two -input files, -read,
// -fpre and -fsuf. A UsageError names everything that is missing.
void requireScanOptions(const Options& opt);

// Opens path for reading and closes it again; OpenError with message when
// that fails.
void probeInput(const char* path, const char* message);

class NeighborScan {
 public:
  NeighborScan(const MMAPReads& reads, const ScanParams& params);
  ~NeighborScan();
  NeighborScan(const NeighborScan&) = delete;
  NeighborScan& operator=(const NeighborScan&) = delete;

  // Scans every k-mer of kmers' range, in index-file order. An occurrence
  // whose read is not in the read file, or whose position is not inside its
  // read, is a Failure naming the hash id, the read and the position.
  // ihash_st is the hash id of the range's first entry, for messages.
  void scan(const HashMMAP& kmers, uint32_t ihash_st);

  // Writes every non-empty map in ascending read id and closes the file.
  void write(NeighborSetDumper& out) const;

 private:
  // What the scan keeps per read: its length and its neighbors in ascending
  // id, as one block of `capacity` ids followed by `capacity` alignments.
  // Six bytes per neighbor and no per-entry allocation keep large data sets
  // in memory; the ids alone are what the pair loop walks.
  struct Row {
    unsigned char* block = nullptr;
    uint32_t size = 0;
    int32_t length = -1;  // bases of the read; -1 until the read is first met

    uint32_t* ids() const { return reinterpret_cast<uint32_t*>(block); }
    NeighborInfo* infos() const {
      return reinterpret_cast<NeighborInfo*>(block + 4 * static_cast<size_t>(capacity()));
    }
    // Grown by doubling from 4, so the capacity follows from the size.
    uint32_t capacity() const;
    bool full() const { return size > NeighborSet::MaxNNeighbors; }
  };

  struct Occurrence {
    uint32_t read;
    uint32_t pos;
  };

  void collect(const HashMMAP& kmers, const HashMMAP::ConstIterator& kmer, uint32_t hashId);
  void pairInOrder();
  void pairByRead();
  // One pair step: occurrence a as first read, b as second; at is where b's
  // read stands, or would be inserted, in the neighbors of a's read.
  void visit(const Occurrence& a, const Occurrence& b, uint32_t at);
  // Whether the read keeps a map (olaptune: only reads of the read range).
  bool keepsMap(uint32_t id) const {
    return !params_.readRange || (params_.read_st <= id && id < params_.read_ed);
  }
  const char* textOf(uint32_t id) const;
  static uint32_t lowerBound(const Row& row, uint32_t id);
  static void insert(Row& row, uint32_t at, uint32_t id, NeighborInfo info);
  static void put(Row& row, uint32_t id, NeighborInfo info);

  const MMAPReads& reads_;
  ScanParams params_;
  std::vector<Row> rows_;  // one per read of the read file
  // Buffers of the current k-mer, kept between k-mers to reuse their memory.
  std::vector<Occurrence> first_;   // occurrences acting as first reads
  std::vector<Occurrence> second_;  // occurrences acting as second reads
  std::vector<uint64_t> order_;     // (read, index) keys for sorting by read
  std::vector<Occurrence> sorted_;  // second_ sorted by read, stable
};
