/*
 * Merges the counts of separate hash partitions into one plan, and stores the k-mers that plan
 * skips in a small binary file. planFromPartitions sums the histograms, lets planFromHistogram
 * settle the coverage bound, and only then picks the k-mers to skip from the partitions' frequent
 * ones, since no partition can know the final bound alone. writeSkippedKmers and readSkippedKmers
 * share one field order, a fixed header and then eight bytes a k-mer, so a change to one has to be
 * made in the other.
 */
#include "plan/partition_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "base/failure.h"
#include "base/le_bytes.h"
#include "base/output_file.h"

uint32_t frequentThreshold(const std::vector<CountBin>& histogram, int maxCov) {
  // Tripled in 64 bits and then capped, so that a very large bound cannot wrap round to a small
  // threshold.
  if (maxCov > 0) return static_cast<uint32_t>(std::min<uint64_t>(3ULL * static_cast<uint64_t>(maxCov), UINT32_MAX));
  // UINT32_MAX stands for "nothing kept as frequent"; planFromPartitions words its message by it.
  if (maxCov == 0) return UINT32_MAX;
  const CoverageChoice own = autoMaxCov(histogram);
  if (own.max_cov <= 0) return UINT32_MAX;
  // The table's bound may lie a little below the partition's: its peak
  // comes from other k-mers of the same genome.
  const uint64_t bound = 3ULL * static_cast<uint64_t>(own.max_cov);
  // An own bound of 20 gives 60 - 10 = 50; one of 1 gives 3 - 0 = 3, as the division rounds down.
  return static_cast<uint32_t>(std::max<uint64_t>(1, bound - bound / 6));
}

PartitionPlan planFromPartitions(const std::vector<PartitionCounts>& counts, const std::vector<std::string>& names) {
  if (counts.empty()) throw Failure("no partition's counts given");
  const PartitionCounts& first = counts[0];
  PartitionPlan out;
  out.K = first.K;
  out.partitions = first.partitions;
  // Together with the check of c.partition against its position below, this rules out a missing or
  // repeated partition.
  if (counts.size() != first.partitions)
    throw Failure(names[0] + ": partition " + std::to_string(first.partition) + " of " +
                  std::to_string(first.partitions) + ", but " + std::to_string(counts.size()) +
                  " partitions' counts are given");
  // Ordered by count, so the histogram built from it ascends, with one bin per count: 5 entries of
  // count 3 in one partition and 7 in another become a single bin of 12.
  std::map<uint32_t, uint64_t> summed;
  for (size_t i = 0; i < counts.size(); ++i) {
    const PartitionCounts& c = counts[i];
    const std::string& name = names[i];
    if (c.partition != i)
      throw Failure(name + ": holds the counts of partition " + std::to_string(c.partition) + ", not of partition " +
                    std::to_string(i) + " (give the partitions in order)");
    if (c.partitions != first.partitions || c.K != first.K || c.reads != first.reads || c.readsDigest != first.readsDigest || c.maxCov != first.maxCov)
      throw Failure(name + ": counted with other settings than " + names[0] + " (K, partitions, reads or -max_cov)");
    for (const CountBin& b : c.histogram) summed[b.count] += b.entries;
  }
  std::vector<CountBin> histogram;
  for (const auto& [count, entries] : summed) histogram.push_back({count, entries});
  // A negative maxCov is settled here, from the whole table's histogram, so the code below reads
  // out.plan.max_cov and not first.maxCov.
  out.plan = planFromHistogram(std::move(histogram), first.reads, first.maxCov, 1, 1);
  const int maxCov = out.plan.max_cov;
  if (maxCov <= 0)
    throw Declined("no k-mer is skipped, so a k-mer's pairs are not bounded: the table files' road serves this data");
  const uint64_t bound = 3ULL * static_cast<uint64_t>(maxCov);
  for (size_t i = 0; i < counts.size(); ++i) {
    // With a bound of 20 skipping starts at 60: a partition that kept k-mers from 50 serves, one
    // that kept them from 70 lacks those of 60 to 69.
    if (counts[i].frequentFrom > bound)
      throw Declined(names[i] + ": the partition kept the k-mers of " +
                     (counts[i].frequentFrom == UINT32_MAX ? std::string("no count")
                                                           : std::to_string(counts[i].frequentFrom) + " occurrences or more") +
                     " as ones the bound may skip, but the bound of the whole table skips from " + std::to_string(bound) +
                     ": count again with -max_cov " + std::to_string(maxCov));
    for (const auto& [kmer, count] : counts[i].frequent)
      if (count >= bound) out.skipped.push_back(kmer);
  }
  // The histograms tell how many k-mers reach the bound, the frequent lists tell which; the two
  // must agree before the list is used.
  if (out.skipped.size() != out.plan.skipped.kmers)
    throw Failure(names[0] + ": the partitions' frequent k-mers (" + std::to_string(out.skipped.size()) +
                  " skipped) do not match their histograms (" + std::to_string(out.plan.skipped.kmers) + ")");
  out.skippedSorted = out.skipped;
  std::sort(out.skippedSorted.begin(), out.skippedSorted.end());
  return out;
}

namespace {

constexpr char kMagic[8] = {'O', 'L', 'K', 'S', 'K', 'I', 'P', '1'};
// 44 bytes, where the k-mers begin; the offsets 8, 12, 20, 28, 32 and 36 in readSkippedKmers
// follow from these sizes.
constexpr size_t kHeadBytes = 8 + 4 + 8 + 8 + 4 + 4 + 8;

}  // namespace

void writeSkippedKmers(const std::string& path, const SkippedKmers& s) {
  OutputFile out(path);
  out.write(kMagic, sizeof kMagic);
  out.writeU32(s.K);
  out.writeU64(s.reads);
  out.writeU64(s.readsDigest);
  out.writeU32(static_cast<uint32_t>(s.maxCov));
  out.writeU32(s.partitions);
  out.writeU64(s.kmers.size());
  for (uint64_t k : s.kmers) out.writeU64(k);
  out.commit();
}

SkippedKmers readSkippedKmers(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(path + ": cannot open the skipped k-mers: " + std::strerror(errno));
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Failure(path + ": read failed");
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    throw Failure(path + ": not a file of skipped k-mers (countplan writes them)");
  if (bytes.size() < kHeadBytes) throw Failure(path + ": cut short: no whole header of the skipped k-mers");
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  SkippedKmers s;
  s.K = load_u32(p + 8);
  s.reads = load_u64(p + 12);
  s.readsDigest = load_u64(p + 20);
  s.maxCov = static_cast<int32_t>(load_u32(p + 28));
  s.partitions = load_u32(p + 32);
  const uint64_t n = load_u64(p + 36);
  // Compared by dividing the bytes at hand, as 8 * n could overflow for a damaged n. It has to
  // come before the resize, which then cannot ask for more than the file holds. Three k-mers take
  // 44 + 24 = 68 bytes.
  if ((bytes.size() - kHeadBytes) % 8 != 0 || (bytes.size() - kHeadBytes) / 8 != n)
    throw Failure(path + ": cut short or too long: " + std::to_string(n) + " skipped k-mers announced, " +
                  std::to_string(bytes.size() - kHeadBytes) + " bytes follow");
  s.kmers.resize(n);
  for (uint64_t i = 0; i < n; ++i) s.kmers[i] = load_u64(p + kHeadBytes + 8 * i);
  return s;
}
