/*
 * Turns k-mer occurrence counts into a ShardPlan: the coverage bound, the tally of what it skips,
 * and the ranges that divide the work. planFromHistogram settles the bound first, because the
 * later steps, scanShards and countSkippedReads, need the settled plan.max_cov and not the
 * request, which is negative for an automatic bound. makeRunPlan adds a walk over the hash files,
 * since counts alone cannot tell which reads lose all their k-mers. formatPlan and readPlanFile
 * carry the plan through text, which brings back the numbers and ranges but neither the histogram
 * nor how the bound was chosen.
 */
#include "plan/shard_plan.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

#include "base/failure.h"
#include "base/le_bytes.h"
#include "base/mmap_file.h"
#include "base/parallel_for.h"
#include "kmers/kmer_hash_pair.h"

bool coverageSkips(uint32_t count, int max_cov) {
  // With max_cov 20 a count of 60 is skipped and one of 59 kept. The product is taken in 64 bits,
  // so three times a large bound does not overflow an int.
  return max_cov > 0 && uint64_t{count} >= 3 * static_cast<uint64_t>(max_cov);
}

double scanWork(uint32_t count, int max_cov) {
  const double c = count;
  // A kept k-mer of 10 occurrences weighs 101, a skipped one 1. The sum is kept in double, as the
  // squares of many large counts could pass 64 bits.
  return 1.0 + (coverageSkips(count, max_cov) ? 0.0 : c * c);
}

std::vector<IdRange> scanShards(const KmerCounts& counts, int max_cov, uint32_t shards) {
  const uint64_t n = counts.size();
  if (n == 0) return {};
  // Zero shards count as one, and there are never more ranges than entries.
  const uint64_t k = std::min<uint64_t>(std::max<uint32_t>(shards, 1), n);

  // The counts are walked twice: no target can be placed before the total is known.
  double total = 0;
  counts.forEach([&](uint32_t c) { total += scanWork(c, max_cov); });

  // bounds[i] is where range i starts; range i - 1 ends there.
  std::vector<uint64_t> bounds(k + 1, 0);
  bounds[k] = n;
  uint64_t next = 1;  // the next boundary to place
  uint64_t j = 0;     // the current entry
  double before = 0;  // work of the entries before j
  counts.forEach([&](uint32_t c) {
    const double after = before + scanWork(c, max_cov);
    // A loop, because one heavy entry can pass several targets at once; the bounds that then
    // coincide are pulled apart further down.
    while (next < k && after >= total * static_cast<double>(next) / static_cast<double>(k)) {
      const double target = total * static_cast<double>(next) / static_cast<double>(k);
      // The boundary goes to the side of entry j whose running work is nearer the target, and
      // after it on a tie. Counts 1, 3, 1 in two shards weigh 2, 10, 2, so the target is 7; entry
      // 1 runs from 2 to 12, a tie, and the ranges are [0, 2) and [2, 3).
      bounds[next++] = (target - before < after - target) ? j : j + 1;
    }
    before = after;
    ++j;
  });
  // Rounding can leave the last targets unmet; they fall at the end.
  while (next < k) bounds[next++] = n;

  // Every range keeps at least one entry.
  for (uint64_t i = 1; i < k; ++i)
    bounds[i] = std::min(std::max(bounds[i], bounds[i - 1] + 1), n - (k - i));
  // The bounds now ascend strictly: each was pushed past the one before, then held to n - (k - i),
  // which leaves an entry for every later range. Bounds 0, 3, 3, 3 over 3 entries become 0, 1, 2,
  // 3.
  std::vector<IdRange> ranges;
  for (uint64_t i = 0; i < k; ++i)
    ranges.push_back({static_cast<uint32_t>(bounds[i]), static_cast<uint32_t>(bounds[i + 1])});
  return ranges;
}

std::vector<IdRange> equalRanges(uint64_t n, uint32_t pieces) {
  if (n == 0) return {};
  // Multiplying before dividing makes each range end exactly where the next starts and spreads the
  // remainder: 10 in 3 pieces gives [0, 3), [3, 6), [6, 10).
  const uint64_t k = std::min<uint64_t>(std::max<uint32_t>(pieces, 1), n);
  std::vector<IdRange> ranges;
  for (uint64_t i = 0; i < k; ++i)
    ranges.push_back({static_cast<uint32_t>(i * n / k), static_cast<uint32_t>((i + 1) * n / k)});
  return ranges;
}

ShardPlan planWithoutScans(const KmerCounts& counts, uint64_t reads, int max_cov, uint32_t shards,
                           uint32_t merges) {
  return planFromHistogram(countHistogram(counts), reads, max_cov, shards, merges);
}

ShardPlan planFromHistogram(std::vector<CountBin> histogram, uint64_t reads, int max_cov, uint32_t shards,
                            uint32_t merges) {
  // A range end must be able to name the end of the read file.
  if (reads > UINT32_MAX)
    throw Failure("the read file holds " + std::to_string(reads) +
                  " reads, more than 32-bit read ranges can cover");
  ShardPlan plan;
  plan.reads = reads;
  plan.autoCov = max_cov < 0;
  // The parameter is moved from here on; what follows has to read plan.histogram.
  plan.histogram = std::move(histogram);
  if (plan.autoCov) {
    plan.coverage = autoMaxCov(plan.histogram);
    plan.max_cov = plan.coverage.max_cov;
  } else {
    plan.max_cov = max_cov;
  }
  // A bin stands for b.entries k-mers of b.count occurrences each: under a bound of 20, a bin of
  // count 70 with 2 entries adds 2 skipped k-mers and 140 occurrences. skipped.reads stays unset,
  // as a histogram names no reads.
  for (const CountBin& b : plan.histogram) {
    plan.kmers += b.entries;
    if (!coverageSkips(b.count, plan.max_cov)) continue;
    plan.skipped.kmers += b.entries;
    plan.skipped.occurrences += uint64_t{b.count} * b.entries;
  }
  plan.merges = equalRanges(reads, merges);
  plan.lists = equalRanges(reads, shards);
  return plan;
}

ShardPlan makePlan(const KmerCounts& counts, uint64_t reads, int max_cov, uint32_t shards,
                   uint32_t merges) {
  ShardPlan plan = planWithoutScans(counts, reads, max_cov, shards, merges);
  // Given plan.max_cov, not max_cov: a negative request would weigh every k-mer as kept.
  plan.scans = scanShards(counts, plan.max_cov, shards);
  return plan;
}

uint64_t countSkippedReads(const char* hashFile, const KmerCounts& counts, uint64_t reads, int max_cov) {
  return countSkippedReads({KmerTableFiles{hashFile, ""}}, counts, reads, max_cov);
}

namespace {

// One bit per read each: the reads of kept k-mers and those of skipped ones.
struct ReadMarks {
  std::vector<uint64_t> kept, skipped;
  // Rounded up to whole words: 65 reads take two.
  explicit ReadMarks(uint64_t reads) : kept((reads + 63) / 64, 0), skipped((reads + 63) / 64, 0) {}
  // Both sides must be made for the same number of reads. Joining by OR makes the order in which
  // pairs finish irrelevant.
  void add(const ReadMarks& other) {
    for (size_t w = 0; w < kept.size(); ++w) kept[w] |= other.kept[w];
    for (size_t w = 0; w < skipped.size(); ++w) skipped[w] |= other.skipped[w];
  }
};

// Marks the reads of every record of pair t (the hash file hashPath, whose
// index gave the counts of pair t), one walk front to back.
void markPairReads(const std::string& hashPath, const KmerCounts& counts, size_t t, uint64_t records, uint64_t reads,
                   int max_cov, ReadMarks& marks) {
  MMAP hash(hashPath.c_str());
  // The walk below reads records by offset without checking the file's end, so this has to come
  // first.
  requireRecords(hash, "its index", records);
  hash.adviseSequential();
  const unsigned char* bytes = hash.bytes();
  uint64_t record = 0;  // within this pair's hash file
  uint64_t entry = 0;   // within this pair's index
  constexpr uint64_t kReleaseStep = 32ULL << 20;
  uint64_t handedBack = 0;
  counts.forEachOfTable(t, [&](uint32_t c) {
    uint64_t* bits = coverageSkips(c, max_cov) ? marks.skipped.data() : marks.kept.data();
    // Records lie back to back in the order of the index entries, so the end of one entry is the
    // start of the next.
    for (uint64_t end = record + c; record < end; ++record) {
      const uint32_t read = load_u32(bytes + kmer_pair::kRecordBytes * record);
      // The id indexes the bitset below, so it is checked before a bit is set.
      if (read >= reads)
        throw Failure(hash.path() + ": record " + std::to_string(record) + " (of entry " + std::to_string(entry) +
                      ") names read " + std::to_string(read) + ", the read file holds " + std::to_string(reads) +
                      " reads");
      // Read 70 is bit 6 of word 1.
      bits[read >> 6] |= uint64_t{1} << (read & 63);
    }
    // The walk passes each page once; its pages need not stay resident.
    // Handed back in large steps: a call per entry would cost more than the
    // walk itself.
    if (kmer_pair::kRecordBytes * record >= handedBack + kReleaseStep) {
      handedBack = kmer_pair::kRecordBytes * record;
      hash.releaseBefore(handedBack);
    }
    ++entry;
  });
}

}  // namespace

uint64_t countSkippedReads(const std::vector<KmerTableFiles>& tables, const KmerCounts& counts, uint64_t reads,
                           int max_cov, unsigned threads) {
  bool anySkipped = false;
  counts.forEach([&](uint32_t c) { anySkipped = anySkipped || coverageSkips(c, max_cov); });
  if (!anySkipped || tables.empty()) return 0;

  // Where each pair's entries end; one pair read on its own holds them all.
  std::vector<uint64_t> ends = counts.tableEnds();
  if (ends.empty()) ends.push_back(counts.size());
  if (ends.size() != tables.size())
    throw Failure("the k-mer counts come from " + std::to_string(ends.size()) + " pairs, not " +
                  std::to_string(tables.size()));

  // A read can have a skipped k-mer in one pair and a kept one in another, so reads are tallied
  // only after the marks of all pairs are joined.
  ReadMarks all(reads);
  std::mutex joining;
  parallelFor(tables.size(), threads, [&](size_t t) {
    // A pair without entries has no records to walk, and is not opened.
    if (ends[t] == (t == 0 ? 0 : ends[t - 1])) return;
    // The records the counts call for, checked before the pair is read.
    uint64_t records = 0;
    counts.forEachOfTable(t, [&](uint32_t c) { records += c; });
    // A single thread marks the joined bitsets directly, with no second copy. Otherwise each pair
    // fills its own, and the lock is held only while they are joined.
    if (threads <= 1) return markPairReads(tables[t].hash, counts, t, records, reads, max_cov, all);
    ReadMarks own(reads);
    markPairReads(tables[t].hash, counts, t, records, reads, max_cov, own);
    const std::lock_guard<std::mutex> lock(joining);
    all.add(own);
  });
  uint64_t skipped = 0;
  // Counts bits set in skipped and not in kept: 0110 and 0011 leave 0100, one read. A read in
  // neither occurs in no k-mer and is not counted.
  for (size_t w = 0; w < all.kept.size(); ++w)
    skipped += static_cast<uint64_t>(__builtin_popcountll(all.skipped[w] & ~all.kept[w]));
  return skipped;
}

ShardPlan makeRunPlan(const char* hashFile, const KmerCounts& counts, uint64_t reads, int max_cov,
                      uint32_t shards, uint32_t merges) {
  return makeRunPlan({KmerTableFiles{hashFile, ""}}, counts, reads, max_cov, shards, merges);
}

ShardPlan makeRunPlan(const std::vector<KmerTableFiles>& tables, const KmerCounts& counts, uint64_t reads,
                      int max_cov, uint32_t shards, uint32_t merges, unsigned threads) {
  // Hash ids number the entries of one index file: over several pairs the
  // hash-id ranges are not even worked out.
  ShardPlan plan = planWithoutScans(counts, reads, max_cov, shards, merges);
  if (tables.size() <= 1) plan.scans = scanShards(counts, plan.max_cov, shards);
  // Sets the optional even when the answer is 0, so formatPlan prints a skipped_reads line for
  // this plan and none for one that never counted them.
  plan.skipped.reads = countSkippedReads(tables, counts, reads, plan.max_cov, threads);
  return plan;
}

std::string formatPlan(const ShardPlan& plan) {
  std::string out;
  auto line = [&out](const std::string& key, const std::string& a, const std::string& b = "") {
    out += key + "\t" + a;
    if (!b.empty()) out += "\t" + b;
    out += "\n";
  };
  line("kmers", std::to_string(plan.kmers));
  line("reads", std::to_string(plan.reads));
  // Written as a comment, so readPlanFile passes over it, and a plan read back has autoCov false.
  if (plan.autoCov) out += "# max_cov auto: " + describeCoverageChoice(plan.coverage, true) + "\n";
  line("max_cov", std::to_string(plan.max_cov));
  line("skipped_kmers", std::to_string(plan.skipped.kmers));
  line("skipped_occurrences", std::to_string(plan.skipped.occurrences));
  if (plan.skipped.reads) line("skipped_reads", std::to_string(*plan.skipped.reads));
  for (const IdRange& r : plan.scans) line("scan", std::to_string(r.st), std::to_string(r.ed));
  for (const IdRange& r : plan.merges) line("merge", std::to_string(r.st), std::to_string(r.ed));
  for (const IdRange& r : plan.lists) line("list", std::to_string(r.st), std::to_string(r.ed));
  return out;
}

ShardPlan readPlanFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(path + ": cannot open the plan: " + std::strerror(errno));
  ShardPlan plan;
  // Only these three lines are required; without the skipped ones their counts stay 0 and
  // skipped.reads stays unset.
  bool haveKmers = false, haveReads = false, haveMaxCov = false;
  std::string line;
  uint64_t lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Past this check the line is not empty, so the split yields at least one field and fields[0]
    // exists.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
    const std::string& key = fields[0];
    auto number = [&](size_t i, uint64_t max) {
      const std::string& v = i < fields.size() ? fields[i] : std::string();
      uint64_t n = 0;
      // Only digits may reach strtoull, which would also take leading spaces and signs and turn
      // "-1" into a huge number. UINT64_MAX has 20 digits; a larger number of 20 digits is caught
      // by errno.
      bool ok = !v.empty() && v.size() <= 20;
      for (char c : v) ok = ok && c >= '0' && c <= '9';
      if (ok) {
        // strtoull sets errno on overflow but never clears it.
        errno = 0;
        n = std::strtoull(v.c_str(), nullptr, 10);
        ok = errno == 0 && n <= max;
      }
      if (!ok)
        throw Failure(path + ": line " + std::to_string(lineNo) + " (" + key +
                      "): expected a whole number up to " + std::to_string(max) + ", not \"" + v + "\"");
      return n;
    };
    if (key == "kmers") {
      plan.kmers = number(1, UINT64_MAX);
      haveKmers = true;
    } else if (key == "reads") {
      plan.reads = number(1, UINT32_MAX);
      haveReads = true;
    } else if (key == "max_cov") {
      // The limit keeps three times the bound within an int.
      plan.max_cov = static_cast<int>(number(1, INT_MAX / 3));
      haveMaxCov = true;
    } else if (key == "skipped_kmers") {
      plan.skipped.kmers = number(1, UINT64_MAX);
    } else if (key == "skipped_occurrences") {
      plan.skipped.occurrences = number(1, UINT64_MAX);
    } else if (key == "skipped_reads") {
      plan.skipped.reads = number(1, UINT64_MAX);
    } else if (key == "scan" || key == "merge" || key == "list") {
      const IdRange r{static_cast<uint32_t>(number(1, UINT32_MAX)), static_cast<uint32_t>(number(2, UINT32_MAX))};
      (key == "scan" ? plan.scans : key == "merge" ? plan.merges : plan.lists).push_back(r);
    }
  }
  // getline stops alike at the end and on a read error; asked first, so that a failed read is not
  // reported as a missing line.
  if (in.bad()) throw Failure(path + ": read failed");
  for (const auto& [have, key] : {std::pair{haveKmers, "kmers"}, {haveReads, "reads"}, {haveMaxCov, "max_cov"}})
    if (!have) throw Failure(path + ": no " + std::string(key) + " line: not a plan of olapplan");
  return plan;
}
