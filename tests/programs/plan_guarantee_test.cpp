// The guarantee line: olapplan adds it to the plan when the scan settings are
// named, as a comment the plan's readers skip, and olaprun prints it after
// its plan line; without -K, -h and -e olapplan's plan is what it always was.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "plan/overlap_guarantee.h"
#include "plan/shard_plan.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

using namespace testing_support;

namespace {

TEST(PlanGuarantee, OlapplanAddsACommentLineOnlyWhenTheSettingsAreNamed) {
  TempDir dir;
  const std::vector<std::string> reads = randomReads(11, 30, 50, 80);
  writeBytes(dir.file("reads.bin"), readFileBytes(reads));
  ASSERT_EQ(runTool("kmerbuild", {"-read", dir.file("reads.bin"), "-K", "12", "-fpre", dir.file("k")}).status, 0);
  const std::vector<std::string> base = {"-input", dir.file("k.hash"), "-input", dir.file("k.index"),
                                         "-read", dir.file("reads.bin"), "-max_cov", "0"};
  const RunResult plain = runTool("olapplan", base);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("guarantee"), std::string::npos);

  const struct {
    std::vector<std::string> words;
    int K, h;
    float e;
  } cases[] = {
      {{"-K", "20", "-h", "40", "-e", "0.1"}, 20, 40, 0.1f},
      {{"-h", "30"}, 10, 30, 0.3f},  // olapscan's defaults for the others
      {{"-e", "0.04", "-K", "20", "-h", "40"}, 20, 40, 0.04f},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = base;
    args.insert(args.end(), c.words.begin(), c.words.end());
    const RunResult r = runTool("olapplan", args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Every line of the plan as it was, then the comment.
    EXPECT_EQ(r.out, plain.out + "# guarantee: " + describeGuarantee(overlapGuarantee(c.K, c.h, c.e)) + "\n");
  }
}

TEST(PlanGuarantee, OlaprunPrintsItAfterThePlanLine) {
  TempDir dir;
  std::mt19937 rng(5);
  const std::string genome = randomBases(rng, 400);
  std::string fq;
  for (int i = 0; i + 100 <= 400; i += 20)
    fq += fastqRecord(std::string("r").append(std::to_string(i)), genome.substr(static_cast<size_t>(i), 100));
  writeBytes(dir.file("in.fq"), fq);
  const RunResult r = runTool("olaprun", {"-input", dir.file("in.fq"), "-fpre", dir.file(""), "-K", "16", "-h",
                                          "50", "-e", "0.05", "-j", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string line = "olaprun: guarantee: " + describeGuarantee(overlapGuarantee(16, 50, 0.05f)) + "\n";
  const size_t plan = r.err.find("olaprun: plan: "), at = r.err.find(line);
  ASSERT_NE(plan, std::string::npos) << r.err;
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.rfind('\n', at - 1), r.err.find('\n', plan)) << "the line right after the plan line:\n" << r.err;
}

// -e -0 is taken as 0 and told as 0 wherever the settings are echoed.
TEST(PlanGuarantee, NegativeZeroIsToldAsZero) {
  TempDir dir;
  const std::vector<std::string> reads = randomReads(12, 30, 50, 80);
  writeBytes(dir.file("reads.bin"), readFileBytes(reads));
  ASSERT_EQ(runTool("kmerbuild", {"-read", dir.file("reads.bin"), "-K", "12", "-fpre", dir.file("k")}).status, 0);
  std::string fq;
  for (size_t i = 0; i < reads.size(); ++i) fq += fastqRecord(std::string("r").append(std::to_string(i)), reads[i]);
  writeBytes(dir.file("in.fq"), fq);
  const struct {
    const char* program;
    std::vector<std::string> args;
    std::string line;  // the echo's start
  } cases[] = {
      {"olapplan",
       {"-input", dir.file("k.hash"), "-input", dir.file("k.index"), "-read", dir.file("reads.bin"), "-K", "12",
        "-h", "30", "-e", "-0"},
       "# guarantee: K 12, h 30, e 0: "},
      {"olaprun", {"-input", dir.file("in.fq"), "-fpre", dir.file("out_"), "-K", "12", "-h", "30", "-e", "-0"},
       "olaprun: guarantee: K 12, h 30, e 0: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const RunResult r = runTool(c.program, c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& said = std::string(c.program) == "olaprun" ? r.err : r.out;
    EXPECT_NE(said.find(c.line), std::string::npos) << said;
    EXPECT_NE(said.find("(m <= 0 L)"), std::string::npos) << said;
    EXPECT_EQ(said.find("e -0"), std::string::npos) << said;
  }
}

// Reads of `length` bases from a random genome, one starting every `step`
// bases (forward only), or `deep` reads at random places.
std::string tiledFastq(uint32_t seed, size_t genomeLength, size_t length, size_t step, int deep = 0) {
  std::mt19937 rng(seed);
  const std::string genome = randomBases(rng, genomeLength);
  std::vector<size_t> starts;
  if (deep == 0)
    for (size_t at = 0; at + length <= genomeLength; at += step) starts.push_back(at);
  for (int i = 0; i < deep; ++i) starts.push_back(rng() % (genomeLength - length + 1));
  std::string fq;
  for (size_t i = 0; i < starts.size(); ++i)
    fq += fastqRecord(std::string("t").append(std::to_string(i)), genome.substr(starts[i], length));
  return fq;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The in-memory road may decline before its plan or after it (an alignment
// no classic entry holds, a read reaching the cap): the table files' road
// then plans from the same counts, and the plan is told once either way.
TEST(PlanGuarantee, OlaprunTellsThePlanOnceOnEitherRoad) {
  const std::string tiled = tiledFastq(3, 2000, 100, 10);
  const std::string longReads = tiledFastq(4, 3000, 250, 15);
  const std::string deep = tiledFastq(5, 200, 100, 0, 1500);
  // Shorter than K: no k-mer, so no bound to pair under.
  const std::string short15 = tiledFastq(6, 300, 15, 10);
  const struct {
    const char* what;
    const std::string& fastq;
    std::vector<std::string> words;
    std::string declined;  // why the table went to disk after all; empty: it did not
    size_t filterLines;    // the coverage filter's line: only with a bound
  } cases[] = {
      {"in memory", tiled, {"-j", "2", "-max_cov", "20"}, "", 1},
      {"table files from the start", tiled, {"-j", "1", "-max_cov", "20"}, "", 1},
      {"no bound: not tried", tiled, {"-j", "2", "-max_cov", "0"}, "", 0},
      {"declined before the plan", short15, {"-j", "2"}, "no k-mer is skipped", 0},
      {"declined after the plan: an offset past a classic entry", longReads, {"-j", "2", "-wide", "0"},
       "an alignment needs more than a list entry holds", 1},
      {"declined after the plan: a read reaches the cap", deep, {"-j", "2", "-max_cov", "1000"},
       "a read reached the cap of neighbors", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeBytes(dir.file("in.fq"), c.fastq);
    std::vector<std::string> args = {"-input", dir.file("in.fq"), "-fpre", dir.file("")};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const RunResult r = runTool("olaprun", args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string disk = "olaprun: scan: the k-mer table goes to disk instead of memory: ";
    EXPECT_EQ(occurrences(r.err, disk), c.declined.empty() ? 0u : 1u) << r.err;
    if (!c.declined.empty()) {
      EXPECT_NE(r.err.find(disk + c.declined), std::string::npos) << r.err;
    }
    EXPECT_EQ(occurrences(r.err, "olaprun: plan: "), 1u) << r.err;
    EXPECT_EQ(occurrences(r.err, "olaprun: guarantee: "), 1u) << r.err;
    EXPECT_EQ(occurrences(r.err, "olaprun: coverage filter: "), c.filterLines) << r.err;
  }
}

}  // namespace
