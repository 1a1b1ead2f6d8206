// What a count job of the cluster road leaves for the plan: the histogram
// of the occurrence counts of one hash partition's k-mers, and the k-mers
// of that partition counted often enough that the coverage bound may skip
// them (packed, in table order, with their counts). Small: a histogram of
// a few thousand lines and the repeats of a share of the table.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kmers/kmer_counts.h"

struct PartitionCounts {
  uint32_t K = 0;
  uint32_t partitions = 0;  // P: the hash partitions the table is cut into
  uint32_t partition = 0;   // this one, 0 .. P-1
  uint64_t reads = 0;       // of the read file counted
  uint64_t readsDigest = 0; // readFileDigest of it
  int32_t maxCov = -1;      // the bound asked for (-1: automatic)
  // Every k-mer counted this often or more is in `frequent` (UINT32_MAX: none
  // is; the partition's own spectrum named no bound).
  uint32_t frequentFrom = UINT32_MAX;
  std::vector<CountBin> histogram;
  std::vector<std::pair<uint64_t, uint32_t>> frequent;
};

// Writes the file (under a temporary name until complete); a Failure names
// it when it cannot be written.
void writePartitionCounts(const std::string& path, const PartitionCounts& counts);
// Reads one back, every field checked: a file cut short, of another kind,
// or with counts out of order is a Failure naming the file.
PartitionCounts readPartitionCounts(const std::string& path);
