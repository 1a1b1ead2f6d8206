// The neighbor scan shared by olapscan and olaptune: every two reads that
// share a k-mer of a hash range are tested for overlap at the k-mer's offset,
// and the passing alignments are kept per read and written as a list file.
#pragma once

#include <cstdint>
#include <vector>

#include "block_pool.h"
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
  ~NeighborScan() = default;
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
  // What the scan keeps per read is one block of pool_: the read's length
  // (int32), the number of its neighbors (uint32) and, for a read that keeps
  // a map, its neighbors in ascending id as six-byte entries laid out as in
  // a list file (id little-endian, offset, nerr). Blocks up to 64 bytes
  // (nine neighbors) lie within one cache line, so that for most reads one
  // line serves both the checks of collect and the pair loop. A read that
  // keeps no map (olaptune, outside its range) gets a block of 8 bytes.
  struct Occurrence {
    uint32_t read;
    uint32_t pos;
  };

  void collect(const HashMMAP& kmers, const HashMMAP::ConstIterator& kmer, uint32_t hashId);
  // Asks for the blocks of reads further on in the range; left is the
  // number of bytes from record to the end of the range's records. Always
  // inlined: a call of its own has no effect the compiler must keep (a
  // prefetch changes no memory), so it was dropped as dead code.
  [[gnu::always_inline]] inline void prefetch(const unsigned char* record, unsigned long long left) const;
  void pairInOrder();
  void pairByRead();
  // The pair steps for occurrence a as first read and b as second, once the
  // neighbors of a's read are known not to hold b's read at this offset;
  // at is where b's read stands, or would go, among them.
  void visit(const Occurrence& a, const Occurrence& b, uint32_t at);
  // Whether the read keeps a map (olaptune: only reads of the read range).
  bool keepsMap(uint32_t id) const {
    return !params_.readRange || (params_.read_st <= id && id < params_.read_ed);
  }
  unsigned char* newRow(uint32_t id);
  const char* textOf(uint32_t id) const;
  // Stores the entry (id, info) of read `read` at position at, where id is
  // (found) or would go (not found); the block may move.
  void store(uint32_t read, uint32_t at, bool found, uint32_t id, NeighborInfo info);
  void put(uint32_t read, uint32_t id, NeighborInfo info);

  const MMAPReads& reads_;
  ScanParams params_;
  BlockPool pool_;
  std::vector<unsigned char*> rows_;  // per read: its block, null until the read is met
  // Buffers of the current k-mer, kept between k-mers to reuse their memory.
  std::vector<Occurrence> first_;   // occurrences acting as first reads
  std::vector<Occurrence> second_;  // occurrences acting as second reads
  std::vector<uint64_t> order_;     // (read, index) keys for sorting by read
  std::vector<Occurrence> sorted_;  // second reads sorted by read, stable
};
