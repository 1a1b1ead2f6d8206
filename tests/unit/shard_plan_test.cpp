// The run plan: k-mer counts of a hash file pair, scan shards of equal work,
// merge ranges, the automatic coverage bound, the plan file; and olapplan,
// which prints it.
#include "plan/shard_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/output_file.h"
#include "kmers/hash_partitions.h"
#include "kmers/kmer_hash_pair.h"
#include "kmers/kmer_table_build.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

using namespace testing_support;

namespace {

KmerCounts countsOf(const std::vector<uint32_t>& values) {
  KmerCounts counts;
  for (uint32_t v : values) counts.add(v);
  return counts;
}

std::vector<uint32_t> valuesOf(const KmerCounts& counts) {
  std::vector<uint32_t> values;
  counts.forEach([&](uint32_t c) { values.push_back(c); });
  return values;
}

// n entries of count c appended to v.
void repeat(std::vector<uint32_t>& v, size_t n, uint32_t c) { v.insert(v.end(), n, c); }

double workOf(const std::vector<uint32_t>& counts, IdRange r, int max_cov) {
  double w = 0;
  for (uint32_t i = r.st; i < r.ed; ++i) w += scanWork(counts[i], max_cov);
  return w;
}

// Consecutive, ascending, non-empty ranges exactly covering [0, n).
void expectTiling(const std::vector<IdRange>& ranges, uint64_t n) {
  if (n == 0) {
    EXPECT_TRUE(ranges.empty());
    return;
  }
  ASSERT_FALSE(ranges.empty());
  EXPECT_EQ(ranges.front().st, 0u);
  EXPECT_EQ(ranges.back().ed, n);
  for (size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_LT(ranges[i].st, ranges[i].ed) << "range " << i;
    if (i > 0) {
      EXPECT_EQ(ranges[i].st, ranges[i - 1].ed) << "range " << i;
    }
  }
}

// Index entries of k bases each, with the given counts, and a hash file of
// zero records of the right size.
HashPairBytes pairWithCounts(const std::vector<uint32_t>& counts, int k = 4) {
  HashPairBytes pair;
  putU32(pair.index, static_cast<uint32_t>(counts.size()));
  uint64_t records = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    std::string kmer(static_cast<size_t>(k), 'A');
    for (int b = 0; b < k && b < 16; ++b) kmer[static_cast<size_t>(b)] = "ACGT"[(i >> (2 * b)) & 3];
    pair.index += kmer;
    pair.index.push_back('\0');
    putU32(pair.index, counts[i]);
    records += counts[i];
  }
  pair.hash.assign(8 * records, '\0');
  return pair;
}

TEST(KmerCounts, KeepsEveryCountSmallAndLarge) {
  const std::vector<uint32_t> values = {0, 1, 254, 255, 256, 7, 70000, UINT32_MAX, 3, 255};
  EXPECT_EQ(valuesOf(countsOf(values)), values);
  EXPECT_EQ(countsOf(values).size(), values.size());
}

TEST(ReadKmerCounts, ReadsTheCountsOfEveryEntry) {
  TempDir dir;
  const std::vector<uint32_t> counts = {3, 1, 0, 300, 2, 70000, 1};
  HashPairBytes pair = pairWithCounts(counts, 10);
  writeBytes(dir.file("k.hash"), pair.hash);
  writeBytes(dir.file("k.index"), pair.index);
  EXPECT_EQ(valuesOf(readKmerCounts(dir.file("k.hash").c_str(), dir.file("k.index").c_str())), counts);

  // The header count is not trusted: the entries are.
  std::string wrongHeader = pair.index;
  wrongHeader[0] = 99;
  writeBytes(dir.file("h.index"), wrongHeader);
  EXPECT_EQ(valuesOf(readKmerCounts(dir.file("k.hash").c_str(), dir.file("h.index").c_str())), counts);

  // An index without entries, and its empty hash file.
  writeBytes(dir.file("e.hash"), "");
  writeBytes(dir.file("e.index"), std::string(4, '\0'));
  EXPECT_EQ(readKmerCounts(dir.file("e.hash").c_str(), dir.file("e.index").c_str()).size(), 0u);
}

TEST(ReadKmerCounts, RefusesMalformedPairsNamingTheFileAndEntry) {
  const HashPairBytes good = pairWithCounts({2, 1, 3});  // entries of 9 bytes from byte 4
  std::string otherLength = good.index.substr(0, 13);
  otherLength += "ACGTA";
  otherLength.push_back('\0');
  putU32(otherLength, 1);
  const struct {
    const char* name;
    std::string hash, index;
    const char* file;  // "index" or "hash"
    std::string message;
  } cases[] = {
      {"index shorter than its header", good.hash, "\x01\x00", "index", "too short for its entry count"},
      {"k-mer without its zero byte", good.hash, good.index.substr(0, 4 + 9 + 3), "index",
       "entry 1 at byte 13 has no zero byte"},
      {"count cut off", good.hash, good.index.substr(0, good.index.size() - 2), "index",
       "count of entry 2 at byte 27 runs past the end"},
      {"entry of another length", good.hash, otherLength, "index",
       "entry 1 at byte 13 has a k-mer of 5 bases, entry 0 one of 4"},
      {"empty k-mer", good.hash, std::string("\x01\x00\x00\x00\x00\x01\x00\x00\x00", 9), "index",
       "entry 0 at byte 4 has an empty k-mer"},
      {"hash file too short", good.hash.substr(0, good.hash.size() - 1), good.index, "hash",
       "call for 6 records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeBytes(dir.file("k.hash"), c.hash);
    writeBytes(dir.file("k.index"), c.index);
    try {
      readKmerCounts(dir.file("k.hash").c_str(), dir.file("k.index").c_str());
      ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
      const std::string what = f.what();
      EXPECT_EQ(what.rfind(dir.file(std::string("k.") + c.file), 0), 0u) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
  }
}

TEST(ScanShards, BalancesSquaredOccurrencesNotEntriesOrCounts) {
  // Ten k-mers of 10 occurrences (101 work units each) and a hundred of one
  // (2 each): 1010 against 200. Half the work ends after the sixth k-mer,
  // while half the entries would end at 55 and half the occurrences at 10.
  std::vector<uint32_t> counts;
  repeat(counts, 10, 10);
  repeat(counts, 100, 1);
  const std::vector<IdRange> shards = scanShards(countsOf(counts), 0, 2);
  ASSERT_EQ(shards.size(), 2u);
  EXPECT_EQ(shards[0], (IdRange{0, 6}));
  EXPECT_EQ(shards[1], (IdRange{6, 110}));
}

TEST(ScanShards, KmersTheCoverageFilterSkipsCostAlmostNothing) {
  // With max_cov 5, k-mers of 15 occurrences are skipped and k-mers of 14
  // are scanned: twenty skipped ones weigh less than one scanned one, so
  // the first of two shards takes them all and one scanned k-mer.
  std::vector<uint32_t> counts;
  repeat(counts, 20, 15);
  repeat(counts, 2, 14);
  const KmerCounts table = countsOf(counts);
  EXPECT_EQ(scanShards(table, 5, 2), (std::vector<IdRange>{{0, 21}, {21, 22}}));
  // With the filter off the k-mers of 15 are the heavy ones.
  const std::vector<IdRange> unfiltered = scanShards(table, 0, 2);
  ASSERT_EQ(unfiltered.size(), 2u);
  EXPECT_LT(unfiltered[0].ed, 20u);
  // max_cov 6 scans them all (18 is the bound).
  EXPECT_EQ(scanShards(table, 6, 2), unfiltered);
}

TEST(ScanShards, EmptyIndexAndMoreShardsThanEntries) {
  EXPECT_TRUE(scanShards(countsOf({}), 0, 4).empty());
  EXPECT_EQ(scanShards(countsOf({5, 1, 9}), 0, 8), (std::vector<IdRange>{{0, 1}, {1, 2}, {2, 3}}));
  EXPECT_EQ(scanShards(countsOf({5, 1, 9}), 0, 1), (std::vector<IdRange>{{0, 3}}));
  // A single heavy k-mer gets a shard of its own; no shard is empty.
  std::vector<uint32_t> counts;
  repeat(counts, 30, 1);
  counts.push_back(1000);
  repeat(counts, 30, 1);
  const std::vector<IdRange> shards = scanShards(countsOf(counts), 0, 4);
  expectTiling(shards, counts.size());
  EXPECT_NE(std::find(shards.begin(), shards.end(), IdRange{30, 31}), shards.end());
}

TEST(ScanShards, RandomTablesAreTiledWithNoShardFarAboveItsShare) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    const size_t n = std::uniform_int_distribution<size_t>(0, 300)(rng);
    std::vector<uint32_t> counts(n);
    std::geometric_distribution<uint32_t> small(0.3);
    for (uint32_t& c : counts) c = rng() % 50 == 0 ? 100 + rng() % 400 : small(rng);
    const int max_cov = static_cast<int>(rng() % 3 == 0 ? 0 : rng() % 60);
    const uint32_t shards = 1 + rng() % 12;
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<IdRange> ranges = scanShards(countsOf(counts), max_cov, shards);
    expectTiling(ranges, n);
    EXPECT_EQ(ranges.size(), std::min<size_t>(shards, n));
    double total = 0, largest = 0;
    for (uint32_t c : counts) {
      total += scanWork(c, max_cov);
      largest = std::max(largest, scanWork(c, max_cov));
    }
    for (const IdRange& r : ranges)
      EXPECT_LE(workOf(counts, r, max_cov), total / ranges.size() + largest)
          << r.st << ".." << r.ed;
  }
}

TEST(EqualRanges, CoverTheIdsInNearlyEqualRanges) {
  EXPECT_EQ(equalRanges(10, 3), (std::vector<IdRange>{{0, 3}, {3, 6}, {6, 10}}));
  EXPECT_EQ(equalRanges(2, 5), (std::vector<IdRange>{{0, 1}, {1, 2}}));
  EXPECT_TRUE(equalRanges(0, 4).empty());
  EXPECT_EQ(equalRanges(UINT32_MAX, 2),
            (std::vector<IdRange>{{0, UINT32_MAX / 2}, {UINT32_MAX / 2, UINT32_MAX}}));
  for (uint64_t n : {1u, 7u, 100u, 12345u})
    for (uint32_t k : {1u, 2u, 3u, 8u, 64u}) {
      const std::vector<IdRange> r = equalRanges(n, k);
      expectTiling(r, n);
      for (const IdRange& x : r) EXPECT_LE(x.ed - x.st, n / r.size() + 1);
    }
}

// A histogram of error k-mers falling from count 1 to a valley at 6, a
// coverage peak at 24, a smaller bump of two-copy repeats near 48 and a few
// high-copy repeats.
std::vector<uint32_t> syntheticCounts() {
  std::vector<uint32_t> counts;
  const uint64_t errors[] = {0, 200000, 30000, 5000, 900, 250, 120};
  for (uint32_t c = 1; c <= 6; ++c) repeat(counts, errors[c], c);
  for (uint32_t c = 7; c <= 45; ++c) {
    const int d = static_cast<int>(c) - 24;
    repeat(counts, static_cast<size_t>(72000 / (8 + d * d)), c);
  }
  for (uint32_t c = 40; c <= 56; ++c) repeat(counts, 300, c);
  repeat(counts, 40, 500);
  repeat(counts, 3, 70000);
  std::shuffle(counts.begin(), counts.end(), std::mt19937(5));
  return counts;
}

TEST(AutoMaxCov, FindsTheCoveragePeakPastTheErrorSpike) {
  const KmerCounts counts = countsOf(syntheticCounts());
  const CoverageChoice choice = autoMaxCov(countHistogram(counts));
  EXPECT_EQ(choice.valley, 6u);
  EXPECT_EQ(choice.peak, 24u);
  EXPECT_EQ(choice.max_cov, 24);

  const ShardPlan plan = makePlan(counts, 1000, -1, 4, 2);
  EXPECT_EQ(plan.max_cov, 24);
  const std::string text = formatPlan(plan);
  EXPECT_NE(text.find("\nmax_cov\t24\n"), std::string::npos) << text;
  EXPECT_NE(text.find("# max_cov auto: coverage peak at 24 occurrences"), std::string::npos);
  EXPECT_NE(text.find("72 or more occurrences are skipped"), std::string::npos);
}

TEST(AutoMaxCov, HistogramsWithoutSpikeOrWithoutPeak) {
  auto choose = [](const std::vector<uint32_t>& counts) {
    return autoMaxCov(countHistogram(countsOf(counts)));
  };
  // No error k-mers at all: the peak is the only hill.
  std::vector<uint32_t> clean;
  repeat(clean, 50, 9);
  repeat(clean, 80, 10);
  repeat(clean, 60, 11);
  EXPECT_EQ(choose(clean).max_cov, 10);
  // Only falling counts: no coverage peak, nothing is skipped.
  std::vector<uint32_t> falling;
  repeat(falling, 500, 1);
  repeat(falling, 90, 2);
  repeat(falling, 4, 3);
  repeat(falling, 4, 4);
  EXPECT_EQ(choose(falling).max_cov, 0);
  EXPECT_EQ(choose({}).max_cov, 0);
  // Entries of count 0 hold no occurrence and make no valley.
  std::vector<uint32_t> zeros = clean;
  repeat(zeros, 1000, 0);
  EXPECT_EQ(choose(zeros).max_cov, 10);
  // A gap of absent counts after the spike is the valley.
  std::vector<uint32_t> gap;
  repeat(gap, 300, 1);
  repeat(gap, 5, 30);
  repeat(gap, 9, 31);
  EXPECT_EQ(choose(gap).valley, 29u);
  EXPECT_EQ(choose(gap).max_cov, 31);
}

TEST(MakePlan, GivenMaxCovIsKeptAndTheTextListsEveryRange) {
  // With max_cov 10 the k-mer of 30 is skipped and the work is even; with
  // the filter off it would weigh 900 and take a shard alone.
  const std::vector<uint32_t> counts = {30, 4, 4, 4, 4, 4};
  const ShardPlan plan = makePlan(countsOf(counts), 5, 10, 2, 2);
  EXPECT_FALSE(plan.autoCov);
  EXPECT_EQ(plan.max_cov, 10);
  EXPECT_EQ(formatPlan(plan),
            "kmers\t6\nreads\t5\nmax_cov\t10\nskipped_kmers\t1\nskipped_occurrences\t30\n"
            "scan\t0\t3\nscan\t3\t6\nmerge\t0\t2\nmerge\t2\t5\nlist\t0\t2\nlist\t2\t5\n");
  EXPECT_EQ(makePlan(countsOf(counts), 5, 0, 2, 2).scans, (std::vector<IdRange>{{0, 1}, {1, 6}}));
}

// Seven reads and four k-mers; with max_cov 2 the filter skips k-mers of 6
// occurrences or more: entries 0 (exactly 6) and 2 (7), not entry 3 (5).
// Read 0 occurs only in entry 0 and read 4 only in entry 2: both lose every
// k-mer. Read 1 and read 2 share entry 0 but keep entries 3 and 1; read 6
// occurs in no k-mer at all and is not counted as skipped.
struct SkipFixture {
  TempDir dir;
  std::string hash = dir.file("k.hash"), index = dir.file("k.index"), reads = dir.file("reads.bin");
  explicit SkipFixture(uint32_t readOfEntry3 = 5) {
    auto occ = [](std::vector<uint32_t> ids) {
      std::vector<KmerOccurrence> o;
      for (size_t i = 0; i < ids.size(); ++i) o.emplace_back(ids[i], static_cast<uint32_t>(i));
      return o;
    };
    const HashPairBytes pair = hashPairBytes({{"AAAA", occ({0, 0, 1, 1, 2, 2})},
                                              {"AAAC", occ({2, 3})},
                                              {"AAAG", occ({4, 4, 4, 4, 4, 4, 4})},
                                              {"AAAT", occ({1, 3, readOfEntry3, 5, 5})}});
    writeBytes(hash, pair.hash);
    writeBytes(index, pair.index);
    writeBytes(reads, readFileBytes(std::vector<std::string>(7, "ACGTACGT")));
  }
};

TEST(SkippedByCoverage, CountsKmersOccurrencesAndReadsLeftWithoutAKmer) {
  SkipFixture f;
  const KmerCounts counts = readKmerCounts(f.hash.c_str(), f.index.c_str());
  const ShardPlan plan = makeRunPlan(f.hash.c_str(), counts, 7, 2, 2, 1);
  EXPECT_EQ(plan.skipped.kmers, 2u);
  EXPECT_EQ(plan.skipped.occurrences, 13u);
  EXPECT_EQ(plan.skipped.reads, std::optional<uint64_t>(2));
  const std::string text = formatPlan(plan);
  EXPECT_NE(text.find("\nmax_cov\t2\nskipped_kmers\t2\nskipped_occurrences\t13\nskipped_reads\t2\nscan\t"),
            std::string::npos)
      << text;

  // max_cov 3 skips from 9 occurrences on: nothing here. 0 skips nothing.
  for (int cov : {3, 0}) {
    const ShardPlan none = makeRunPlan(f.hash.c_str(), counts, 7, cov, 2, 1);
    EXPECT_EQ(none.skipped, (SkippedByCoverage{0, 0, 0})) << cov;
  }
  // max_cov 1 skips from 3 on: entries 0, 2 and 3; only reads 2 and 3 keep
  // a k-mer (entry 1), so reads 0, 1, 4 and 5 lose all.
  EXPECT_EQ(makeRunPlan(f.hash.c_str(), counts, 7, 1, 2, 1).skipped, (SkippedByCoverage{3, 18, 4}));
  // The automatic bound of counts 6, 2, 7, 5 (one entry each): count 1, which
  // no k-mer has, is no valley before a peak at 2; the peak is 5 (the lowest
  // of the most k-mers after the empty 3 and 4), which skips nothing.
  const ShardPlan automatic = makeRunPlan(f.hash.c_str(), counts, 7, -1, 2, 1);
  EXPECT_EQ(automatic.max_cov, 5);
  EXPECT_EQ(automatic.skipped, (SkippedByCoverage{0, 0, 0}));
}

// The same table as consecutive pairs (split after entries 1 and 3, one
// pair empty): the counts, their pair ends and every skipped figure are those
// of the whole table.
TEST(SkippedByCoverage, SeveralPairsWalkedInOrderCountAsOneTable) {
  SkipFixture whole;
  auto occ = [](std::vector<uint32_t> ids) {
    std::vector<KmerOccurrence> o;
    for (size_t i = 0; i < ids.size(); ++i) o.emplace_back(ids[i], static_cast<uint32_t>(i));
    return o;
  };
  const std::vector<HashPairBytes> pieces = {hashPairBytes({{"AAAA", occ({0, 0, 1, 1, 2, 2})}}),
                                             hashPairBytes({{"AAAC", occ({2, 3})}, {"AAAG", occ({4, 4, 4, 4, 4, 4, 4})}}),
                                             hashPairBytes({}),
                                             hashPairBytes({{"AAAT", occ({1, 3, 5, 5, 5})}})};
  std::vector<KmerTableFiles> tables;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string stem = std::string("p").append(std::to_string(i));
    tables.push_back({whole.dir.file(stem + ".hash"), whole.dir.file(stem + ".index")});
    writeBytes(tables.back().hash, pieces[i].hash);
    writeBytes(tables.back().index, pieces[i].index);
  }
  const KmerCounts split = readKmerCounts(tables);
  const KmerCounts one = readKmerCounts(whole.hash.c_str(), whole.index.c_str());
  EXPECT_EQ(valuesOf(split), valuesOf(one));
  EXPECT_EQ(split.tableEnds(), (std::vector<uint64_t>{1, 3, 3, 4}));
  for (int cov : {-1, 0, 1, 2, 3}) {
    const ShardPlan a = makeRunPlan(tables, split, 7, cov, 3, 2);
    EXPECT_TRUE(a.scans.empty()) << cov;
    const ShardPlan b = makeRunPlan(whole.hash.c_str(), one, 7, cov, 3, 2);
    EXPECT_EQ(a.skipped, b.skipped) << cov;
    EXPECT_EQ(a.max_cov, b.max_cov) << cov;
    EXPECT_EQ(a.lists, (std::vector<IdRange>{{0, 2}, {2, 4}, {4, 7}})) << cov;
  }
  // A record of a later pair naming a read beyond the read file is named
  // with that pair's hash file.
  writeBytes(tables[3].hash, hashPairBytes({{"AAAT", occ({1, 3, 9, 5, 5})}}).hash);
  try {
    makeRunPlan(tables, split, 7, 1, 3, 2);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& e) {
    EXPECT_NE(std::string(e.what()).find("p3.hash: record 2 (of entry 0) names read 9"), std::string::npos)
        << e.what();
  }
}

// The parts of a table read and walked side by side give what a walk in
// order gives: the counts, their pair ends, every plan figure, and the
// failure of the first bad pair when several are bad.
TEST(SkippedByCoverage, PairsReadSideBySideGiveThePlanOfAWalkInOrder) {
  TempDir dir;
  // Short k-mers over few reads repeat often, so the filter skips some and
  // leaves some reads without a k-mer.
  std::vector<std::string> texts = randomReads(21, 300, 4, 40);
  for (int i = 0; i < 40; ++i) texts.push_back(std::string(12, "ACGT"[i % 4]));
  std::vector<DNASeq> reads;
  for (const std::string& t : texts) reads.emplace_back(t.data(), static_cast<int>(t.size()));
  const int k = 4;
  std::vector<KmerTableFiles> tables;
  for (const auto& [st, ed] : hashPartitions(6, k)) {
    const std::string stem = std::string("part").append(std::to_string(tables.size()));
    tables.push_back({dir.file(stem + ".hash"), dir.file(stem + ".index")});
    OutputFile hash(tables.back().hash), index(tables.back().index);
    writeKmerTable(reads, 0, k, hash, index, st, ed);
    commitKmerPair(hash, index);
  }
  const KmerCounts inOrder = readKmerCounts(tables);
  for (unsigned threads : {2u, 4u, 16u}) {
    SCOPED_TRACE(threads);
    const KmerCounts sideBySide = readKmerCounts(tables, threads);
    EXPECT_EQ(valuesOf(sideBySide), valuesOf(inOrder));
    EXPECT_EQ(sideBySide.tableEnds(), inOrder.tableEnds());
    for (int cov : {-1, 0, 1, 2}) {
      const ShardPlan a = makeRunPlan(tables, inOrder, texts.size(), cov, 3, 2);
      const ShardPlan b = makeRunPlan(tables, sideBySide, texts.size(), cov, 3, 2, threads);
      EXPECT_EQ(formatPlan(a), formatPlan(b)) << cov;
    }
  }
  EXPECT_GT(makeRunPlan(tables, inOrder, texts.size(), 1, 3, 2).skipped.reads.value_or(0), 0u);

  // olapplan -threads reads the pairs side by side: the same plan.
  writeBytes(dir.file("reads.bin"), readFileBytes(texts));
  std::vector<std::string> args;
  for (const KmerTableFiles& t : tables) args.insert(args.end(), {"-input", t.hash, "-input", t.index});
  args.insert(args.end(), {"-read", dir.file("reads.bin"), "-shards", "3", "-max_cov", "1"});
  const RunResult one = runTool("olapplan", args);
  args.insert(args.end(), {"-threads", "4"});
  const RunResult four = runTool("olapplan", args);
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(four.status, 0) << four.err;
  EXPECT_EQ(four.out, one.out);
  EXPECT_EQ(one.out, formatPlan(makeRunPlan(tables, inOrder, texts.size(), 1, 3, 1)));

  // Told that the read file holds 10 reads, every pair names reads beyond
  // it: the message is pair 0's, the same on any number of threads.
  auto failureOf = [&](auto&& plan) {
    try {
      plan();
    } catch (const Failure& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  const std::string beyond = failureOf([&] { makeRunPlan(tables, inOrder, 10, 1, 3, 2); });
  EXPECT_EQ(beyond.rfind(tables[0].hash + ": record ", 0), 0u) << beyond;
  EXPECT_EQ(failureOf([&] { makeRunPlan(tables, inOrder, 10, 1, 3, 2, 4); }), beyond);
  // An index cut short in pairs 1 and 3: pair 1 is named.
  for (size_t bad : {size_t{1}, size_t{3}}) {
    const std::string bytes = readBytes(tables[bad].index);
    writeBytes(tables[bad].index, bytes.substr(0, bytes.size() - 2));
  }
  const std::string cut = failureOf([&] { readKmerCounts(tables); });
  EXPECT_EQ(cut.rfind(tables[1].index + ": ", 0), 0u) << cut;
  EXPECT_EQ(failureOf([&] { readKmerCounts(tables, 4); }), cut);
}

TEST(SkippedByCoverage, OlapplanPrintsTheCountsAndRefusesReadsOutsideTheReadFile) {
  SkipFixture f;
  RunResult r = runTool("olapplan", {"-input", f.hash, "-input", f.index, "-read", f.reads, "-max_cov", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("skipped_kmers\t2\nskipped_occurrences\t13\nskipped_reads\t2\n"), std::string::npos)
      << r.out;

  SkipFixture bad(7);  // entry 3 names read 7 of 7
  RunResult refused = runTool("olapplan", {"-input", bad.hash, "-input", bad.index, "-read", bad.reads, "-max_cov", "2"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "olapplan: " + bad.hash + ": record 17 (of entry 3) names read 7, the read file holds 7 reads\n");
}

TEST(ReadPlanFile, ReadsBackWhatFormatPlanWrites) {
  SkipFixture f;
  const ShardPlan plan =
      makeRunPlan(f.hash.c_str(), readKmerCounts(f.hash.c_str(), f.index.c_str()), 7, 2, 3, 2);
  // A line of a key this reader does not know yet is passed over.
  writeBytes(f.dir.file("plan.txt"), formatPlan(plan) + "later_key\t5\n");
  const ShardPlan back = readPlanFile(f.dir.file("plan.txt"));
  EXPECT_EQ(back.kmers, plan.kmers);
  EXPECT_EQ(back.reads, 7u);
  EXPECT_EQ(back.max_cov, plan.max_cov);
  EXPECT_EQ(back.skipped, plan.skipped);
  EXPECT_EQ(back.skipped.reads, std::optional<uint64_t>(2));
  EXPECT_EQ(back.scans, plan.scans);
  EXPECT_EQ(back.merges, plan.merges);
  EXPECT_EQ(back.lists, plan.lists);

  writeBytes(f.dir.file("cut.txt"), "kmers\t4\nreads\t7\nmax_cov\t2\nscan\t0\n");
  try {
    readPlanFile(f.dir.file("cut.txt"));
    ADD_FAILURE() << "accepted a scan line without its end";
  } catch (const Failure& e) {
    EXPECT_EQ(std::string(e.what()), f.dir.file("cut.txt") + ": line 4 (scan): expected a whole number up to 4294967295, not \"\"");
  }
}

// olapplan on a pair built by kmerbuild prints the plan of the same code.
TEST(Olapplan, PrintsThePlanOfTheKmerTable) {
  TempDir dir;
  std::vector<std::string> reads = randomReads(3, 60, 40, 90);
  // Repeat some reads so counts vary.
  for (int i = 0; i < 20; ++i) reads.push_back(reads[static_cast<size_t>(i % 7)]);
  writeBytes(dir.file("reads.bin"), readFileBytes(reads));
  ASSERT_EQ(runTool("kmerbuild", {"-read", dir.file("reads.bin"), "-K", "8", "-fpre", dir.file("k")}).status, 0);
  const std::string hash = dir.file("k.hash"), index = dir.file("k.index");

  for (const char* cov : {"auto", "0", "2"}) {
    SCOPED_TRACE(cov);
    RunResult r = runTool("olapplan", {"-input", hash, "-input", index, "-read", dir.file("reads.bin"),
                                       "-shards", "5", "-merges", "3", "-max_cov", cov});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const int max_cov = std::string(cov) == "auto" ? -1 : std::stoi(cov);
    const ShardPlan plan =
        makeRunPlan(hash.c_str(), readKmerCounts(hash.c_str(), index.c_str()), reads.size(), max_cov, 5, 3);
    EXPECT_EQ(r.out, formatPlan(plan));
    // The lines a workflow engine reads.
    std::istringstream lines(r.out);
    std::string line;
    std::vector<IdRange> scans, merges;
    uint64_t kmers = 0;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream f(line);
      std::string key;
      f >> key;
      if (key == "kmers") f >> kmers;
      IdRange range;
      if (key == "scan" && f >> range.st >> range.ed) scans.push_back(range);
      if (key == "merge" && f >> range.st >> range.ed) merges.push_back(range);
    }
    EXPECT_GT(kmers, 5u);
    EXPECT_EQ(scans.size(), 5u);
    expectTiling(scans, kmers);
    expectTiling(merges, reads.size());
  }

  // The default is the automatic bound with one shard and one range.
  RunResult plain = runTool("olapplan", {"-input", hash, "-input", index, "-read", dir.file("reads.bin")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, formatPlan(makeRunPlan(hash.c_str(), readKmerCounts(hash.c_str(), index.c_str()),
                                              reads.size(), -1, 1, 1)));
}

TEST(Olapplan, RefusesBadCommandLinesAndInputsWithoutPrintingAPlan) {
  TempDir dir;
  writeBytes(dir.file("reads.bin"), readFileBytes({"ACGTACGTAC"}));
  const HashPairBytes pair = pairWithCounts({1, 2});
  writeBytes(dir.file("k.hash"), pair.hash);
  writeBytes(dir.file("k.index"), pair.index);
  writeBytes(dir.file("cut.index"), pair.index.substr(0, pair.index.size() - 1));
  const std::string h = dir.file("k.hash"), i = dir.file("k.index"), r = dir.file("reads.bin");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-input", h, "-read", r}, "olapplan: missing -input"},
      {{"-input", h, "-input", i}, "olapplan: missing -read"},
      {{"-input", h, "-input", i, "-read", r, "-shards", "0"}, "olapplan: -shards: expected a whole number from 1"},
      {{"-input", h, "-input", i, "-read", r, "-merges", "two"}, "olapplan: -merges: expected a whole number"},
      {{"-input", h, "-input", i, "-read", r, "-max_cov", "atuo"}, "olapplan: -max_cov: expected a whole number"},
      {{"-input", h, "-input", i, "-read", r, "-max_cov", "-3"}, "olapplan: -max_cov: expected a whole number"},
      {{"-input", h, "-input", dir.file("cut.index"), "-read", r}, "olapplan: " + dir.file("cut.index") + ": count of entry 1"},
      {{"-input", h, "-input", i, "-read", dir.file("none.bin")}, "olapplan: Could not open file for memory map."},
      {{"-input", h, "-input", i, "-read", r, "-bogus", "1"}, "Unrecognized option: -bogus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult res = runTool("olapplan", c.args);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err.rfind(c.message, 0), 0u) << res.err;
  }
}

}  // namespace
