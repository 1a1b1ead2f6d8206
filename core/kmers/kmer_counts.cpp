#include "kmers/kmer_counts.h"

#include <map>
#include <string>

#include "base/failure.h"
#include "base/mmap_file.h"
#include "base/parallel_for.h"
#include "kmers/kmer_hash_pair.h"

namespace {

// Adds the counts of one pair to counts, with every check readKmerCounts
// names.
void appendKmerCounts(const char* hashFile, const char* indexFile, KmerCounts& counts) {
  MMAP hash(hashFile);
  MMAP index(indexFile);
  // Scans locate ranges by entry 0's length, so every entry must have it.
  IndexWalk walk(index, true);
  uint64_t records = 0;
  while (!walk.done()) {
    // Hash ids on the command line are 32-bit, and a range end must be able
    // to name the end of the index.
    if (walk.entries() == UINT32_MAX)
      throw Failure(index.path() + ": more than " + std::to_string(UINT32_MAX - 1) +
                    " entries, more than 32-bit hash ids can number");
    const uint32_t count = walk.next().count;
    counts.add(count);
    records += count;
  }
  requireRecords(hash, index.path(), records);
}

}  // namespace

KmerCounts readKmerCounts(const char* hashFile, const char* indexFile) {
  KmerCounts counts;
  appendKmerCounts(hashFile, indexFile, counts);
  return counts;
}

KmerCounts readKmerCounts(const std::vector<KmerTableFiles>& tables, unsigned threads) {
  KmerCounts all;
  std::vector<KmerCounts> pairs(tables.size());
  parallelFor(tables.size(), threads, [&](size_t t) {
    appendKmerCounts(tables[t].hash.c_str(), tables[t].index.c_str(), pairs[t]);
  });
  all.appendTables(pairs);
  return all;
}

void KmerCounts::appendTables(std::vector<KmerCounts>& pairs) {
  uint64_t small = small_.size(), large = large_.size();
  for (const KmerCounts& pair : pairs) {
    small += pair.small_.size();
    large += pair.large_.size();
  }
  small_.reserve(small);
  large_.reserve(large);
  for (KmerCounts& pair : pairs) {
    small_.insert(small_.end(), pair.small_.begin(), pair.small_.end());
    large_.insert(large_.end(), pair.large_.begin(), pair.large_.end());
    endTable();
    pair = KmerCounts();
  }
}

std::vector<CountBin> countHistogram(const KmerCounts& counts) {
  // Dense for the counts that matter for the peak, a map for the rare rest.
  constexpr uint32_t kDense = 1 << 16;
  std::vector<uint64_t> dense(kDense, 0);
  std::map<uint32_t, uint64_t> sparse;
  counts.forEach([&](uint32_t c) {
    if (c < kDense)
      ++dense[c];
    else
      ++sparse[c];
  });
  std::vector<CountBin> bins;
  for (uint32_t c = 0; c < kDense; ++c)
    if (dense[c]) bins.push_back({c, dense[c]});
  for (const auto& [c, n] : sparse) bins.push_back({c, n});
  return bins;
}
