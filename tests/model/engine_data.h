// Generated reads and their k-mer table written to a folder and opened as
// the scan engines take them (the table whole and cut into pieces), with
// the model's list over them: what the engines' unit tests compare.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kmers/hash_mmap.h"
#include "reads/mmap_reads.h"
#include "scan/neighbor_scan.h"
#include "scan_data.h"
#include "test_support.h"

class EngineData {
 public:
  // The table in `pieces` hash file pairs, consecutive cuts of the whole.
  explicit EngineData(const ScanDataShape& shape, int pieces = 2);
  EngineData(ScanData data, int pieces);

  // The list engine writes after scanning every piece in order (then
  // finish), in layout; unstored, when given, gets its unstored pairs.
  std::string listOf(NeighborScan& engine, ListLayout layout, std::vector<uint64_t>* unstored = nullptr);
  // The model's list over the whole table with params' h, e, max_cov,
  // layout and, for olaptune (readRange), its read range.
  std::string modelList(const ScanParams& params, std::vector<uint64_t>* unstored = nullptr);

  testing_support::TempDir dir;
  ScanData data;
  std::unique_ptr<MMAPReads> reads;
  std::vector<std::unique_ptr<HashMMAP>> pieces;

 private:
  int written_ = 0;  // lists written so far, each under its own name
};

// Scan settings of the tests: -h 30 -e 0.1, K 12 (as the generated data).
ScanParams engineParams(int maxCov, ListLayout layout = ListLayout::Classic);

// The data the engines are compared on: plain reads of a 3000-base
// sequence; messy ones (records of a k-mer out of read order, Ns, a repeat,
// tandem reads); reads of 150 to 300 bases, with alignments past a one-byte
// offset; and plain reads with 1100 copies of read 0, which pass the cap.
std::vector<ScanDataShape> engineShapes(uint32_t seed, int nReads);

// Reads of one short unit repeated, each with a substitution or two, among
// random reads: two of them pass the test at several offsets, at different
// mismatch rates. K 12; each periodic k-mer occurs about 80 times.
ScanData periodicReads(uint32_t seed);
