// Generated data sets for checking and timing the neighbor scans: reads cut
// from one random genome (so they overlap), with mutations, N bases, repeats,
// tandem repeats inside reads and copies of one read, and the k-mer hash
// file pair of all their k-mers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

struct ScanDataShape {
  uint32_t seed = 1;
  int genomeLen = 2000;
  int nReads = 200;
  int minLen = 40;
  int maxLen = 100;
  double mutation = 0.01;   // chance of a substituted base in a read
  double nRate = 0.0;       // chance of an N in a read
  int repeatLen = 0;        // a segment of the genome copied elsewhere ...
  int repeatCopies = 0;     // ... this many times
  int tandemReads = 0;      // reads made of one short unit repeated
  int copies = 0;           // extra reads that are copies of read 0
  int K = 12;
  bool shuffle = false;     // records of a k-mer in random order, not by read
};

struct ScanData {
  std::vector<std::string> reads;
  std::vector<testing_support::KmerEntry> entries;  // in index order
};

ScanData makeScanData(const ScanDataShape& shape);

// Writes reads.bin, hash.bin and index.bin into folder.
void writeScanData(const ScanData& data, const std::string& folder);
