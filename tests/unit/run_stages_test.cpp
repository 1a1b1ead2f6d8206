#include "run_stages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

RunSettings settings(bool revcomp, unsigned parts) {
  RunSettings s;
  s.inputs = {"a.fq", "b.fq"};
  s.fpre = "out/";
  s.K = "21";
  s.h = "50";
  s.e = "0.05";
  s.revcomp = revcomp;
  s.parts = parts;
  return s;
}

ShardPlan twoByTwo() {
  ShardPlan p;
  p.kmers = 100;
  p.reads = 10;
  p.max_cov = 7;
  p.scans = {{0, 60}, {60, 100}};
  p.merges = {{0, 5}, {5, 10}};
  return p;
}

TEST(RunStages, ReadpackTakesEveryInputAndWritesIntoTheWorkFolder) {
  for (bool revcomp : {false, true}) {
    const RunSettings s = settings(revcomp, 1);
    const RunStages stages(s, "/bin", "/w");
    Command want{"/bin/readpack", "-input", "a.fq", "-input", "b.fq", "-fpre", "/w/"};
    if (revcomp) want.insert(want.end(), {"-revcomp", "1"});
    EXPECT_EQ(stages.readpack(), want);
  }
}

TEST(RunStages, StandardInputUnderEachOfItsNames) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"-", true}, {"/dev/stdin", true}, {"/dev/fd/0", true}, {"/proc/self/fd/0", true},
      {"reads.fq", false}, {"/dev/fd/3", false}};
  for (const auto& [input, reads] : cases) {
    RunSettings s = settings(false, 1);
    s.inputs = {"x.fq", input};
    EXPECT_EQ(RunStages(s, "/bin", "/w").readsStandardInput(), reads) << input;
  }
}

TEST(RunStages, OnePartBuildsTheWholeTableWithoutMerge) {
  const RunSettings s = settings(false, 1);
  const RunStages stages(s, "/bin", "/w");
  const std::vector<Command> builds = stages.kmerbuild(10);
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_EQ(builds[0], (Command{"/bin/kmerbuild", "-read", "/w/reads.bin", "-K", "21", "-st", "0", "-ed", "10",
                                "-fpre", "/w/", "-fsuf", "kmers"}));
  EXPECT_TRUE(stages.kmerfuse(1).empty());
}

TEST(RunStages, PartsCutTheReadsEvenlyAndAreMergedInOrder) {
  const RunSettings s = settings(false, 3);
  const RunStages stages(s, "/bin", "/w");
  const std::vector<Command> builds = stages.kmerbuild(10);
  ASSERT_EQ(builds.size(), 3u);
  const std::vector<std::pair<std::string, std::string>> ranges = {{"0", "3"}, {"3", "6"}, {"6", "10"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(builds[i][6], ranges[i].first) << i;
    EXPECT_EQ(builds[i][8], ranges[i].second) << i;
    EXPECT_EQ(builds[i].back(), "kmers_part" + std::to_string(i));
  }
  EXPECT_EQ(stages.kmerfuse(3),
            (Command{"/bin/kmerfuse", "-input", "/w/kmers_part0.hash", "-input", "/w/kmers_part0.index", "-input",
                     "/w/kmers_part1.hash", "-input", "/w/kmers_part1.index", "-input", "/w/kmers_part2.hash",
                     "-input", "/w/kmers_part2.index", "-fpre", "/w/", "-fsuf", "kmers"}));
}

TEST(RunStages, FewerReadsThanPartsGiveOnePartPerRead) {
  const RunSettings s = settings(false, 8);
  EXPECT_EQ(RunStages(s, "/bin", "/w").kmerbuild(3).size(), 3u);
}

TEST(RunStages, ScansFollowThePlansShardsWithItsBound) {
  const RunSettings s = settings(false, 1);
  const RunStages stages(s, "/bin", "/w");
  const std::vector<Command> scans = stages.scan(twoByTwo());
  ASSERT_EQ(scans.size(), 2u);
  EXPECT_EQ(scans[1], (Command{"/bin/olapscan", "-input", "/w/kmers.hash", "-input", "/w/kmers.index", "-read",
                               "/w/reads.bin", "-ihash_st", "60", "-ihash_ed", "100", "-K", "21", "-h", "50", "-e",
                               "0.05", "-max_cov", "7", "-fpre", "/w/", "-fsuf", "scan1", "-progress",
                               std::to_string(kScanProgressSeconds), "-unstored", "/w/unstored_scan1.keys"}));
  EXPECT_EQ(stages.scanList(1), "/w/neighbors_scan1.list");
  ShardPlan empty = twoByTwo();
  empty.scans.clear();
  EXPECT_TRUE(stages.scan(empty).empty());
}

TEST(RunStages, EachMergeReadsEveryScansList) {
  const RunSettings s = settings(false, 1);
  const RunStages stages(s, "/bin", "/w");
  const std::vector<Command> merges = stages.merge(twoByTwo());
  ASSERT_EQ(merges.size(), 2u);
  EXPECT_EQ(merges[1], (Command{"/bin/olapfuse", "-read", "/w/reads.bin", "-input", "/w/neighbors_scan0.list",
                                "-input", "/w/neighbors_scan1.list", "-st", "5", "-ed", "10", "-fpre", "/w/",
                                "-fsuf", "merge1"}));
  EXPECT_EQ(stages.mergeList(1), stages.file("neighbors_merge1.list"));
}

TEST(RunStages, DumpsTheSummaryOfTheWholeListThenAPafPerMergeRange) {
  for (bool revcomp : {false, true}) {
    const RunSettings s = settings(revcomp, 1);
    const RunStages stages(s, "/bin", "/w");
    const std::vector<Command> dumps = stages.dump(twoByTwo());
    ASSERT_EQ(dumps.size(), 3u);
    Command summary{"/bin/olapdump", "-input", "/w/result.list", "-read", "/w/reads.bin", "-names", "/w/reads.names"};
    if (revcomp) summary.insert(summary.end(), {"-revcomp", "1"});
    summary.insert(summary.end(), {"-format", "summary", "-o", "/w/result.summary.txt", "-plan", "/w/plan.txt",
                                   "-unstored", "/w/unstored_scan0.keys", "-unstored", "/w/unstored_scan1.keys"});
    EXPECT_EQ(dumps[0], summary);
    Command paf{"/bin/olapdump", "-input", "/w/neighbors_merge1.list", "-read", "/w/reads.bin", "-names",
                "/w/reads.names"};
    if (revcomp) paf.insert(paf.end(), {"-revcomp", "1"});
    paf.insert(paf.end(), {"-format", "paf", "-o", "/w/result1.paf"});
    EXPECT_EQ(dumps[2], paf);
    EXPECT_EQ(stages.pafPiece(1), "/w/result1.paf");
  }
}

TEST(RunStages, ResultNamesFromPrefixAndSuffix) {
  RunSettings s = settings(false, 1);
  s.fsuf = "x";
  EXPECT_EQ(RunStages(s, "/bin", "/w").resultNames(),
            (std::vector<std::string>{"out/neighbors_x.list", "out/x.paf", "out/x.summary.txt"}));
}

}  // namespace
