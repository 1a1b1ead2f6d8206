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

  // Scans every k-mer of kmers' range, in index-file order. An occurrence
  // whose read is not in the read file, or whose position is not inside its
  // read, is a Failure naming the hash id, the read and the position.
  // ihash_st is the hash id of the range's first entry, for messages.
  void scan(const HashMMAP& kmers, uint32_t ihash_st);

  // Writes every non-empty map in ascending read id and closes the file.
  void write(NeighborSetDumper& out) const;

 private:
  struct Entry {
    uint32_t id;
    NeighborInfo info;
  };
  // The neighbors of one read, in ascending id.
  using Row = std::vector<Entry>;

  struct Occurrence {
    uint32_t read;
    uint32_t pos;
    DNASeq seq;
  };

  void collect(const HashMMAP& kmers, const HashMMAP::ConstIterator& kmer, uint32_t hashId);
  void pairAll();
  // The map of read id, or null when the read keeps none (olaptune, outside
  // the read range).
  Row* rowOf(uint32_t id) {
    if (!params_.readRange) return &rows_[id];
    if (id < params_.read_st || id - params_.read_st >= rows_.size()) return nullptr;
    return &rows_[id - params_.read_st];
  }
  static bool full(const Row& row) { return row.size() > NeighborSet::MaxNNeighbors; }
  static void put(Row& row, uint32_t id, NeighborInfo info);

  const MMAPReads& reads_;
  ScanParams params_;
  std::vector<Row> rows_;  // olapscan: one per read; olaptune: one per read of the range
  std::vector<int32_t> lengths_;  // per read; -1 until first met
  // Buffers of the current k-mer, kept between k-mers to reuse their memory.
  std::vector<Occurrence> first_;   // occurrences acting as first reads
  std::vector<Occurrence> second_;  // occurrences acting as second reads
};
