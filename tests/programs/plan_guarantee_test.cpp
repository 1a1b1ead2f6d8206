// The guarantee line: olapplan adds it to the plan when the scan settings are
// named, as a comment the plan's readers skip, and olaprun prints it after
// its plan line; without -K, -h and -e olapplan's plan is what it always was.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "overlap_guarantee.h"
#include "process_runner.h"
#include "sequences.h"
#include "shard_plan.h"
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

}  // namespace
