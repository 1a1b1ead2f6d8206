// The plan of the cluster road, summed from its count jobs: each job counts
// one hash partition of the k-mers (kmercount) and leaves its histogram and
// the k-mers it counted often enough to be skipped; the plan is the one a
// count of the whole table gives (the histograms add up to the table's),
// and the skipped k-mers are those of the partitions' frequent ones that
// the bound skips. docs/design.md, "The cluster road".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kmers/partition_counts_file.h"
#include "plan/shard_plan.h"

// The count from which a count job keeps a k-mer as one the bound may skip:
// 3 * maxCov when the bound is given (maxCov > 0); with the automatic bound
// (maxCov < 0), a sixth below three times the bound the partition's own
// spectrum names (a hash partition is a random sample of the k-mers, so it
// names about the table's; the plan checks that the table's lies above),
// UINT32_MAX when it names none.
uint32_t frequentThreshold(const std::vector<CountBin>& histogram, int maxCov);

struct PartitionPlan {
  ShardPlan plan;  // as the in-memory road plans: one read range, skipped reads not yet counted
  uint32_t K = 0;
  uint32_t partitions = 0;
  // The k-mers the bound skips, packed, in table order (partition after
  // partition), and ascending, for look-ups.
  std::vector<uint64_t> skipped, skippedSorted;
};

// The plan from every partition's counts, given in partition order (names:
// their files, for the messages). A Failure names the file when a
// partition is missing, repeated or of another K, read count or bound; a
// Declined when the road cannot serve: no k-mer is skipped, or a partition
// kept fewer frequent k-mers than the bound skips (then -max_cov N serves).
PartitionPlan planFromPartitions(const std::vector<PartitionCounts>& counts, const std::vector<std::string>& names);

// The skipped k-mers as the partition jobs take them: a small binary file
// with K, the read count, the bound and the buckets' layout, then the
// k-mers in table order.
struct SkippedKmers {
  uint32_t K = 0;
  uint64_t reads = 0;
  uint64_t readsDigest = 0;  // readFileDigest of the read file
  int32_t maxCov = 0;
  uint32_t partitions = 0;
  std::vector<uint64_t> kmers;  // packed, in table order
};
void writeSkippedKmers(const std::string& path, const SkippedKmers& skipped);
// Every field checked; a file cut short or of another kind is a Failure
// naming it.
SkippedKmers readSkippedKmers(const std::string& path);
