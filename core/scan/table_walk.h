// The one-thread walk of the k-mer table: k-mer after k-mer in index-file
// order, every pair of its occurrences tested from the smaller read and
// kept in both reads' rows (a NeighborRows of layout L). The plain scan of
// olapscan, and olaptune's, whose first reads are those of its read range.
#pragma once

#include <cstdint>
#include <vector>

#include "reads/mmap_reads.h"
#include "scan/kmer_walk.h"
#include "scan/neighbor_rows.h"
#include "scan/neighbor_scan.h"

template <ListLayout L>
class TableWalk final : public NeighborScan {
 public:
  // params of the plain scan or olaptune's (readRange), not of the
  // read-range mode; the reads are compared from bases. listener, when
  // given, hears progress and huge k-mers.
  TableWalk(const MMAPReads& reads, WalkedReads bases, const ScanParams& params, ScanListener* listener);

  void scan(const HashMMAP& kmers, uint32_t ihash_st) override;
  void write(NeighborSetDumper& out) const override;
  std::vector<uint64_t> unstoredPairs() const override;
  uint64_t unstoredCount() const override { return unstoredCount_; }
  uint64_t cappedReads() const override { return rows_.fullRows(); }

 private:
  using Rows = NeighborRows<L>;
  struct Occurrence {
    uint32_t read;
    uint32_t pos;
  };

  void collect(const HashMMAP& kmers, const KmerAt& kmer);
  void pairInOrder();
  void pairByRead();
  // The pair steps for occurrence a as first read and b as second, once the
  // neighbors of a's read are known not to hold b's read at this offset;
  // at is where b's read stands, or would go, among them.
  void visit(const Occurrence& a, const Occurrence& b, uint32_t at);
  // The pair steps for an alignment that cannot be stored: the pair is
  // tested, unless counted already, and counted when it passes. Kept out of
  // the hot path, which meets it only for reads longer than 127 bases.
  [[gnu::noinline]] void unstorable(const Occurrence& a, const Occurrence& b);
  // Whether the read keeps a map (olaptune: only reads of the read range).
  bool keepsMap(uint32_t id) const {
    return !params_.readRange || (params_.read_st <= id && id < params_.read_ed);
  }
  // The rows are every read's from 0: a read's slot is its id.
  unsigned char* rowOf(uint32_t id) { return rows_.atSlot(id); }

  const MMAPReads& reads_;  // for its name and read count: the texts are bases_'
  WalkedReads bases_;
  ScanParams params_;
  KmerWalk walk_;
  Rows rows_;
  // Buffers of the current k-mer, kept between k-mers to reuse their memory.
  std::vector<Occurrence> first_;   // occurrences acting as first reads
  std::vector<Occurrence> second_;  // occurrences acting as second reads (olaptune)
  std::vector<uint64_t> order_;     // (read, index) keys for sorting by read
  std::vector<Occurrence> sorted_;  // second reads sorted by read, stable
  // Per first read, the second reads of its unstorable pairs, ascending;
  // empty until the first one is found.
  std::vector<std::vector<uint32_t>> unstored_;
  uint64_t unstoredCount_ = 0;
};
