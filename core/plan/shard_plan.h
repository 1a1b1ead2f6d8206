// How a run is cut into pieces that can work side by side: the coverage
// bound of the scan, hash-id ranges of about equal scan work, and read-id
// ranges of about equal size for the merge. olapplan prints such a plan and
// olaprun follows it, so both cut the work the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/id_range.h"
#include "kmers/kmer_counts.h"
#include "plan/coverage_bound.h"

// Expected scan work of one k-mer: each pair of its occurrences is tested,
// so count * count, nothing when the coverage filter skips it (max_cov > 0
// and count >= 3 * max_cov), plus 1 for walking the entry.
double scanWork(uint32_t count, int max_cov);

// At most `shards` consecutive hash-id ranges covering all entries, each
// with about the same scan work: range i ends where the running work comes
// nearest to i / shards of the total. No range is empty: with fewer entries
// than shards there is one range per entry, and an index without entries
// gives no range at all.
std::vector<IdRange> scanShards(const KmerCounts& counts, int max_cov, uint32_t shards);

// At most `pieces` consecutive ranges of about equal size covering [0, n):
// range i is [i * n / k, (i + 1) * n / k) with k = min(pieces, n). None is
// empty; n = 0 gives none. Used for the read ranges of the merge and of
// k-mer building.
std::vector<IdRange> equalRanges(uint64_t n, uint32_t pieces);

// Whether the coverage filter of the scans skips a k-mer of this count.
bool coverageSkips(uint32_t count, int max_cov);

// What the coverage filter takes away: a read whose every k-mer is skipped
// gets no neighbor at all, which users must be told.
struct SkippedByCoverage {
  uint64_t kmers = 0;        // index entries skipped
  uint64_t occurrences = 0;  // their records in the hash file
  // Reads that occur in at least one k-mer, all of them skipped; counted
  // only from the hash file, so unknown until then.
  std::optional<uint64_t> reads;
  bool operator==(const SkippedByCoverage&) const = default;
};

struct ShardPlan {
  uint64_t kmers = 0;  // index entries
  uint64_t reads = 0;  // reads in the read file
  int max_cov = 0;     // passed to olapscan; 0: no k-mer is skipped
  bool autoCov = false;
  CoverageChoice coverage;  // how the automatic bound was found
  // The k-mers' occurrence counts the plan was made from (the report draws
  // them); not part of the plan's text.
  std::vector<CountBin> histogram;
  SkippedByCoverage skipped;
  std::vector<IdRange> scans;
  std::vector<IdRange> merges;
  // Read ranges of about equal size, one per read-range scan (olapscan
  // -list_st/-list_ed over the whole table), as many as scan shards.
  std::vector<IdRange> lists;
};

// max_cov < 0 asks for the automatic bound. Counts the skipped k-mers and
// occurrences, not the skipped reads (see countSkippedReads).
ShardPlan makePlan(const KmerCounts& counts, uint64_t reads, int max_cov, uint32_t shards,
                   uint32_t merges);

// makePlan less its hash-id ranges: the plan of a table of several parts,
// or of one built in memory, whose builder counts the skipped reads.
ShardPlan planWithoutScans(const KmerCounts& counts, uint64_t reads, int max_cov, uint32_t shards,
                           uint32_t merges);

// The same from the histogram of the counts (CountBin, ascending): what the
// cluster road's plan sums from its count jobs.
ShardPlan planFromHistogram(std::vector<CountBin> histogram, uint64_t reads, int max_cov, uint32_t shards,
                            uint32_t merges);

// The reads the coverage filter leaves without any k-mer, from one walk over
// the hash file whose counts these are: the reads of kept k-mers are marked
// in one bitset and those of skipped k-mers in another. Nothing is read when
// no k-mer is skipped. A record naming a read id of `reads` or more, or a
// hash file too short for the counts, is a Failure naming the hash file.
uint64_t countSkippedReads(const char* hashFile, const KmerCounts& counts, uint64_t reads, int max_cov);
// The same over the pairs the counts were read from, in order; the pairs
// are walked on up to `threads` threads at once, each holding its own two
// bits per read, and a failure is the one of the first bad pair.
uint64_t countSkippedReads(const std::vector<KmerTableFiles>& tables, const KmerCounts& counts, uint64_t reads,
                           int max_cov, unsigned threads = 1);

// makePlan, with the skipped reads counted from the hash file: the plan
// olapplan prints and olaprun follows.
ShardPlan makeRunPlan(const char* hashFile, const KmerCounts& counts, uint64_t reads, int max_cov,
                      uint32_t shards, uint32_t merges);
// Over a table in several pairs the plan has no hash-id ranges (scans):
// hash ids number the entries of one index file.
ShardPlan makeRunPlan(const std::vector<KmerTableFiles>& tables, const KmerCounts& counts, uint64_t reads,
                      int max_cov, uint32_t shards, uint32_t merges, unsigned threads = 1);

// The plan as text, one item a line, fields separated by tabs:
//   kmers <n>, reads <n>, max_cov <n>, skipped_kmers <n>,
//   skipped_occurrences <n>, skipped_reads <n> (when counted), then
//   "scan <st> <ed>" per scan shard (hash ids), "merge <st> <ed>" per merge
//   range and "list <st> <ed>" per read-range scan (read ids), in order. Lines starting with '#' are comments (the reason for an automatic
//   max_cov).
std::string formatPlan(const ShardPlan& plan);

// A plan as formatPlan writes it, read back from a file (olapdump reports
// what the coverage filter skipped from it). Comment lines and lines of keys
// it does not know are passed over, so the format can gain lines; a known
// line with a malformed value, or a plan without its kmers, reads or
// max_cov line, is a Failure naming the file and the line.
ShardPlan readPlanFile(const std::string& path);
