// olaprun against the suite's programs run by hand, step by step, with the
// same ranges; and its behaviour when a step fails or it is stopped.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/le_bytes.h"
#include "cli/olapkit_version.h"
#include "olaprun_folders.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;


bool haveOlapdump() { return fileExists(toolPath("olapdump")); }

// Reads of 100 bases cut from a random genome of 5000 at about 24x, half of
// them from the reverse strand, with one substitution in 200 bases.
std::string simulatedFastq(uint32_t seed, int reads = 1200) {
  std::mt19937 rng(seed);
  std::string genome = randomBases(rng, 5000);
  // A tandem repeat, where reads align at several offsets with equal
  // mismatch rates, so the order in which lists are merged shows (when the
  // coverage filter leaves its k-mers in).
  for (size_t i = 2000; i < 2400; ++i) genome[i] = "ACGTTGC"[i % 7];
  std::string fq;
  for (int i = 0; i < reads; ++i) {
    std::string r = genome.substr(rng() % (genome.size() - 100), 100);
    if (rng() % 2) r = reverseComplement(r);
    for (char& c : r)
      if (rng() % 200 == 0) c = "ACGT"[rng() % 4];
    fq += fastqRecord("read" + std::to_string(i) + " sim", r);
  }
  return fq;
}

uint64_t readCount(const std::string& readFile) {
  std::string bytes = readBytes(readFile);
  return bytes.size() >= 8 ? load_u64(bytes.data()) : 0;
}

void expectRan(const RunResult& r, const std::string& what) {
  ASSERT_EQ(r.status, 0) << what << ": " << r.err;
}

// text followed by the number (kept out of operator+, where g++ 12 warns
// wrongly about overlapping copies).
std::string numbered(const char* text, uint64_t i) {
  std::string s = text;
  s += std::to_string(i);
  return s;
}

struct Range {
  uint32_t st, ed;
};

struct HandRun {
  std::string list;  // the joined list file
  std::string paf;   // olapdump -format paf of it, when olapdump is built
  std::string plan;  // what olapplan printed
};

// What olaprun must give whatever its -j, -parts and -shards: one olapscan
// over the k-mer table of all reads (kmerbuild of all reads) with the
// max_cov olapplan chooses for that table, and olapdump of that list.
HandRun byHand(const std::string& fastq, const std::string& dir, bool revcomp, uint32_t shards,
               const std::string& maxCov) {
  HandRun out;
  const std::string d = dir + "/";
  std::vector<std::string> pack = {"-input", fastq, "-fpre", d};
  if (revcomp) pack.insert(pack.end(), {"-revcomp", "1"});
  expectRan(runTool("readpack", pack), "readpack");
  const std::string reads = d + "reads.bin";
  expectRan(runTool("kmerbuild", {"-read", reads, "-K", "20", "-fpre", d, "-fsuf", "kmers"}), "kmerbuild");

  RunResult plan = runTool("olapplan", {"-input", d + "kmers.hash", "-input", d + "kmers.index", "-read", reads,
                                        "-shards", std::to_string(shards), "-max_cov", maxCov});
  expectRan(plan, "olapplan");
  out.plan = plan.out;
  std::string planCov, kmers;
  std::istringstream lines(plan.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string key;
    f >> key;
    if (key == "max_cov") f >> planCov;
    if (key == "kmers") f >> kmers;
  }
  expectRan(runTool("olapscan", {"-input", d + "kmers.hash", "-input", d + "kmers.index", "-read", reads,
                                 "-ihash_st", "0", "-ihash_ed", kmers, "-K", "20", "-h", "40", "-e", "0.1",
                                 "-max_cov", planCov, "-fpre", d, "-fsuf", "all"}),
            "olapscan");
  out.list = readBytes(d + "neighbors_all.list");
  writeBytes(d + "all.list", out.list);
  if (haveOlapdump()) {
    std::vector<std::string> args = {"-input", d + "all.list", "-read", reads, "-names", d + "reads.names"};
    if (revcomp) args.insert(args.end(), {"-revcomp", "1"});
    args.insert(args.end(), {"-format", "paf", "-o", d + "all.paf"});
    expectRan(runTool("olapdump", args), "olapdump");
    out.paf = readBytes(d + "all.paf");
  }
  return out;
}

// Where two list files part, in words rather than a dump of both.
std::string listDifference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  const std::vector<ListRecord> a = parseListFile(got), b = parseListFile(want);
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i].read != b[i].read)
      return "record " + std::to_string(i) + " is read " + std::to_string(a[i].read) + ", expected read " +
             std::to_string(b[i].read);
    for (size_t k = 0; k < std::min(a[i].entries.size(), b[i].entries.size()); ++k) {
      const ListEntry &x = a[i].entries[k], &y = b[i].entries[k];
      if (x.neighbor != y.neighbor || x.offset != y.offset || x.nerr != y.nerr)
        return "read " + std::to_string(a[i].read) + ": neighbor " + std::to_string(x.neighbor) + " at offset " +
               std::to_string(x.offset) + " with " + std::to_string(x.nerr) + " mismatches, expected neighbor " +
               std::to_string(y.neighbor) + " at offset " + std::to_string(y.offset) + " with " +
               std::to_string(y.nerr);
    }
    if (a[i].entries.size() != b[i].entries.size())
      return "read " + std::to_string(a[i].read) + " has " + std::to_string(a[i].entries.size()) +
             " neighbors, expected " + std::to_string(b[i].entries.size());
  }
  return std::to_string(a.size()) + " records, expected " + std::to_string(b.size());
}

struct Case {
  const char* name;
  bool revcomp;
  std::vector<std::string> options;  // for olaprun
  uint32_t parts, shards;            // what those options amount to
  std::string maxCov;
  bool keep;
};

TEST(Olaprun, EqualsTheProgramsRunByHand) {
  const Case cases[] = {
      {"-j 1, two parts, three shards", false, {"-j", "1", "-parts", "2", "-shards", "3", "-merges", "2"}, 2, 3, "auto", false},
      {"-j 1 with complements, one of each", true, {"-j", "1", "-parts", "1", "-shards", "1", "-merges", "1"}, 1, 1, "auto", false},
      // By default one scan of all reads, its work split among the -j threads.
      {"-j 3 with complements, default counts", true, {"-j", "3"}, 3, 1, "auto", false},
      {"-j 2, forward reads, -shards 1 given", false, {"-j", "2", "-shards", "1"}, 2, 1, "auto", false},
      {"-j 3 with complements, no coverage filter", true, {"-j", "3", "-max_cov", "0"}, 3, 1, "0", false},
      {"-j 4, two shards of two threads", true, {"-j", "4", "-shards", "2", "-parts", "4"}, 4, 2, "auto", false},
      {"-j 3, more shards than j, kept work folder", false, {"-j", "3", "-shards", "5", "-parts", "4", "-max_cov", "0", "-keep", "1"}, 4, 5, "0", true},
      {"-j 8, many parts and shards", true, {"-j", "8", "-shards", "8", "-parts", "7"}, 7, 8, "auto", false},
      // A budget far below the table's: the table in memory in partitions.
      {"-j 3 with complements, a tiny -memory", true, {"-j", "3", "-memory", "1K"}, 3, 1, "auto", false},
      {"-j 2, -memory in megabytes", true, {"-j", "2", "-memory", "9m"}, 2, 1, "auto", false},
  };
  TempDir data;
  writeBytes(data.file("reads.fq"), simulatedFastq(21));
  const std::string olaprun = haveOlapdump() ? toolPath("olaprun") : "";
  const SuiteFolder suite;  // used only when olapdump is not built yet
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir out, hand;
    // The defaults -K 20 -h 40 -e 0.1 -max_cov auto are left to olaprun.
    std::vector<std::string> args = {"-input", data.file("reads.fq"), "-fpre", out.path() + "/"};
    // Both strands are olaprun's default: forward-only cases say so.
    args.insert(args.end(), {"-revcomp", c.revcomp ? "1" : "0"});
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult run = runProcess(olaprun.empty() ? suite.olaprun() : olaprun, args);
    ASSERT_EQ(run.status, 0) << run.err;

    const HandRun expected = byHand(data.file("reads.fq"), hand.path(), c.revcomp, c.shards, c.maxCov);
    const std::string list = out.file("neighbors_overlaps.list");
    ASSERT_TRUE(fileExists(list));
    EXPECT_EQ(listDifference(readBytes(list), expected.list), "");
    if (haveOlapdump()) {
      EXPECT_EQ(readBytes(out.file("overlaps.paf")), expected.paf);
      EXPECT_NE(run.out.find(readBytes(out.file("overlaps.summary.txt"))), std::string::npos) << run.out;
    }
    EXPECT_NE(run.out.find(list), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(out.file("overlaps.paf")), std::string::npos);
    EXPECT_NE(run.out.find(out.file("overlaps.summary.txt")), std::string::npos);

    // The result is a real one: most reads have neighbors besides
    // themselves, and with complements reads overlap complements of others.
    const std::vector<ListRecord> records = parseListFile(expected.list);
    const uint64_t n = readCount(hand.file("reads.bin"));
    uint64_t withOthers = 0;
    for (const ListRecord& r : records)
      withOthers += std::any_of(r.entries.begin(), r.entries.end(), [&](const ListEntry& e) { return e.neighbor != r.read; });
    EXPECT_GT(withOthers, n * 9 / 10);
    if (c.revcomp) {
      bool across = false;
      for (const ListRecord& r : records)
        for (const ListEntry& e : r.entries) across = across || (r.read < n / 2 && e.neighbor >= n / 2);
      EXPECT_TRUE(across);
    }

    // Progress: headed by the suite's version (before anything of the run),
    // every scan shard, and the max_cov used.
    EXPECT_EQ(run.err.rfind(std::string("olaprun: olapkit ") + kOlapkitVersion + "\nolaprun: work folder ", 0), 0u)
        << run.err;
    if (haveOlapdump()) {
      const std::string head = std::string("version:              olapkit ") + kOlapkitVersion + "\n";
      EXPECT_EQ(readBytes(out.file("overlaps.summary.txt")).rfind(head, 0), 0u);
    }
    // The scans running at once share the -j threads.
    const unsigned j = static_cast<unsigned>(std::stoi(c.options[1]));
    const unsigned threads = std::max(1u, j / std::min(c.shards, j));
    std::string scans = std::to_string(c.shards) + (c.shards == 1 ? " read-range scan" : " read-range scans");
    if (threads > 1) scans += " of " + std::to_string(threads) + " threads" + (c.shards == 1 ? "" : " each");
    // One scan of all reads on threads, its pairs bounded, builds the table
    // in memory; every other cut builds the table files and runs olapscan.
    const bool inMemory = threads > 1 && c.shards == 1 && c.maxCov != "0";
    if (inMemory) {
      EXPECT_NE(run.err.find("olaprun: k-mer table built in memory in "), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(", the k-mer table in memory (no table files), " + scans + "\n"), std::string::npos)
          << run.err;
      EXPECT_EQ(run.err.find("kmerbuild"), std::string::npos) << run.err;
      // Built at once within the budget, or in partitions when it is short.
      const bool small = std::find(c.options.begin(), c.options.end(), "-memory") != c.options.end();
      EXPECT_NE(run.err.find(small ? "olaprun: memory limits the k-mer table: " : "olaprun: memory: the k-mer table takes"),
                std::string::npos)
          << run.err;
    } else {
      EXPECT_NE(run.err.find("olaprun: scan " + std::to_string(c.shards) + "/" + std::to_string(c.shards) + " done"),
                std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find(" k-mer table parts, " + scans + "\n"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("in memory"), std::string::npos) << run.err;
    }
    EXPECT_NE(run.err.find(c.maxCov == "auto" ? "(automatic: coverage peak at " : "max_cov 0 (no k-mer is skipped)"),
              std::string::npos)
        << run.err;

    std::vector<std::string> expectedListing = {"neighbors_overlaps.list", "overlaps.paf", "overlaps.summary.txt"};
    if (c.keep) {
      // The plan olaprun followed is the one olapplan prints for its table
      // parts, and the parts walked in order are the table of all reads.
      const std::vector<std::string> work = workFolders(out);
      ASSERT_EQ(work.size(), 1u);
      const std::string w = out.file(work[0]) + "/";
      std::vector<std::string> planArgs;
      std::string hashes, indexEntries;
      for (uint32_t i = 0; i < c.parts; ++i) {
        const std::string part = w + numbered("kmers_part", i);
        planArgs.insert(planArgs.end(), {"-input", part + ".hash", "-input", part + ".index"});
        hashes += readBytes(part + ".hash");
        indexEntries += readBytes(part + ".index").substr(4);
      }
      EXPECT_EQ(hashes, readBytes(hand.file("kmers.hash")));
      EXPECT_EQ(indexEntries, readBytes(hand.file("kmers.index")).substr(4));
      planArgs.insert(planArgs.end(), {"-read", w + "reads.bin", "-shards", std::to_string(c.shards), "-max_cov", c.maxCov});
      RunResult plan = runTool("olapplan", planArgs);
      EXPECT_EQ(plan.out, readBytes(w + "plan.txt"));
      EXPECT_TRUE(fileExists(w + "neighbors_scan0.list"));
      expectedListing.push_back(work[0]);
      std::sort(expectedListing.begin(), expectedListing.end());
    }
    EXPECT_EQ(out.list(), expectedListing);
  }
}

// Reads so deep that every read overlaps far more than 1000 others: each
// read is capped on its own, so the list is the same for every -j, -parts
// and -shards, and the scans say how many reads reached the cap.
TEST(Olaprun, CappedReadsGiveTheSameListForEveryCut) {
  std::mt19937 rng(77);
  const std::string genome = randomBases(rng, 200);
  std::string fq;
  for (int i = 0; i < 1500; ++i) {
    const size_t at = rng() % (genome.size() - 100 + 1);
    fq += fastqRecord(std::string("c").append(std::to_string(i)), genome.substr(at, 100));
  }
  TempDir data;
  writeBytes(data.file("deep.fq"), fq);
  std::string first;
  // The last cut bounds the k-mers (nothing here has 3000 occurrences), so
  // the table is built in memory; a read passing the cap sends the run to
  // the table files, which cap as every other cut.
  for (const std::vector<std::string>& cut : std::vector<std::vector<std::string>>{
           {"-j", "1", "-parts", "1", "-shards", "1", "-max_cov", "0"},
           {"-j", "4", "-parts", "3", "-shards", "5", "-max_cov", "0"},
           {"-j", "2", "-parts", "7", "-shards", "2", "-max_cov", "0"},
           {"-j", "4", "-max_cov", "1000"},
           {"-j", "3", "-max_cov", "1000", "-memory", "1k"}}) {
    TempDir out;
    std::vector<std::string> args = {"-input", data.file("deep.fq"), "-fpre", out.path() + "/"};
    args.insert(args.end(), cut.begin(), cut.end());
    const RunResult run = runTool("olaprun", args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string list = readBytes(out.file("neighbors_overlaps.list"));
    size_t capped = 0;
    for (const ListRecord& r : parseListFile(list)) capped += r.entries.size() > 1000;
    ASSERT_GT(capped, 0u) << "the data must reach the cap";
    // The warnings of the scans, summed, count the capped reads.
    size_t warned = 0;
    const std::string mark = "olapscan: warning: ";
    for (size_t at = run.err.find(mark); at != std::string::npos; at = run.err.find(mark, at + 1)) {
      const std::string rest = run.err.substr(at + mark.size());
      if (rest.find(" reads of the range reached the cap of 1000 neighbors") < rest.find('\n'))
        warned += std::stoul(rest);
    }
    EXPECT_EQ(warned, capped) << run.err;
    if (cut[3] == "1000") {
      EXPECT_NE(run.err.find("olaprun: scan: the k-mer table goes to disk instead of memory: a read reached the cap"),
                std::string::npos)
          << run.err;
      // The list it began is gone: the results are the table files' road's.
      EXPECT_EQ(out.list(), (std::vector<std::string>{"neighbors_overlaps.list", "overlaps.paf", "overlaps.summary.txt"}));
    }
    if (first.empty())
      first = list;
    else
      EXPECT_EQ(listDifference(list, first), "") << cut[1];
  }
}

TEST(Olaprun, PafAndSummaryComeFromOlapdump) {
  if (!haveOlapdump()) GTEST_SKIP() << "olapdump is not built in this tree";
  TempDir data, out;
  writeBytes(data.file("reads.fq"), simulatedFastq(5, 600));
  RunResult run = runTool("olaprun", {"-input", data.file("reads.fq"), "-fpre", out.file("s_"), "-fsuf", "x",
                                      "-revcomp", "1", "-j", "2", "-K", "16", "-h", "30", "-e", "0.05", "-keep", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> work;
  for (const std::string& name : out.list())
    if (name.rfind("s_olaprun-work.", 0) == 0) work.push_back(name);
  ASSERT_EQ(work.size(), 1u);
  const std::string w = out.file(work[0]) + "/";
  // The files of that list, dumped by hand; the summary with the plan and
  // the scans' unstored pairs.
  TempDir hand;
  ASSERT_EQ(runTool("readpack", {"-input", data.file("reads.fq"), "-fpre", hand.path() + "/", "-revcomp", "1"}).status, 0);
  for (const char* format : {"paf", "summary"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> args = {"-input", out.file("s_neighbors_x.list"), "-read", hand.file("reads.bin"),
                                      "-names", hand.file("reads.names"), "-revcomp", "1", "-format", format};
    if (format == std::string("summary")) {
      args.insert(args.end(), {"-plan", w + "plan.txt"});
      for (const auto& entry : fs::directory_iterator(w)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("unstored_scan", 0) == 0) args.insert(args.end(), {"-unstored", w + name});
      }
    }
    RunResult dump = runTool("olapdump", args);
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, readBytes(out.file(std::string("s_x.") + (format == std::string("paf") ? "paf" : "summary.txt"))));
  }
}

TEST(Olaprun, BothStrandsByDefaultAndEachPairOnceToStandardOutput) {
  if (!haveOlapdump()) GTEST_SKIP() << "olapdump is not built in this tree";
  TempDir data, out, hand;
  writeBytes(data.file("reads.fq"), simulatedFastq(6, 400));
  // No -revcomp: the reads' complements are overlapped too.
  RunResult run = runTool("olaprun", {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2",
                                      "-K", "16", "-h", "30", "-pairs", "once", "-paf", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Standard output holds the PAF alone; the report goes to standard error,
  // and only the list and the summary are placed.
  EXPECT_NE(run.err.find("  PAF            standard output\n"), std::string::npos) << run.err;
  EXPECT_EQ(out.list(), (std::vector<std::string>{"neighbors_overlaps.list", "overlaps.summary.txt"}));
  ASSERT_EQ(runTool("readpack", {"-input", data.file("reads.fq"), "-fpre", hand.path() + "/", "-revcomp", "1"}).status, 0);
  const std::vector<std::string> dump = {"-input", out.file("neighbors_overlaps.list"), "-read", hand.file("reads.bin"),
                                         "-names", hand.file("reads.names"), "-revcomp", "1", "-format", "paf"};
  RunResult once = runTool("olapdump", [&] { auto a = dump; a.insert(a.end(), {"-pairs", "once"}); return a; }());
  ASSERT_EQ(once.status, 0) << once.err;
  EXPECT_EQ(run.out, once.out);
  RunResult both = runTool("olapdump", dump);
  ASSERT_EQ(both.status, 0) << both.err;
  EXPECT_GT(run.out.size(), 0u);
  EXPECT_LT(run.out.size(), both.out.size());
}

TEST(Olaprun, ReadsShorterThanKGiveAnEmptyList) {
  const SuiteFolder suite;
  TempDir data, out;
  std::string fq;
  for (int i = 0; i < 30; ++i) fq += "@r" + std::to_string(i) + "\nACGTACGTTGCAACG\n+\nIIIIIIIIIIIIIII\n";
  writeBytes(data.file("short.fq"), fq);
  RunResult run = runProcess(suite.olaprun(), {"-input", data.file("short.fq"), "-fpre", out.path() + "/", "-j", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("plan: 0 k-mers, max_cov 0"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("olaprun: scan: the k-mer table is empty, no read has a neighbor"), std::string::npos);
  EXPECT_EQ(readBytes(out.file("neighbors_overlaps.list")), "");
  EXPECT_EQ(out.list(), (std::vector<std::string>{"neighbors_overlaps.list", "overlaps.paf", "overlaps.summary.txt"}));
}

TEST(Olaprun, ReadsLongerThan127BasesGetWideListsUnlessTold) {
  // Reads of 160 to 300 bases: overlaps at offsets beyond 127 are common.
  std::mt19937 rng(250);
  const std::string genome = randomBases(rng, 4000);
  std::string fq;
  for (int i = 0; i < 200; ++i) {
    const size_t n = 160 + rng() % 141;
    fq += fastqRecord("long" + std::to_string(i), genome.substr(rng() % (genome.size() - n), n));
  }
  TempDir data;
  writeBytes(data.file("long.fq"), fq);
  const std::string said = "olaprun: wide neighbor lists: the longest read has ";
  const struct {
    std::vector<std::string> extra;
    bool wide;
    std::string line;  // the progress line that names the layout; empty: none
    // readpack's warning about long reads: shown only when olaprun leaves
    // the lists classic (it is in readpack's log either way).
    bool readpackWarns;
  } cases[] = {
      {{}, true, said, false},
      {{"-wide", "auto"}, true, said, false},
      {{"-wide", "1"}, true, "olaprun: wide neighbor lists (-wide 1)\n", false},
      {{"-wide", "0"}, false, "", true},
  };
  const std::string longWarning = "readpack: warning: 200 of 200 reads are longer than 128 bases";
  std::map<bool, std::string> lists;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.empty() ? "auto" : c.extra[1]);
    TempDir out;
    std::vector<std::string> args = {"-input", data.file("long.fq"), "-fpre", out.path() + "/", "-j", "2"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult run = runTool("olaprun", args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string list = readBytes(out.file("neighbors_overlaps.list"));
    EXPECT_EQ(isWideList(list), c.wide);
    const size_t at = run.err.find("olaprun: wide neighbor lists");
    if (c.line.empty()) {
      EXPECT_EQ(at, std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err.find(c.line), at) << run.err;
      EXPECT_EQ(run.err.find("olaprun: wide neighbor lists", at + 1), std::string::npos) << "said once: " << run.err;
    }
    EXPECT_EQ(run.err.find(longWarning) != std::string::npos, c.readpackWarns) << run.err;
    // Wide lists lose no pair here; classic ones lose many.
    const bool noneLost = run.err.find("olaprun: scan: 0 overlapping pairs not stored") != std::string::npos;
    EXPECT_EQ(noneLost, c.wide) << run.err;
    if (lists.count(c.wide)) {
      EXPECT_EQ(list, lists[c.wide]);
    }
    lists[c.wide] = list;
  }
  // Every classic entry is in the wide list too.
  std::map<std::pair<uint32_t, uint32_t>, std::pair<int, int>> wide;
  for (const ListRecord& r : parseListFile(lists[true]))
    for (const ListEntry& e : r.entries) wide[{r.read, e.neighbor}] = {e.offset, e.nerr};
  size_t classicEntries = 0;
  for (const ListRecord& r : parseListFile(lists[false]))
    for (const ListEntry& e : r.entries) {
      ++classicEntries;
      EXPECT_EQ(wide.at({r.read, e.neighbor}), std::make_pair(e.offset, e.nerr));
    }
  EXPECT_GT(wide.size(), classicEntries);
}

TEST(Olaprun, FailingStepLeavesNoResultAndNoWorkFolder) {
  const SuiteFolder suite;
  TempDir data, out;
  writeBytes(data.file("reads.fq"), simulatedFastq(2, 200));
  writeBytes(data.file("file"), "x");
  const std::string missing = data.file("missing.fq");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> messages;
  } cases[] = {
      {"missing input",
       {"-input", data.file("reads.fq"), "-input", missing, "-fpre", out.path() + "/"},
       {"olaprun: readpack failed (exit status 1): " + suite.path() + "/readpack -input " + data.file("reads.fq") +
            " -input " + missing + " -fpre " + out.path() + "/olaprun-work.",
        "olaprun: readpack said: readpack: " + missing}},
      {"output folder under a file",
       {"-input", data.file("reads.fq"), "-fpre", data.file("file") + "/"},
       {"olaprun: " + data.file("file") + "/olaprun-work.XXXXXX: cannot create the work folder: Not a directory"}},
      {"output folder two folders below a missing one",
       {"-input", data.file("reads.fq"), "-fpre", data.file("none") + "/deeper/x_"},
       {"olaprun: " + data.file("none") + "/deeper/x_olaprun-work.XXXXXX: cannot create the work folder: No such "
        "file or directory (olaprun makes the last folder of PREFIX, not the missing ones above it: " +
        data.file("none") + ")\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = runProcess(suite.olaprun(), c.args);
    EXPECT_EQ(run.status, 1);
    for (const std::string& m : c.messages) EXPECT_NE(run.err.find(m), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(out.list().empty());
    EXPECT_EQ(data.list(), (std::vector<std::string>{"file", "reads.fq"}));
  }

  if (geteuid() != 0) {  // root may write anywhere
    TempDir locked;
    ::chmod(locked.path().c_str(), 0555);
    RunResult run = runProcess(suite.olaprun(), {"-input", data.file("reads.fq"), "-fpre", locked.path() + "/"});
    ::chmod(locked.path().c_str(), 0755);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot create the work folder: Permission denied"), std::string::npos) << run.err;
    EXPECT_TRUE(locked.list().empty());
  }
}

TEST(Olaprun, MissingSiblingProgramStopsTheRunAtOnce) {
  TempDir alone, data, out;
  fs::copy_file(toolPath("olaprun"), alone.file("olaprun"));
  writeBytes(data.file("reads.fq"), simulatedFastq(2, 50));
  // One present is not enough either.
  fs::create_symlink(toolPath("readpack"), alone.file("readpack"));
  RunResult run = runProcess(alone.file("olaprun"), {"-input", data.file("reads.fq"), "-fpre", out.path() + "/"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "olaprun: missing program(s) kmerbuild, olapscan, olapdump in " +
                         alone.path() + " (olaprun runs the suite's programs from its own folder)\n");
  EXPECT_TRUE(out.list().empty());
}

TEST(Olaprun, ResultsAppearTogetherOrNotAtAll) {
  const SuiteFolder suite;
  TempDir data, out;
  writeBytes(data.file("reads.fq"), simulatedFastq(3, 300));
  // A folder in the way of the PAF: it is found before any work (and were it
  // found only at the end, the summary, moved first, would have to go).
  fs::create_directories(out.file("overlaps.paf/inside"));
  RunResult run = runProcess(suite.olaprun(), {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("olaprun: " + out.file("overlaps.paf") + ": cannot move the result into place"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("readpack"), std::string::npos) << run.err;
  EXPECT_EQ(out.list(), (std::vector<std::string>{"overlaps.paf"}));

  // A folder that turns up in the way during the run (here made by the
  // dumps, whose outputs lie beside the results' names): the names are
  // checked again before anything moves or is reported, and the drafts go.
  const SuiteFolder late({{"olapdump", std::string("while [ $# -gt 1 ]; do [ \"$1\" = -o ] && o=\"$2\"; shift 2; done\n"
                                                   ": > \"$o\"\nmkdir -p \"$(dirname \"$o\")/overlaps.paf/inside\"\n")}});
  TempDir out2;
  run = runProcess(late.olaprun(), {"-input", data.file("reads.fq"), "-fpre", out2.path() + "/", "-j", "2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("olaprun: " + out2.file("overlaps.paf") + ": cannot move the result into place"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(out2.list(), (std::vector<std::string>{"overlaps.paf"}));
}

// -fpre new/ makes the folder new (the results go into it); a run that
// fails leaves no folder behind.
TEST(Olaprun, MakesTheMissingLastFolderOfThePrefix) {
  TempDir data, out;
  writeBytes(data.file("reads.fq"), simulatedFastq(6, 300));
  RunResult run = runTool("olaprun", {"-input", data.file("reads.fq"), "-fpre", out.file("new") + "/", "-j", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(out.list(), std::vector<std::string>{"new"});
  std::vector<std::string> results;
  for (const auto& e : fs::directory_iterator(out.file("new"))) results.push_back(e.path().filename().string());
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<std::string>{"neighbors_overlaps.list", "overlaps.paf", "overlaps.summary.txt"}));
  run = runTool("olaprun", {"-input", data.file("absent.fq"), "-fpre", out.file("failed") + "/x_", "-j", "2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("olaprun: readpack failed"), std::string::npos) << run.err;
  EXPECT_EQ(out.list(), std::vector<std::string>{"new"});
}

// A usage error says what is wrong and how the command goes, and points at
// --help for the rest.
TEST(Olaprun, UsageErrorsEndWithAShortUsage) {
  const std::string usage =
      "Usage: olaprun -input FILE [-input FILE ...] -fpre PREFIX [options]\n"
      "See olaprun --help for the options and what they do.\n";
  TempDir out;
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-fpre", out.path() + "/"}, "missing -input (a FASTA or FASTQ file)"},
      {{"-input", out.file("in.fq")}, "missing -fpre (the prefix of the result names)"},
      {{"-input", out.file("in.fq"), "-fpre", out.path() + "/", "-fsuf", "a/b"},
       "-fsuf: a suffix cannot name a folder (\"a/b\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult run = runTool("olaprun", c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "olaprun: " + c.message + "\n" + usage);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(out.list().empty());
}

// -threads is -j's other name, as the other programs spell it.
TEST(Olaprun, TakesThreadsAsJ) {
  TempDir data, out;
  writeBytes(data.file("reads.fq"), simulatedFastq(7, 300));
  const RunResult run =
      runTool("olaprun", {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-threads", "3"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(" of 3 threads"), std::string::npos) << run.err;
  const RunResult same =
      runTool("olaprun", {"-input", data.file("reads.fq"), "-fpre", out.file("b_"), "-threads", "3", "-j", "3"});
  EXPECT_EQ(same.status, 0) << same.err;
}

TEST(Olaprun, RefusesBadCommandLinesBeforeAnyWork) {
  TempDir out;
  const std::string fq = out.file("in.fq");
  const std::string pre = out.path() + "/";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-input", fq, "-fpre", pre, "-st", "0"}, "Unrecognized option: -st\n"},
      {{"-input", fq}, "olaprun: missing -fpre"},
      {{"-fpre", pre}, "olaprun: missing -input"},
      {{"-input", fq, "-fpre", pre, "-j", "0"}, "olaprun: -j: expected a whole number from 1 to 4096, got \"0\""},
      {{"-input", fq, "-fpre", pre, "-threads", "0"},
       "olaprun: -threads: expected a whole number from 1 to 4096, got \"0\""},
      {{"-input", fq, "-fpre", pre, "-j", "2", "-threads", "3"},
       "olaprun: -j 2 and -threads 3 differ: they are one word, give one count\n"},
      {{"-input", fq, "-fpre", pre, "-shards", "x"}, "olaprun: -shards: expected a whole number"},
      {{"-input", fq, "-fpre", pre, "-e", "1.5"}, "olaprun: -e: expected a number from 0 to 1, got \"1.5\""},
      {{"-input", fq, "-fpre", pre, "-K", "0"}, "olaprun: -K: expected a whole number from 1"},
      {{"-input", fq, "-fpre", pre, "-max_cov", "atuo"}, "olaprun: -max_cov: expected a whole number"},
      {{"-input", fq, "-fpre", pre, "-revcomp", "2"}, "olaprun: -revcomp: expected 1, true, yes or on, or 0, false, no or off, got \"2\""},
      {{"-input", fq, "-fpre", pre, "-fsuf", "a/b"}, "olaprun: -fsuf: a suffix cannot name a folder"},
      {{"-input", fq, "-fpre", pre, "-fsuf", ""}, "olaprun: -fsuf: an empty suffix (give a plain name"},
      {{"-input", fq, "-fpre"}, "olaprun: -fpre: no value follows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult run = runTool("olaprun", c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_TRUE(out.list().empty());
  }
}

// A scan that records its pid and sleeps for ten minutes.
std::string sleepingScan(const TempDir& pids) {
  return "echo $$ > " + pids.path() + "/$$\nexec sleep 600\n";
}

TEST(Olaprun, FailingWorkerStopsTheOthers) {
  TempDir pids;
  // Shard 2 of 3 fails once the other two are running.
  const SuiteFolder suite({{"olapscan", "for a in \"$@\"; do\n  if [ \"$a\" = scan1 ]; then\n"
                                        "    while [ \"$(ls " + pids.path() + " | wc -l)\" -lt 2 ]; do sleep 0.05; done\n"
                                        "    echo 'olapscan: simulated failure' >&2\n    exit 3\n  fi\ndone\n" +
                                            sleepingScan(pids)}});
  TempDir data, out;
  writeBytes(data.file("reads.fq"), simulatedFastq(4, 300));
  RunResult run = runProcess(suite.olaprun(), {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j",
                                                  "3", "-shards", "3", "-parts", "3"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("olaprun: scan 2/3 failed (exit status 3): " + suite.path() + "/olapscan -input " +
                         out.path() + "/olaprun-work."),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(" -list_st "), std::string::npos);
  EXPECT_NE(run.err.find("olaprun: scan 2/3 said: olapscan: simulated failure"), std::string::npos);
  EXPECT_EQ(pids.list().size(), 2u);
  expectAllGone(pids, Gone::Now);
  EXPECT_TRUE(out.list().empty());
}

// Workers' messages come through pipes: one that says much more than a pipe
// holds must neither stall the run nor lose its last words.
TEST(Olaprun, AWorkerThatSaysMuchIsHeardToTheEnd) {
  const SuiteFolder suite({{"olapscan", std::string("yes 'olapscan: chatter' | head -n 100000 >&2\n"
                                                    "echo 'olapscan: the real problem' >&2\nexit 3\n")}});
  TempDir data, out;
  writeBytes(data.file("reads.fq"), simulatedFastq(4, 300));
  RunResult run = runProcess(suite.olaprun(), {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j",
                                                  "1", "-shards", "1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("olaprun: scan said: olapscan: the real problem\n"), std::string::npos) << run.err.size();
  EXPECT_TRUE(out.list().empty());
}

TEST(Olaprun, StopSignalStopsTheWorkersAndCleansUp) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir pids;
    const SuiteFolder suite({{"olapscan", sleepingScan(pids)}});
    TempDir data, out;
    writeBytes(data.file("reads.fq"), simulatedFastq(4, 300));
    Process olaprun(suite.olaprun(), {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2",
                                      "-shards", "2", "-parts", "2"});
    ASSERT_GT(olaprun.pid(), 0);
    ASSERT_TRUE(eventually([&] { return pids.list().size() >= 2; })) << olaprun.errSoFar();
    ASSERT_EQ(::kill(olaprun.pid(), sig), 0);
    const RunResult run = olaprun.wait();
    EXPECT_EQ(run.signal, sig) << describeEnd(run);
    EXPECT_NE(run.err.find(std::string("olaprun: stopped by ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT") +
                           "; workers stopped, no result written"),
              std::string::npos)
        << run.err;
    expectAllGone(pids, Gone::Now);
    EXPECT_TRUE(out.list().empty());
  }
}

// olapscan as olaprun calls it, with -progress and -unstored taken off the
// command line (and checked), so that the real olapscan does the scan:
// `before` runs first, with $shard (the -fsuf value, scan0, scan1, ...) and
// $unstored (the file of unstored pairs to write) set.
std::string scanWithProgressAndUnstored(const std::string& before) {
  return "unstored= progress= shard=\n"
         "n=$#\n"
         "while [ $n -gt 0 ]; do\n"
         "  a=$1; shift; n=$((n - 1))\n"
         "  case $a in\n"
         "    -unstored) unstored=$1; shift; n=$((n - 1)) ;;\n"
         "    -progress) progress=$1; shift; n=$((n - 1)) ;;\n"
         "    -fsuf) shard=$1; set -- \"$@\" \"$a\" \"$1\"; shift; n=$((n - 1)) ;;\n"
         "    *) set -- \"$@\" \"$a\" ;;\n"
         "  esac\n"
         "done\n"
         "if [ -z \"$unstored\" ] || [ \"$progress\" != 2 ]; then\n"
         "  echo 'olapscan: stand-in: olaprun gave no -unstored or no -progress 2' >&2; exit 9\n"
         "fi\n" +
         before + "exec " + toolPath("olapscan") + " \"$@\"\n";
}

// The values of a plan's keyed lines.
std::map<std::string, uint64_t> planValues(const std::string& text) {
  std::map<std::string, uint64_t> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string key;
    uint64_t v;
    if (f >> key >> v && f.eof()) values[key] = v;
  }
  return values;
}

// Scan 0 warns at once and then walks slowly, saying how far it is; scan 1
// finishes at once. Each leaves pairs unstored, one pair in both.
TEST(Olaprun, ScanProgressWarningsAndWhatTheListLeavesOutReachTheUser) {
  const SuiteFolder suite(
      {{"olapscan", scanWithProgressAndUnstored(
                        "if [ \"$shard\" = scan0 ]; then\n"
                        "  printf '\\005\\000\\000\\000\\000\\000\\000\\000\\005\\000\\000\\000\\001\\000\\000\\000' > \"$unstored\"\n"
                        "  echo 'olapscan: warning: a stand-in warning of scan0' >&2\n"
                        "  for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14; do\n"
                        "    echo 'olapscan: progress: 1 of 99 k-mers' >&2; sleep 0.5\n"
                        "  done\n"
                        "else\n"
                        "  printf '\\005\\000\\000\\000\\001\\000\\000\\000\\007\\000\\000\\000\\002\\000\\000\\000' > \"$unstored\"\n"
                        "fi\n")}});
  TempDir data, out;
  writeBytes(data.file("reads.fq"), simulatedFastq(4, 300));
  RunResult run = runProcess(suite.olaprun(), {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j", "2",
                                                  "-shards", "2", "-parts", "2", "-keep", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> work = workFolders(out);
  ASSERT_EQ(work.size(), 1u);
  const std::string w = out.file(work[0]) + "/";
  const std::string planText = readBytes(w + "plan.txt");
  std::map<std::string, uint64_t> plan = planValues(planText);
  std::vector<Range> lists;
  std::istringstream lines(planText);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream f(line);
    std::string key;
    Range r{};
    if (f >> key >> r.st >> r.ed && key == "list") lists.push_back(r);
  }
  ASSERT_EQ(lists.size(), 2u);

  // The warning as it came, before the stage's progress; the progress lines
  // themselves only summed up: each scan walks the whole table, scan 1 all
  // of it, scan 0 1 k-mer.
  const size_t warning = run.err.find("olapscan: warning: a stand-in warning of scan0\n");
  const size_t walked = run.err.find("olaprun: scan: " + std::to_string(1 + plan["kmers"]) + " of " +
                                     std::to_string(2 * plan["kmers"]) + " k-mers (");
  ASSERT_NE(warning, std::string::npos) << run.err;
  ASSERT_NE(walked, std::string::npos) << run.err;
  EXPECT_LT(warning, walked);
  EXPECT_EQ(run.err.find("olapscan: warning: a stand-in warning of scan0", warning + 1), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("progress: 1 of 99"), std::string::npos) << run.err;

  // Three distinct pairs: said after the scans, in the summary and so in
  // the report.
  EXPECT_NE(run.err.find("olaprun: scan: 3 overlapping pairs not stored"), std::string::npos) << run.err;
  const std::string summary = readBytes(out.file("overlaps.summary.txt"));
  EXPECT_NE(summary.find("\nnot stored:           3 overlapping pairs not stored: "), std::string::npos) << summary;
  EXPECT_NE(run.out.find(summary), std::string::npos) << run.out;

  // What the coverage filter skipped, as the plan counted it.
  ASSERT_GT(plan["max_cov"], 0u) << planText;
  const std::string skipped = "skipped reads:        " + std::to_string(plan["skipped_reads"]) + " of the " +
                              std::to_string(plan["reads"]) + " reads of the read file";
  EXPECT_NE(summary.find("\ncoverage filter:      max_cov " + std::to_string(plan["max_cov"]) + " skipped " +
                         std::to_string(plan["skipped_kmers"]) + " k-mers of "),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("\n" + skipped), std::string::npos) << summary;
  EXPECT_NE(run.err.find("olaprun: coverage filter: skips " + std::to_string(plan["skipped_kmers"]) + " k-mers (" +
                         std::to_string(plan["skipped_occurrences"]) + " occurrences); " +
                         std::to_string(plan["skipped_reads"]) + " of the " + std::to_string(plan["reads"]) +
                         " reads occur only in skipped k-mers"),
            std::string::npos)
      << run.err;
}

// Progress lines are no message of a worker: the lines reported for a
// failed scan are the ones before them.
TEST(Olaprun, AFailedScansProgressLinesAreNotItsMessage) {
  const SuiteFolder suite({{"olapscan", std::string("echo 'olapscan: the real problem' >&2\n"
                                                    "for i in 1 2 3 4 5 6; do echo \"olapscan: progress: $i of 9 "
                                                    "k-mers\" >&2; done\nexit 3\n")}});
  TempDir data, out;
  writeBytes(data.file("reads.fq"), simulatedFastq(4, 300));
  RunResult run = runProcess(suite.olaprun(), {"-input", data.file("reads.fq"), "-fpre", out.path() + "/", "-j",
                                                  "1", "-shards", "1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("olaprun: scan said: olapscan: the real problem\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("progress:"), std::string::npos) << run.err;
  EXPECT_TRUE(out.list().empty());
}

}  // namespace
