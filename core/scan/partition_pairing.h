// One partition job of the cluster road: the records of one hash partition
// of the k-mer table built from the packed reads, the k-mers the plan
// skips dropped, every read paired on the alignments that are the
// partition's own (those whose first shared k-mer not skipped lies in it),
// and its entries written split by read range: for each range a list file
// of that range's reads, its entries toward larger partners and the
// mirrored ones. The files of one range merged in partition order (earlier
// files win ties) are the range's part of the in-memory road's list.
// docs/design.md, "The cluster road".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reads/mmap_reads.h"
#include "reads/packed_reads.h"
#include "scan/neighbor_scan.h"

struct PartitionPairing {
  ScanParams params;  // K (at most 32), h, e, the layout
  int max_cov = 0;    // the plan's, above 0
  uint32_t partition = 0, partitions = 1;
  unsigned threads = 1;
  // The plan's skipped k-mers, packed, in table order (the earlier
  // partitions' tell which alignments are theirs; the partition's own are
  // checked against what it drops).
  std::vector<uint64_t> skipped;
  // The list files of the read ranges, rangeCuts(reads, files.size()) apart:
  // prefix + "neighbors_" + suffix + ".list" each.
  std::string fpre;
  std::vector<std::string> fsufs;
  unsigned positionBits = 0;  // as InMemoryScan's (tests)
  std::function<void(const std::string&)> told;
};

// The first read of each of `ranges` read ranges of n reads, and n: range i
// is [i * n / ranges, (i + 1) * n / ranges), some of them empty when there
// are fewer reads than ranges.
std::vector<uint32_t> rangeCuts(uint64_t n, uint32_t ranges);

// The job: its files written and closed. A Declined where the road cannot
// serve (an alignment no list entry holds, records or places past their
// bytes), a Failure when the skipped k-mers are not those of these reads.
void pairPartition(const MMAPReads& reads, const PartitionPairing& job, const std::string& skippedName);
// The same of reads packed already (a packed file's, packed_file.h), named
// readsName in messages: no read file is read.
void pairPartition(const PackedReads& reads, const std::string& readsName, const PartitionPairing& job,
                   const std::string& skippedName);
