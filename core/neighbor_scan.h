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
  // The neighbors of one read: an open-addressing table of six-byte slots
  // (neighbor id, offset, nerr), at most three quarters full, so that the
  // pair loop finds a stored alignment in one or two probes whatever the
  // number of neighbors. A slot whose nerr is -1 is free: stored alignments
  // always carry a count.
  struct Row {
    unsigned char* slots = nullptr;
    uint32_t size = 0;    // stored neighbors
    int32_t length = -1;  // bases of the read; -1 until the read is first met

    // The table grows by doubling, so its capacity follows from the size.
    static uint32_t capacityFor(uint32_t size);
    uint32_t capacity() const { return capacityFor(size); }
    bool full() const { return size > NeighborSet::MaxNNeighbors; }
  };

  // Where id is, or the free slot where it would go.
  struct Probe {
    unsigned char* slot;
    bool found;
  };

  struct Occurrence {
    uint32_t read;
    uint32_t pos;
  };

  void collect(const HashMMAP& kmers, const HashMMAP::ConstIterator& kmer, uint32_t hashId);
  // Asks for the rows of reads further on in the range; left is the number
  // of bytes from record to the end of the range's records.
  void prefetch(const unsigned char* record, unsigned long long left) const;
  void pairInOrder();
  void pairByRead();
  // The pair steps for occurrence a as first read and b as second, after
  // the look-up of b's read in the neighbors of a's read gave `old`.
  void visit(const Occurrence& a, const Occurrence& b, Probe old);
  // Whether the read keeps a map (olaptune: only reads of the read range).
  bool keepsMap(uint32_t id) const {
    return !params_.readRange || (params_.read_st <= id && id < params_.read_ed);
  }
  const char* textOf(uint32_t id) const;
  static Probe find(const Row& row, uint32_t id);
  // Stores info under id at the slot that find gave; the slots may move.
  static void store(Row& row, Probe at, uint32_t id, NeighborInfo info);
  static void put(Row& row, uint32_t id, NeighborInfo info);

  const MMAPReads& reads_;
  ScanParams params_;
  std::vector<Row> rows_;  // one per read of the read file
  // Buffers of the current k-mer, kept between k-mers to reuse their memory.
  std::vector<Occurrence> first_;   // occurrences acting as first reads
  std::vector<Occurrence> second_;  // occurrences acting as second reads
  std::vector<uint64_t> order_;     // (read, index) keys for sorting by read
  std::vector<Occurrence> sorted_;  // second reads sorted by read, stable
};
