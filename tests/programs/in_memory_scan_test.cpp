// The scan of all reads with the k-mer table built in memory (olaprun's
// default on threads): its list and the plan it takes from its counts are
// those of the table files kmerbuild writes, planned by olapplan and
// scanned by olapscan; where it cannot be sure of that it declines and
// writes nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "plan/shard_plan.h"
#include "process_runner.h"
#include "reads/mmap_reads.h"
#include "scan/in_memory_scan.h"
#include "scan_data.h"
#include "sequences.h"
#include "test_support.h"

namespace {

namespace ts = testing_support;

struct Outcome {
  std::optional<ShardPlan> plan;
  std::string declined;
  int planned = 0;  // times the plan was told
  std::string told;  // the lines on the memory
};

// How it is run besides the scan's settings: the room past the table, a
// memory budget (0: the default), the threads.
struct Budget {
  uint64_t roomPast = 1 << 20;
  uint64_t memory = 0;
  unsigned threads = 3;
  unsigned positionBits = 0;
};

// The in-memory scan of the reads of dir/reads.bin, writing dir/neighbors_mem.list.
Outcome inMemory(const ts::TempDir& dir, int K, const std::string& maxCov, bool wide, Budget budget,
                 std::function<bool(int planned)> stop = {}) {
  const MMAPReads reads(dir.file("reads.bin").c_str());
  InMemoryScan job;
  job.params.K = K;
  job.params.h = 30;
  job.params.e = 0.1f;
  job.params.layout = wide ? ListLayout::Wide : ListLayout::Classic;
  job.max_cov = maxCov == "auto" ? -1 : std::stoi(maxCov);
  job.threads = budget.threads;
  job.roomPast = budget.roomPast;
  job.memory = budget.memory;
  job.positionBits = budget.positionBits;
  job.fpre = dir.path() + "/";
  job.fsuf = "mem";
  job.unstored = dir.file("mem.keys");
  Outcome o;
  job.told = [&o](const std::string& line) { o.told += line + "\n"; };
  // Told how often the plan was, so that a stop can wait for the pairing.
  if (stop) job.stopRequested = [&o, stop] { return stop(o.planned); };
  o.plan = scanInMemory(reads, job, [&](const ShardPlan&) { ++o.planned; }, o.declined);
  return o;
}

// The same by the programs, from the table files; the plan olapplan made.
ShardPlan byTheTableFiles(const ts::TempDir& dir, int K, const std::string& maxCov, bool wide) {
  const std::string k = std::to_string(K);
  ts::RunResult r = ts::runTool("kmerbuild", {"-read", dir.file("reads.bin"), "-K", k, "-fpre", dir.path() + "/",
                                              "-fsuf", "table"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> table = {"-input", dir.file("table.hash"), "-input", dir.file("table.index")};
  std::vector<std::string> args = table;
  args.insert(args.end(), {"-read", dir.file("reads.bin"), "-max_cov", maxCov});
  r = ts::runTool("olapplan", args);
  EXPECT_EQ(r.status, 0) << r.err;
  ts::writeBytes(dir.file("plan.txt"), r.out);
  const ShardPlan plan = readPlanFile(dir.file("plan.txt"));
  args = table;
  // The scan of all reads as olaprun runs it over table files.
  args.insert(args.end(), {"-read", dir.file("reads.bin"), "-list_st", "0", "-K", k, "-h", "30", "-e", "0.1", "-max_cov",
                           std::to_string(plan.max_cov), "-fpre", dir.path() + "/", "-fsuf", "files"});
  if (wide) args.insert(args.end(), {"-wide", "1"});
  r = ts::runTool("olapscan", args);
  EXPECT_EQ(r.status, 0) << r.err;
  return plan;
}

struct DataCase {
  const char* name;
  std::vector<std::string> reads;
  int K;
  std::string maxCov;
  bool wide;
  bool rounds;
};

// Reads of several kinds, each with the K and bound it is scanned with.
std::vector<DataCase> dataCases() {
  ScanDataShape plain;
  plain.seed = 91;
  plain.nReads = 400;
  plain.genomeLen = 3000;
  ScanDataShape messy = plain;  // Ns, a repeat, tandem reads, copies, reads shorter than K
  messy.seed = 92;
  messy.nRate = 0.01;
  messy.repeatLen = 60;
  messy.repeatCopies = 3;
  messy.tandemReads = 5;
  messy.copies = 3;
  messy.minLen = 15;
  ScanDataShape longReads = plain;
  longReads.seed = 93;
  longReads.minLen = 150;
  longReads.maxLen = 300;
  // A stretch of one 20-base unit repeated: reads inside it overlap at many
  // offsets without a mismatch, and the first met in table order is kept.
  std::mt19937 rng(94);
  const std::string unit = ts::randomBases(rng, 20);
  std::string periodic = ts::randomBases(rng, 400);
  for (int i = 0; i < 15; ++i) periodic += unit;
  periodic += ts::randomBases(rng, 400);
  std::vector<std::string> tandem;
  for (int i = 0; i < 300; ++i) tandem.push_back(periodic.substr(std::uniform_int_distribution<int>(0, 1000)(rng), 100));

  return {
      // Up to 16 bases a hash is the k-mer itself; past 16, k-mers share
      // hashes and go by text.
      {"plain, K 12, max_cov 2", makeScanData(plain).reads, 12, "2", false, false},
      {"plain, K 12, in rounds", makeScanData(plain).reads, 12, "2", false, true},
      {"plain, K 20, automatic bound", makeScanData(plain).reads, 20, "auto", false, false},
      {"plain, K 32, in rounds", makeScanData(plain).reads, 32, "3", false, true},
      {"messy, K 16", makeScanData(messy).reads, 16, "3", false, false},
      {"messy, K 20, in rounds", makeScanData(messy).reads, 20, "2", false, true},
      {"long reads, wide", makeScanData(longReads).reads, 20, "4", true, false},
      {"tandem", tandem, 12, "1000", false, true},
  };
}

// What a plan of the table built in memory shares with the table files'.
void expectThePlanOf(const ShardPlan& p, const ShardPlan& expected) {
  EXPECT_EQ(p.kmers, expected.kmers);
  EXPECT_EQ(p.max_cov, expected.max_cov);
  EXPECT_EQ(p.skipped, expected.skipped);
  EXPECT_EQ(p.lists, expected.lists);
}

TEST(InMemoryScan, ListAndPlanAreThoseOfTheTableFiles) {
  for (const DataCase& c : dataCases()) {
    SCOPED_TRACE(c.name);
    ts::TempDir dir;
    ts::writeBytes(dir.file("reads.bin"), ts::readFileBytes(c.reads));
    const ShardPlan expected = byTheTableFiles(dir, c.K, c.maxCov, c.wide);
    // The table built in one round (and the places in the room past it), or
    // in as many as there can be (and the places in an array of their own).
    const Outcome got = inMemory(dir, c.K, c.maxCov, c.wide, Budget{c.rounds ? 1u : 1u << 20});
    ASSERT_TRUE(got.plan) << got.declined;
    EXPECT_EQ(got.planned, 1);
    const std::string list = ts::readBytes(dir.file("neighbors_mem.list"));
    EXPECT_TRUE(list == ts::readBytes(dir.file("neighbors_files.list")));
    EXPECT_GT(ts::parseListFile(list).size(), c.reads.size() / 2);
    EXPECT_EQ(ts::readBytes(dir.file("mem.keys")), "");
    expectThePlanOf(*got.plan, expected);
    EXPECT_EQ(got.plan->reads, expected.reads);
  }
}

// The hash partitions the reads were paired in, as the memory line tells
// them (1 when the table was built at once).
size_t partitionsTold(const std::string& told) {
  const std::string mark = "are paired in ";
  const size_t at = told.find(mark);
  return at == std::string::npos ? 1 : std::stoul(told.substr(at + mark.size()));
}

// The alignments the pairing tested and those that passed, as told.
std::pair<uint64_t, uint64_t> alignmentsTold(const std::string& told) {
  const std::string mark = "pairing: ", of = " passed the test, of ";
  const size_t tested = told.find(of);
  const size_t at = tested == std::string::npos ? tested : told.rfind(mark, tested);
  if (at == std::string::npos) return {0, 0};
  return {std::stoull(told.substr(tested + of.size())), std::stoull(told.substr(at + mark.size()))};
}

// A budget too small for the table builds it in hash partitions, each
// pairing only the alignments whose first shared k-mer is its own: the
// list and plan are those of the whole table for every partition count
// and thread count, from one partition to one per hash bucket.
TEST(InMemoryScan, PartitionsWithinAMemoryBudgetGiveTheSameBytes) {
  for (const DataCase& c : dataCases()) {
    SCOPED_TRACE(c.name);
    ts::TempDir dir;
    ts::writeBytes(dir.file("reads.bin"), ts::readFileBytes(c.reads));
    const ShardPlan expected = byTheTableFiles(dir, c.K, c.maxCov, c.wide);
    const std::string want = ts::readBytes(dir.file("neighbors_files.list"));
    std::vector<size_t> partitions;
    std::vector<std::pair<uint64_t, uint64_t>> alignments;
    unsigned threads = 0;
    // From a byte up, until the table is built at once: in small steps once
    // the partitions are fewer than one a bucket.
    for (uint64_t memory = 1; partitions.empty() || partitions.back() > 1;
         memory = memory < 40960 ? 40960 : partitions.back() == partitions.front() ? memory * 5 / 4 : memory * 17 / 16) {
      threads = threads % 4 + 1;
      // Every other step, records of eight bytes with the read ids past
      // bit 32, as more than 2^24 reads of 150 bases take them.
      const unsigned positionBits = threads % 2 == 0 ? 33 : 0;
      SCOPED_TRACE("-memory " + std::to_string(memory) + ", " + std::to_string(threads) + " threads" +
                   (positionBits > 0 ? ", eight-byte records" : ""));
      const Outcome got = inMemory(dir, c.K, c.maxCov, c.wide, Budget{1, memory, threads, positionBits});
      EXPECT_EQ(got.told.find("records: eight bytes each") != std::string::npos, positionBits > 0);
      ASSERT_TRUE(got.plan) << got.declined;
      EXPECT_EQ(got.planned, 1);
      EXPECT_TRUE(ts::readBytes(dir.file("neighbors_mem.list")) == want);
      EXPECT_EQ(ts::readBytes(dir.file("mem.keys")), "");
      expectThePlanOf(*got.plan, expected);
      partitions.push_back(partitionsTold(got.told));
      alignments.push_back(alignmentsTold(got.told));
    }
    // No partition tests an alignment another tests: as many are tested
    // (and pass) as in the whole table's pairing (the last budget's).
    EXPECT_GT(alignments.back().second, c.reads.size() / 4);
    for (const auto& t : alignments) EXPECT_EQ(t, alignments.back());
    // The budgets span the cuts: one partition, two or three, about seven,
    // and one a bucket.
    auto some = [&](size_t lo, size_t hi) {
      return std::any_of(partitions.begin(), partitions.end(), [&](size_t k) { return k >= lo && k <= hi; });
    };
    EXPECT_TRUE(some(1, 1));
    EXPECT_TRUE(some(2, 3));
    EXPECT_TRUE(some(5, 10));
    EXPECT_GE(partitions.front(), 100u);
  }
}

TEST(InMemoryScan, DeclinesWhereOnlyTheTableFilesServeAndWritesNothing) {
  ScanDataShape longReads;
  longReads.seed = 95;
  longReads.nReads = 300;
  longReads.genomeLen = 3000;
  longReads.minLen = 150;
  longReads.maxLen = 300;
  const std::vector<std::string> reads = makeScanData(longReads).reads;
  const struct {
    const char* name;
    int K;
    std::string maxCov;
    const char* why;
  } cases[] = {
      {"an offset past a classic entry", 20, "4", "an alignment needs more than a list entry holds"},
      {"no coverage bound", 20, "0", "no k-mer is skipped"},
      {"k-mers longer than 32 bases", 33, "4", "more than 32 bases"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ts::TempDir dir;
    ts::writeBytes(dir.file("reads.bin"), ts::readFileBytes(reads));
    const Outcome got = inMemory(dir, c.K, c.maxCov, false, Budget{});
    EXPECT_FALSE(got.plan);
    EXPECT_NE(got.declined.find(c.why), std::string::npos) << got.declined;
    EXPECT_EQ(dir.list(), std::vector<std::string>{"reads.bin"});
  }
  // A stop asked for while building (in its second round) or while pairing
  // (once the plan was told) ends the work the same way.
  for (bool whilePairing : {false, true}) {
    SCOPED_TRACE(whilePairing ? "stopped while pairing" : "stopped while building");
    ts::TempDir dir;
    ts::writeBytes(dir.file("reads.bin"), ts::readFileBytes(reads));
    std::atomic<int> asked{0};
    const Outcome got = inMemory(dir, 20, "4", true, Budget{1}, [&](int planned) {
      return whilePairing ? planned > 0 : ++asked > 1;
    });
    EXPECT_FALSE(got.plan);
    EXPECT_EQ(got.declined, "stopped");
    EXPECT_EQ(got.planned, whilePairing ? 1 : 0);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"reads.bin"});
  }
}

}  // namespace
