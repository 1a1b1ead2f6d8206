// The cluster road's jobs (kmercount per hash partition, countplan,
// olappair per partition, olapmerge per read range): their lists, merged
// and joined in range order, are the in-memory road's list byte for byte,
// and their plan its plan, for every count of partitions and read ranges;
// where they cannot be they say so with exit status 3; bad inputs stop
// them with one line naming the file, leaving nothing under the final name.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "lists/list_join.h"
#include "base/output_file.h"
#include "plan/partition_plan.h"
#include "plan/shard_plan.h"
#include "process_runner.h"
#include "reads/mmap_reads.h"
#include "scan/in_memory_scan.h"
#include "scan/partition_pairing.h"
#include "scan_data.h"
#include "sequences.h"
#include "test_support.h"

namespace {

namespace ts = testing_support;

// The settings that vary between data cases. The minimum overlap of 30 and the mismatch rate of
// 0.1 are not among them: inMemory and both branches of pairPartitions write them out, and the
// roads only compare equal while all of these agree.
struct Settings {
  int K;
  // Kept as text because it is handed to kmercount word for word.
  std::string maxCov;  // "auto" or N
  bool wide;
};

// The in-memory road's list (dir/neighbors_mem.list) and plan text.
std::string inMemory(const ts::TempDir& dir, const Settings& s) {
  const MMAPReads reads(dir.file("reads.bin").c_str());
  InMemoryScan job;
  job.params.K = s.K;
  job.params.h = 30;
  job.params.e = 0.1f;
  job.params.layout = s.wide ? ListLayout::Wide : ListLayout::Classic;
  // The in-memory job takes a number, with -1 for the automatic bound. Any other text goes through
  // std::stoi, which throws if it does not start with a number.
  job.max_cov = s.maxCov == "auto" ? -1 : std::stoi(s.maxCov);
  job.threads = 2;
  job.fpre = dir.path() + "/";
  job.fsuf = "mem";
  job.unstored = dir.file("mem.keys");
  std::string declined;
  // A scan that declines gives back an empty optional and its reason in declined. The expectation
  // reports the reason, and the function then returns an empty text instead of reading a plan that
  // is not there.
  const std::optional<ShardPlan> plan = scanInMemory(reads, job, [](const ShardPlan&) {}, declined);
  EXPECT_TRUE(plan) << declined;
  return plan ? formatPlan(*plan) : "";
}

void expectRan(const ts::RunResult& r, const std::string& what) {
  // EXPECT rather than ASSERT, so the caller goes on after a failed job and later steps may fail
  // on its missing output. The first message, with the program's name and its standard error, is
  // the one to read.
  EXPECT_EQ(r.status, 0) << what << ": " << r.err;
}

// The count jobs and the plan, in dir: counts<p>.counts, plan.txt,
// skipped.kmers.
// reads: the words that name the reads (by default the read file).
void countAndPlan(const ts::TempDir& dir, const Settings& s, unsigned P, std::vector<std::string> reads = {}) {
  // The parameter is taken by value so that an empty one can be filled in here. The same words
  // then start the line of every count job and of the plan job, so all of them work on the same
  // reads.
  if (reads.empty()) reads = {"-read", dir.file("reads.bin")};
  std::vector<std::string> plan = reads;
  // Runs one count job per partition and collects the outputs for countplan in the order 0 to P -
  // 1. That order matters: BadInputsStopTheJobsWithALineNamingTheFile expects countplan to refuse
  // counts1 before counts0.
  for (unsigned p = 0; p < P; ++p) {
    const std::string out = dir.file("counts" + std::to_string(p) + ".counts");
    std::vector<std::string> count = reads;
    count.insert(count.end(), {"-K", std::to_string(s.K), "-partition", std::to_string(p), "-partitions",
                               std::to_string(P), "-max_cov", s.maxCov, "-threads", "2", "-o", out});
    expectRan(ts::runTool("kmercount", count), "kmercount");
    plan.insert(plan.end(), {"-input", out});
  }
  // countplan is given neither K nor the coverage bound here. Both are set in the count jobs
  // above, so a test that wants a plan for another K or bound has to run those again.
  plan.insert(plan.end(), {"-plan", dir.file("plan.txt"), "-skipped", dir.file("skipped.kmers"), "-histogram",
                           dir.file("histogram.txt"), "-threads", "3"});
  expectRan(ts::runTool("countplan", plan), "countplan");
}

// The partition jobs: by olappair, or (positionBits > 0, for records of
// eight bytes on small data) by the library it calls.
void pairPartitions(const ts::TempDir& dir, const Settings& s, unsigned P, unsigned R, unsigned positionBits,
                    std::vector<std::string> reads = {}) {
  if (reads.empty()) reads = {"-read", dir.file("reads.bin")};
  for (unsigned p = 0; p < P; ++p) {
    // Builds "p0", "p1" and so on. mergeRanges looks for neighbors_p0_range0.list and its like, so
    // both branches below must end in these names.
    std::string suffix = "p";
    suffix += std::to_string(p);
    if (positionBits == 0) {
      std::vector<std::string> args = reads;
      // The thread count runs through 2 values or more as soon as there are two partitions: p = 0,
      // 1, 2, 3 get 1, 2, 3, 1 threads. As the results are compared byte for byte, this also
      // checks that the number of threads leaves no trace in the lists.
      args.insert(args.end(), {"-plan", dir.file("plan.txt"), "-skipped", dir.file("skipped.kmers"), "-partition",
                               std::to_string(p), "-partitions", std::to_string(P), "-ranges", std::to_string(R), "-K",
                               std::to_string(s.K), "-h", "30", "-e", "0.1", "-wide", s.wide ? "1" : "0", "-threads",
                               std::to_string(p % 3 + 1), "-fpre", dir.path() + "/", "-fsuf", suffix});
      expectRan(ts::runTool("olappair", args), "olappair");
      continue;
    }
    // This name hides the parameter: the library branch maps reads.bin itself and does not look at
    // the words passed in. Tests that give -packed words must therefore pass positionBits 0.
    const MMAPReads reads(dir.file("reads.bin").c_str());
    PartitionPairing job;
    job.params.K = s.K;
    job.params.h = 30;
    job.params.e = 0.1f;
    job.params.layout = s.wide ? ListLayout::Wide : ListLayout::Classic;
    // Taken from the plan file and not from the settings, where the bound may be the word "auto"
    // and not a number.
    job.max_cov = readPlanFile(dir.file("plan.txt")).max_cov;
    job.partition = p;
    job.partitions = P;
    job.threads = 2;
    job.skipped = readSkippedKmers(dir.file("skipped.kmers")).kmers;
    job.fpre = dir.path() + "/";
    // One suffix per read range, in range order. For partition 1 and R = 2 these are "p1_range0"
    // and "p1_range1", the names olappair is expected to make from -fsuf p1 and -ranges 2.
    for (unsigned r = 0; r < R; ++r) job.fsufs.push_back(suffix + "_range" + std::to_string(r));
    job.positionBits = positionBits;
    std::string told;
    // The callback holds a reference to told, so told has to outlive the pairPartition call. The
    // text is gathered but not compared with anything.
    job.told = [&told](const std::string& line) { told += line; };
    pairPartition(reads, job, dir.file("skipped.kmers"));
  }
}

// The merge jobs, and their lists joined in range order.
ts::RunResult mergeRanges(const ts::TempDir& dir, unsigned P, unsigned R, std::string& joined) {
  const MMAPReads reads(dir.file("reads.bin").c_str());
  // The loop reads cuts[r] and cuts[r + 1] up to r = R - 1, so R + 1 cuts are needed. The end of
  // one range is the start of the next, which leaves no gap or overlap between the merge jobs.
  const std::vector<uint32_t> cuts = rangeCuts(reads.nRead, R);
  std::vector<ListPiece> pieces;
  for (unsigned r = 0; r < R; ++r) {
    std::vector<std::string> args{"-read", dir.file("reads.bin"), "-st", std::to_string(cuts[r]), "-ed",
                                  std::to_string(cuts[r + 1])};
    // A merge job takes the lists of all partitions for its own read range. With P = 2 and r = 1
    // these are neighbors_p0_range1.list and neighbors_p1_range1.list.
    for (unsigned p = 0; p < P; ++p)
      args.insert(args.end(), {"-input", dir.file("neighbors_p" + std::to_string(p) + "_range" + std::to_string(r) + ".list")});
    args.insert(args.end(), {"-fpre", dir.path() + "/", "-fsuf", "m" + std::to_string(r)});
    const ts::RunResult got = ts::runTool("olapmerge", args);
    // The first merge that fails ends the function, with joined left as the caller passed it. The
    // failing result is returned without an expectation here, because one test wants the merge to
    // decline and checks its status and message.
    if (got.status != 0) return got;
    pieces.push_back({dir.file("neighbors_m" + std::to_string(r) + ".list"), IdRange{cuts[r], cuts[r + 1]}});
  }
  {
    // commit is reached only when joinLists returns, so an exception leaves the list uncommitted.
    // The block ends the life of the OutputFile before joined.list is read back.
    OutputFile out(dir.file("joined.list"));
    joinLists(pieces, reads.nRead, out);
    out.commit();
  }
  joined = ts::readBytes(dir.file("joined.list"));
  // The last step was a library call and not a program, so a successful result is made up by hand.
  // Callers look at its status and, in their failure text, at its empty err.
  ts::RunResult ok;
  ok.status = 0;
  return ok;
}

struct DataCase {
  const char* name;
  std::vector<std::string> reads;
  Settings settings;
};

std::vector<DataCase> dataCases() {
  ScanDataShape plain;
  plain.seed = 191;
  plain.nReads = 400;
  plain.genomeLen = 3000;
  ScanDataShape messy = plain;  // Ns, a repeat, tandem reads, copies, reads shorter than K
  messy.seed = 192;
  messy.nRate = 0.01;
  messy.repeatLen = 60;
  messy.repeatCopies = 3;
  messy.tandemReads = 5;
  messy.copies = 3;
  // Below both values of K used with this shape. At K 16 a read of 15 bases has no k-mer at all,
  // and at K 24 the same holds for lengths 15 to 23.
  messy.minLen = 15;
  ScanDataShape longReads = plain;
  longReads.seed = 193;
  // Long enough to need the wide layout. Two reads of 300 bases that share just 30 lie 270 apart,
  // which is beyond the -127..127 a classic list can hold but well inside the wide one.
  longReads.minLen = 150;
  longReads.maxLen = 300;
  // The order counts: JobsGivenThePackedFileWriteTheSameBytesAndReadNoText picks cases 1, 3 and 5
  // by index, to get the automatic bound, the reads with Ns and the wide layout. Add new cases at
  // the end, or change the indexes there too.
  return {
      {"plain, K 12, max_cov 2", makeScanData(plain).reads, {12, "2", false}},
      {"plain, K 20, automatic bound", makeScanData(plain).reads, {20, "auto", false}},
      {"plain, K 32", makeScanData(plain).reads, {32, "3", false}},
      {"messy (Ns), K 16", makeScanData(messy).reads, {16, "3", false}},
      {"messy (Ns), K 24", makeScanData(messy).reads, {24, "2", false}},
      {"long reads, wide", makeScanData(longReads).reads, {20, "4", true}},
  };
}

// Partitions and read ranges: one of each, more ranges than partitions,
// more partitions than ranges, more partitions than the table has buckets
// at short k-mers (some empty).
struct Split {
  // positionBits 0 runs the olappair program; any other value goes to pairPartition in this
  // process.
  unsigned P, R, positionBits;
};
// The numbers multiply: {3, 7, 33} makes 3 * 7 = 21 partition lists, then 7 merges of 3 lists
// each, then one join of 7 pieces.
const Split kSplits[] = {{1, 1, 0}, {2, 3, 33}, {5, 2, 0}, {3, 7, 33}, {16, 4, 0}};

// The in-memory road runs once per data case, and every split then works in the same directory.
// Lists left by an earlier split do no harm, since mergeRanges names its inputs by number: while
// {3, 7, 33} runs, neighbors_p4_range1.list from {5, 2, 0} is still there but is not read.
TEST(ClusterRoad, JobsMergedAreTheInMemoryRoadsListAndPlan) {
  for (const DataCase& c : dataCases()) {
    SCOPED_TRACE(c.name);
    ts::TempDir dir;
    ts::writeBytes(dir.file("reads.bin"), ts::readFileBytes(c.reads));
    const std::string plan = inMemory(dir, c.settings);
    const std::string want = ts::readBytes(dir.file("neighbors_mem.list"));
    // Guards against an empty comparison. Two roads that both found next to nothing would agree
    // without proving anything.
    ASSERT_GT(want.size(), 1000u);
    for (const Split& split : kSplits) {
      SCOPED_TRACE(std::to_string(split.P) + " partitions, " + std::to_string(split.R) + " read ranges" +
                   (split.positionBits ? ", eight-byte records" : ""));
      countAndPlan(dir, c.settings, split.P);
      EXPECT_EQ(ts::readBytes(dir.file("plan.txt")), plan);
      pairPartitions(dir, c.settings, split.P, split.R, split.positionBits);
      std::string joined;
      const ts::RunResult merged = mergeRanges(dir, split.P, split.R, joined);
      // ASSERT, because after a failed merge joined is still empty and comparing it would only add
      // noise.
      ASSERT_EQ(merged.status, 0) << merged.err;
      // A plain truth test: EXPECT_EQ would print both binary lists on a mismatch.
      EXPECT_TRUE(joined == want);
    }
  }
}

// The job's outputs of P partitions and R read ranges, in order.
std::vector<std::string> jobOutputs(const ts::TempDir& dir, unsigned P, unsigned R) {
  // The order is a layout that callers index into: the three files common to all partitions come
  // first, then for each partition its counts followed by its R lists. The counts of partition p
  // are thus at 3 + p * (R + 1), and P = 3 with R = 2 gives 12 entries.
  std::vector<std::string> out;
  for (const char* f : {"plan.txt", "skipped.kmers", "histogram.txt"}) out.push_back(ts::readBytes(dir.file(f)));
  for (unsigned p = 0; p < P; ++p) {
    out.push_back(ts::readBytes(dir.file("counts" + std::to_string(p) + ".counts")));
    for (unsigned r = 0; r < R; ++r)
      out.push_back(
          ts::readBytes(dir.file("neighbors_p" + std::to_string(p) + "_range" + std::to_string(r) + ".list")));
  }
  return out;
}

// Given packreads' file the jobs write the same bytes as given the read
// file, and need nothing of the read file: with it gone, with it named
// (its count and a sample read), and with reads that lie apart in it.
TEST(ClusterRoad, JobsGivenThePackedFileWriteTheSameBytesAndReadNoText) {
  std::vector<DataCase> cases = dataCases();
  // The three cases cover the automatic bound, reads with Ns, and long reads in the wide layout.
  // The indexes depend on the order in dataCases.
  for (const DataCase& c : {cases[1], cases[3], cases[5]}) {
    SCOPED_TRACE(c.name);
    ts::TempDir dir;
    const std::string readFile = dir.file("reads.bin");
    ts::writeBytes(readFile, ts::readFileBytes(c.reads));
    const unsigned P = 3, R = 2;
    countAndPlan(dir, c.settings, P);
    pairPartitions(dir, c.settings, P, R, 0);
    // Taken before the packed file exists, so these bytes come from the read file alone and serve
    // as the measure for both runs below.
    const std::vector<std::string> want = jobOutputs(dir, P, R);
    // In the layout of jobOutputs, entry 3 is the counts of partition 0, and entries 4 and 5 are
    // its lists for the two ranges. Their sizes are checked so that equal but almost empty lists
    // cannot pass.
    ASSERT_GT(want[3 + 1].size() + want[3 + 2].size(), 1000u);
    expectRan(ts::runTool("packreads", {"-read", readFile, "-threads", "2"}), "packreads");
    ASSERT_TRUE(ts::fileExists(readFile + ".packed"));
    // Removed so that the next comparison cannot be met by copies left from the run before.
    for (const char* f : {"plan.txt", "skipped.kmers", "histogram.txt"}) std::remove(dir.file(f).c_str());
    // Named too: the read file is checked, not read.
    countAndPlan(dir, c.settings, P, {"-read", readFile, "-packed", readFile + ".packed"});
    pairPartitions(dir, c.settings, P, R, 0, {"-read", readFile, "-packed", readFile + ".packed"});
    EXPECT_TRUE(jobOutputs(dir, P, R) == want);
    // Gone: the packed file alone.
    ASSERT_EQ(std::rename(readFile.c_str(), dir.file("away.bin").c_str()), 0);
    for (const char* f : {"plan.txt", "skipped.kmers", "histogram.txt"}) std::remove(dir.file(f).c_str());
    countAndPlan(dir, c.settings, P, {"-packed", readFile + ".packed"});
    // positionBits must stay 0 here: the library branch opens reads.bin, which has just been
    // renamed.
    pairPartitions(dir, c.settings, P, R, 0, {"-packed", readFile + ".packed"});
    EXPECT_TRUE(jobOutputs(dir, P, R) == want);
  }
}

// Reads of one stretch, each overlapping most others: past the cap of
// neighbors the list is the table walk's, which only the table files
// make; every split's merge says so, naming the read, and writes nothing.
TEST(ClusterRoad, ReadsPastTheCapSendTheRunToTheTableFilesForEverySplit) {
  std::mt19937 rng(7);
  const std::string genome = ts::randomBases(rng, 400);
  std::vector<std::string> reads;
  // All reads start at 0 to 30 of one genome and are 100 bases long, so even the two farthest
  // apart share 100 - 30 = 70 bases without a mismatch, more than the minimum of 30. Each read
  // thus has 1099 possible neighbors, which is past the cap of 1000.
  for (int i = 0; i < 1100; ++i) reads.push_back(genome.substr(std::uniform_int_distribution<int>(0, 30)(rng), 100));
  ts::TempDir dir;
  ts::writeBytes(dir.file("reads.bin"), ts::readFileBytes(reads));
  const Settings s{20, "1000", false};
  for (const Split& split : kSplits) {
    SCOPED_TRACE(std::to_string(split.P) + " partitions, " + std::to_string(split.R) + " read ranges");
    countAndPlan(dir, s, split.P);
    // The split's positionBits are not used in this test: every split runs the olappair program,
    // and the trace above names only partitions and ranges.
    pairPartitions(dir, s, split.P, split.R, 0);
    std::string joined;
    const ts::RunResult merged = mergeRanges(dir, split.P, split.R, joined);
    // Declining has its own exit status, apart from failure, so that a caller can turn to the
    // table files instead of stopping. expectRefused below makes sure that bad input does not end
    // with this status.
    EXPECT_EQ(merged.status, kDeclinedStatus);
    EXPECT_NE(merged.err.find("reached the cap of 1000 neighbors"), std::string::npos) << merged.err;
    EXPECT_EQ(std::count(merged.err.begin(), merged.err.end(), '\n'), 1) << merged.err;
    // Range 0 is merged first, so this also fails if that range went through and only a later one
    // declined.
    EXPECT_FALSE(ts::fileExists(dir.file("neighbors_m0.list")));
  }
}

// olaprun -shards N runs these jobs: its results are those of one scan of
// all reads, also where reads reach the cap (then the table files serve),
// for several N.
TEST(ClusterRoad, OlaprunWithShardsGivesTheSameResults) {
  ScanDataShape plain;
  plain.seed = 194;
  plain.nReads = 500;
  plain.genomeLen = 4000;
  plain.nRate = 0.005;
  std::mt19937 rng(8);
  const std::string stretch = ts::randomBases(rng, 400);
  std::vector<std::string> capped;
  // The same shape of data as in the test before: 1100 reads that overlap one another by at least
  // 70 bases, enough to pass the cap of 1000.
  for (int i = 0; i < 1100; ++i) capped.push_back(stretch.substr(std::uniform_int_distribution<int>(0, 30)(rng), 100));
  const struct {
    const char* name;
    std::vector<std::string> reads;
    const char* road;  // what the sharded run tells
  } cases[] = {
      {"plain", makeScanData(plain).reads, "cluster road: "},
      {"reads past the cap", capped, "reached the cap of 1000 neighbors"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ts::TempDir dir;
    std::string fastq;
    for (size_t i = 0; i < c.reads.size(); ++i) fastq += ts::fastqRecord("r" + std::to_string(i), c.reads[i]);
    ts::writeBytes(dir.file("in.fq"), fastq);
    // Every run shares these words and differs only in its output directory and in the words added
    // at the end. It returns standard error, since that is where olaprun tells which road it took.
    auto run = [&](const std::string& out, const std::vector<std::string>& more) {
      std::vector<std::string> args{"-input", dir.file("in.fq"), "-fpre", dir.file(out) + "/", "-K", "16", "-h", "30",
                                    "-revcomp", "1", "-max_cov", "1000", "-j", "3"};
      args.insert(args.end(), more.begin(), more.end());
      const ts::RunResult r = ts::runTool("olaprun", args);
      EXPECT_EQ(r.status, 0) << r.err;
      return r.err;
    };
    // The run without -shards is the reference whose files the sharded runs are compared with.
    run("one", {});
    for (const char* shards : {"2", "5"}) {
      SCOPED_TRACE(std::string("-shards ") + shards);
      const std::string told = run(std::string("sharded") + shards, {"-shards", shards});
      // Without this check a plain run that had quietly fallen back to the table files would still
      // give equal results and pass. The expected text differs per case, because the capped reads
      // are meant to fall back.
      EXPECT_NE(told.find(c.road), std::string::npos) << told;
      // The reads packed once, before the count jobs, which read them.
      EXPECT_LT(told.find("olaprun: pack finished"), told.find("olaprun: count finished")) << told;
      for (const char* result : {"neighbors_overlaps.list", "overlaps.paf", "overlaps.summary.txt"})
        EXPECT_TRUE(ts::readBytes(dir.file(std::string("sharded") + shards + "/" + result)) ==
                    ts::readBytes(dir.file(std::string("one/") + result)))
            << result;
    }
  }
}

// One line on standard error naming the file, a failing status, and
// nothing under the final name.
void expectRefused(const ts::RunResult& r, const std::string& program, const std::string& names,
                   const std::string& output) {
  EXPECT_NE(r.status, 0);
  // A declined run is not a refusal: it tells the caller to take another road, while bad input has
  // to stop everything.
  EXPECT_NE(r.status, kDeclinedStatus);
  // rfind with position 0 can match only at the very start, so this asks whether the line begins
  // with the program's name.
  EXPECT_EQ(r.err.rfind(program + ": ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(names), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(ts::fileExists(output)) << output;
}

TEST(ClusterRoad, BadInputsStopTheJobsWithALineNamingTheFile) {
  ScanDataShape plain;
  plain.seed = 195;
  plain.nReads = 300;
  plain.genomeLen = 2500;
  ts::TempDir dir;
  const std::string readBytes = ts::readFileBytes(makeScanData(plain).reads);
  ts::writeBytes(dir.file("reads.bin"), readBytes);
  // The first half of the file keeps its beginning, with the read count, but lacks the data that
  // belongs to it.
  ts::writeBytes(dir.file("cut.bin"), readBytes.substr(0, readBytes.size() / 2));
  // Only the seed changes, so other.bin holds as many reads as reads.bin with different bases. A
  // program that compared read counts alone would take it for the same file.
  plain.seed = 196;
  ts::writeBytes(dir.file("other.bin"), ts::readFileBytes(makeScanData(plain).reads));
  const Settings s{16, "3", false};
  countAndPlan(dir, s, 2);
  const std::string counts0 = dir.file("counts0.counts"), counts1 = dir.file("counts1.counts");
  ts::writeBytes(dir.file("cut.counts"), ts::readBytes(counts1).substr(0, ts::readBytes(counts1).size() - 5));
  // The plan of other reads (as many), with another bound, and skipped
  // k-mers of another K.
  {
    ts::TempDir other;
    ts::writeBytes(other.file("reads.bin"), ts::readBytes(dir.file("other.bin")));
    // The order in this block matters. Both calls write plan.txt and skipped.kmers in the same
    // directory, so the plan for bound 4 has to be copied out before the second call, for K 18,
    // writes over it.
    countAndPlan(other, Settings{16, "4", false}, 2);
    ts::writeBytes(dir.file("other_plan.txt"), ts::readBytes(other.file("plan.txt")));
    countAndPlan(other, Settings{18, "3", false}, 2);
    ts::writeBytes(dir.file("other_skipped.kmers"), ts::readBytes(other.file("skipped.kmers")));
  }
  const std::string out = dir.file("out.counts");
  auto count = [&](const std::string& reads, const std::string& partition, const std::string& partitions) {
    return ts::runTool("kmercount", {"-read", reads, "-K", "16", "-partition", partition, "-partitions", partitions,
                                     "-max_cov", "3", "-o", out});
  };
  auto plan = [&](const std::string& reads, const std::vector<std::string>& inputs) {
    std::vector<std::string> args{"-read", reads};
    for (const std::string& i : inputs) args.insert(args.end(), {"-input", i});
    args.insert(args.end(), {"-plan", dir.file("p.txt"), "-skipped", dir.file("s.kmers")});
    return ts::runTool("countplan", args);
  };
  auto pair = [&](const std::string& reads, const std::string& planFile, const std::string& skipped,
                  const std::string& partition) {
    // Removed before each call, so that a file found afterwards can only come from this call. With
    // -fsuf bad and two ranges, the list of range 0 stands for the output.
    std::remove(dir.file("neighbors_bad_range0.list").c_str());
    return ts::runTool("olappair", {"-read", reads, "-plan", planFile, "-skipped", skipped, "-partition", partition,
                                    "-partitions", "2", "-ranges", "2", "-K", "16", "-h", "30", "-e", "0.1", "-fpre",
                                    dir.path() + "/", "-fsuf", "bad"});
  };
  const std::string pairOut = dir.file("neighbors_bad_range0.list");

  expectRefused(count(dir.file("cut.bin"), "0", "2"), "kmercount", "cut.bin", out);
  {
    // Partitions count from 0, so 2 is the first number that is not one of two. This is a fault of
    // the command line and names no file, which is why it is checked here and not by
    // expectRefused.
    const ts::RunResult r = count(dir.file("reads.bin"), "2", "2");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("-partition 2 is no partition of 2"), std::string::npos) << r.err;
    EXPECT_FALSE(ts::fileExists(out));
  }
  expectRefused(plan(dir.file("cut.bin"), {counts0, counts1}), "countplan", "cut.bin", dir.file("p.txt"));
  // Both files are good but given in the wrong order, and the first one out of place is named.
  expectRefused(plan(dir.file("reads.bin"), {counts1, counts0}), "countplan", "counts1.counts", dir.file("p.txt"));
  // One of the two partitions is missing. No file is there to blame for that, so the message names
  // the one that was given.
  expectRefused(plan(dir.file("reads.bin"), {counts0}), "countplan", "counts0.counts", dir.file("p.txt"));
  expectRefused(plan(dir.file("reads.bin"), {counts0, dir.file("cut.counts")}), "countplan", "cut.counts",
                dir.file("p.txt"));
  // The read file itself is in order and has the expected number of reads; it is the counts that
  // were made from other reads, so counts0 is the file named.
  expectRefused(plan(dir.file("other.bin"), {counts0, counts1}), "countplan", "counts0.counts", dir.file("p.txt"));
  // expectRefused looks only for the plan. The skipped k-mers are the second output of the same
  // calls, so one look after all of them covers them too.
  EXPECT_FALSE(ts::fileExists(dir.file("s.kmers")));

  expectRefused(pair(dir.file("cut.bin"), dir.file("plan.txt"), dir.file("skipped.kmers"), "0"), "olappair", "cut.bin",
                pairOut);
  expectRefused(pair(dir.file("reads.bin"), dir.file("other_plan.txt"), dir.file("skipped.kmers"), "0"), "olappair",
                "other_plan.txt", pairOut);
  // These skipped k-mers were made with K 18, while the pair job runs with -K 16.
  expectRefused(pair(dir.file("reads.bin"), dir.file("plan.txt"), dir.file("other_skipped.kmers"), "1"), "olappair",
                "other_skipped.kmers", pairOut);
  {
    const ts::RunResult r = pair(dir.file("reads.bin"), dir.file("plan.txt"), dir.file("skipped.kmers"), "2");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("-partition 2 is no partition of 2"), std::string::npos) << r.err;
    EXPECT_FALSE(ts::fileExists(pairOut));
  }

  pairPartitions(dir, s, 2, 2, 0);
  const std::string list0 = dir.file("neighbors_p0_range0.list"), list1 = dir.file("neighbors_p1_range0.list");
  ts::writeBytes(dir.file("cut.list"), ts::readBytes(list1).substr(0, ts::readBytes(list1).size() - 3));
  // The end of the first of two ranges. list0 and list1 are the range 0 lists of both partitions,
  // so -st 0 -ed half is the range they were made for, and the damaged files are the only thing
  // wrong in the calls below.
  const uint32_t half = rangeCuts(MMAPReads(dir.file("reads.bin").c_str()).nRead, 2)[1];
  auto merge = [&](const std::string& reads, const std::vector<std::string>& inputs) {
    std::vector<std::string> args{"-read", reads, "-st", "0", "-ed", std::to_string(half)};
    for (const std::string& i : inputs) args.insert(args.end(), {"-input", i});
    args.insert(args.end(), {"-fpre", dir.path() + "/", "-fsuf", "merged"});
    return ts::runTool("olapmerge", args);
  };
  const std::string merged = dir.file("neighbors_merged.list");
  expectRefused(merge(dir.file("cut.bin"), {list0, list1}), "olapmerge", "cut.bin", merged);
  expectRefused(merge(dir.file("reads.bin"), {list0, dir.file("cut.list")}), "olapmerge", "cut.list", merged);
  expectRefused(merge(dir.file("reads.bin"), {list0, dir.file("none.list")}), "olapmerge", "none.list", merged);
}

// packreads refuses a damaged read file, and the jobs a packed file of
// other reads, damaged, or beside counts of other reads, each with one
// line naming the file.
TEST(ClusterRoad, PackedFilesOfOtherReadsOrDamagedAreRefused) {
  ScanDataShape plain;
  plain.seed = 197;
  plain.nReads = 300;
  plain.genomeLen = 2500;
  ts::TempDir dir;
  const std::string readBytes = ts::readFileBytes(makeScanData(plain).reads);
  ts::writeBytes(dir.file("reads.bin"), readBytes);
  ts::writeBytes(dir.file("cut.bin"), readBytes.substr(0, readBytes.size() / 2));
  plain.seed = 198;
  ts::writeBytes(dir.file("other.bin"), ts::readFileBytes(makeScanData(plain).reads));
  expectRan(ts::runTool("packreads", {"-read", dir.file("reads.bin")}), "packreads");
  expectRan(ts::runTool("packreads", {"-read", dir.file("other.bin"), "-o", dir.file("other.packed")}), "packreads");
  const std::string packed = ts::readBytes(dir.file("reads.bin.packed"));
  // Cut at the end, so the beginning of the packed file is still whole and the loss has to be
  // noticed by other means.
  ts::writeBytes(dir.file("cut.packed"), packed.substr(0, packed.size() - 9));
  {
    const ts::RunResult r = ts::runTool("packreads", {"-read", dir.file("cut.bin")});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err.rfind("packreads: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("cut.bin"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(ts::fileExists(dir.file("cut.bin.packed")));
  }
  const Settings s{16, "3", false};
  // The counts, the plan and the skipped k-mers are made from the good read file, which leaves the
  // packed file as the only bad input in the cases below.
  countAndPlan(dir, s, 2);
  const std::string out = dir.file("out.counts");
  auto count = [&](const std::vector<std::string>& reads) {
    std::vector<std::string> args = reads;
    args.insert(args.end(), {"-K", "16", "-partition", "0", "-partitions", "2", "-max_cov", "3", "-o", out});
    return ts::runTool("kmercount", args);
  };
  auto plan = [&](const std::vector<std::string>& reads) {
    std::vector<std::string> args = reads;
    args.insert(args.end(), {"-input", dir.file("counts0.counts"), "-input", dir.file("counts1.counts"), "-plan",
                             dir.file("p.txt"), "-skipped", dir.file("s.kmers")});
    return ts::runTool("countplan", args);
  };
  const std::string pairOut = dir.file("neighbors_bad_range0.list");
  auto pair = [&](const std::vector<std::string>& reads) {
    std::vector<std::string> args = reads;
    args.insert(args.end(), {"-plan", dir.file("plan.txt"), "-skipped", dir.file("skipped.kmers"), "-partition", "0",
                             "-partitions", "2", "-ranges", "2", "-K", "16", "-h", "30", "-e", "0.1", "-fpre",
                             dir.path() + "/", "-fsuf", "bad"});
    return ts::runTool("olappair", args);
  };
  // In the first case both files are whole but do not belong together, and the packed one is to be
  // named. In the others no read file is given, so the packed file has to give itself away.
  const struct {
    const char* name;
    std::vector<std::string> reads;
    const char* names;  // the file each program names
  } cases[] = {
      {"packed of other reads", {"-read", dir.file("reads.bin"), "-packed", dir.file("other.packed")}, "other.packed"},
      {"cut off", {"-packed", dir.file("cut.packed")}, "cut.packed"},
      {"the read file as packed", {"-packed", dir.file("reads.bin")}, "reads.bin"},
      {"no such file", {"-packed", dir.file("none.packed")}, "none.packed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefused(count(c.reads), "kmercount", c.names, out);
    expectRefused(plan(c.reads), "countplan", c.names, dir.file("p.txt"));
    expectRefused(pair(c.reads), "olappair", c.names, pairOut);
  }
  // Of other reads alone: the counts and skipped k-mers tell.
  expectRefused(plan({"-packed", dir.file("other.packed")}), "countplan", "counts0.counts", dir.file("p.txt"));
  // other.packed is a good file and there is no read file to hold it against, so the refusal has
  // to come from what earlier jobs wrote. kmercount is not tried, as it is given no such file.
  expectRefused(pair({"-packed", dir.file("other.packed")}), "olappair", "skipped.kmers", pairOut);
}

}  // namespace
