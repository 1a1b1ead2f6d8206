/*
 * Checks how a run's settings become the command lines of its stages and the names of its files.
 * RunStages is built from the settings, the folder of the programs and the work folder; the tests
 * then compare the commands it returns, mostly word for word, so the order of options counts too.
 * The path followed is that of a run: pack the reads, build k-mer tables by hash range, scan read
 * ranges taken from a ShardPlan, then dump the joined list. Final results are named from the
 * prefix and suffix, while their drafts also carry the last part of the work folder's path. No
 * program is started here.
 */
#include "run/run_stages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// K, h and e are text and reach the commands as written. Results go under out/, while the tests
// mostly use /w as the work folder, so a mixed-up folder shows in the words compared.
RunSettings settings(bool revcomp, unsigned parts, const char* K = "21") {
  RunSettings s;
  s.inputs = {"a.fq", "b.fq"};
  s.fpre = "out/";
  s.K = K;
  s.h = "50";
  s.e = "0.05";
  s.revcomp = revcomp;
  s.parts = parts;
  return s;
}

// The second range starts where the first ends, at 5, and ends at the read count, 10, so the two
// cover the reads without a gap or an overlap.
ShardPlan twoRanges() {
  ShardPlan p;
  p.kmers = 100;
  p.reads = 10;
  p.max_cov = 7;
  p.lists = {{0, 5}, {5, 10}};
  return p;
}

TEST(RunStages, ReadpackTakesEveryInputAndWritesIntoTheWorkFolder) {
  for (bool revcomp : {false, true}) {
    RunSettings s = settings(revcomp, 1);
    s.j = 3;
    const RunStages stages(s, "/bin", "/w");
    Command want{"/bin/readpack", "-input", "a.fq", "-input", "b.fq", "-fpre", "/w/"};
    // The option is left out when off, not passed as 0, and stands before the mates' options.
    if (revcomp) want.insert(want.end(), {"-revcomp", "1"});
    // Mates' reads go to their draft beside the results, compressed in -j threads.
    want.insert(want.end(), {"-mates_fastq", "out/overlaps.w.reads.fq.gz", "-threads", "3"});
    EXPECT_EQ(stages.readpack(), want);
  }
}

TEST(RunStages, MatesAsAskedAndTheirReadsBesideTheResults) {
  // With -1 no -mates word is passed, yet the reads file is still named. With 0 the file and its
  // threads are dropped, since no mates' reads are wanted.
  const struct {
    int mates;
    std::vector<std::string> words;  // after -fpre
  } cases[] = {
      {-1, {"-mates_fastq", "out/overlaps.w.reads.fq.gz", "-threads", "1"}},
      {1, {"-mates", "1", "-mates_fastq", "out/overlaps.w.reads.fq.gz", "-threads", "1"}},
      {0, {"-mates", "0"}},
  };
  for (const auto& c : cases) {
    RunSettings s = settings(false, 1);
    s.mates = c.mates;
    const RunStages stages(s, "/bin", "/w");
    Command want{"/bin/readpack", "-input", "a.fq", "-input", "b.fq", "-fpre", "/w/"};
    want.insert(want.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(stages.readpack(), want) << c.mates;
    // The names are the same whatever mates says, even for 0, where readpack is not told of them.
    EXPECT_EQ(stages.matesReads(), "out/overlaps.reads.fq.gz");
    // A draft names its run's work folder, so an abandoned run's is found.
    EXPECT_EQ(stages.matesReadsDraft(), "out/overlaps.w.reads.fq.gz");
  }
}

TEST(RunStages, StandardInputUnderEachOfItsNames) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"-", true}, {"/dev/stdin", true}, {"/dev/fd/0", true}, {"/proc/self/fd/0", true},
      {"reads.fq", false}, {"/dev/fd/3", false}};
  for (const auto& [input, reads] : cases) {
    RunSettings s = settings(false, 1);
    // The input under test comes second, so looking at the first input alone would not do.
    s.inputs = {"x.fq", input};
    EXPECT_EQ(RunStages(s, "/bin", "/w").readsStandardInput(), reads) << input;
  }
}

TEST(RunStages, OnePartBuildsTheWholeTable) {
  const RunSettings s = settings(false, 1);
  const RunStages stages(s, "/bin", "/w");
  const std::vector<Command> builds = stages.kmerbuild();
  ASSERT_EQ(builds.size(), 1u);
  // The end of the range is 4294967296, 2 to the power of 32, one past the largest 32-bit hash. A
  // single part keeps the plain suffix kmers, without a part number.
  EXPECT_EQ(builds[0], (Command{"/bin/kmerbuild", "-read", "/w/reads.bin", "-K", "21", "-hash_st", "0", "-hash_ed",
                                "4294967296", "-fpre", "/w/", "-fsuf", "kmers"}));
  EXPECT_EQ(stages.tables().size(), 1u);
  EXPECT_EQ(stages.tables()[0].hash, "/w/kmers.hash");
  EXPECT_EQ(stages.tables()[0].index, "/w/kmers.index");
}

TEST(RunStages, PartsAreConsecutiveHashRangesWalkedInOrder) {
  const RunSettings s = settings(false, 4);
  const RunStages stages(s, "/bin", "/w");
  const std::vector<Command> builds = stages.kmerbuild();
  ASSERT_EQ(builds.size(), 4u);
  // 21-mers: every 32-bit hash, a quarter each.
  const std::vector<std::pair<std::string, std::string>> ranges = {
      {"0", "1073741824"}, {"1073741824", "2147483648"}, {"2147483648", "3221225472"}, {"3221225472", "4294967296"}};
  for (size_t i = 0; i < 4; ++i) {
    // Words 6 and 8 are the values after -hash_st and -hash_ed. Each end is the next part's start,
    // so no hash is left out or built twice; a change in the order of kmerbuild's options must be
    // followed here.
    EXPECT_EQ(builds[i][6], ranges[i].first) << i;
    EXPECT_EQ(builds[i][8], ranges[i].second) << i;
    EXPECT_EQ(builds[i].back(), "kmers_part" + std::to_string(i));
    EXPECT_EQ(stages.tables()[i].hash, "/w/kmers_part" + std::to_string(i) + ".hash");
  }
}

TEST(RunStages, ShortKmersHaveFewerHashesThanParts) {
  // Two bases of four kinds make 4 * 4 = 16 hashes, so the 64 parts asked for shrink to 16.
  const RunSettings s = settings(false, 64, "2");  // 16 possible hashes
  EXPECT_EQ(RunStages(s, "/bin", "/w").kmerbuild().size(), 16u);
}

TEST(RunStages, EachScanWalksEveryPartForItsReadRange) {
  const RunSettings s = settings(false, 2);
  const RunStages stages(s, "/bin", "/w");
  const std::vector<Command> scans = stages.scan(twoRanges());
  ASSERT_EQ(scans.size(), 2u);
  // Both parts' tables are given, hash before index and in part order, because a read's k-mers can
  // fall into either hash range. The read range and -max_cov come from the plan, and the scan's
  // number, 1, goes into its suffix and its file of unstored pairs.
  EXPECT_EQ(scans[1], (Command{"/bin/olapscan", "-input", "/w/kmers_part0.hash", "-input", "/w/kmers_part0.index",
                               "-input", "/w/kmers_part1.hash", "-input", "/w/kmers_part1.index", "-read",
                               "/w/reads.bin", "-list_st", "5", "-list_ed", "10", "-K", "21", "-h", "50", "-e",
                               "0.05", "-max_cov", "7", "-fpre", "/w/", "-fsuf", "scan1", "-progress",
                               std::to_string(kScanProgressSeconds), "-unstored", "/w/unstored_scan1.keys"}));
  // This name has to agree with the scan's own -fpre and -fsuf: /w/ and scan1 around neighbors_
  // and .list.
  EXPECT_EQ(stages.scanList(1), "/w/neighbors_scan1.list");
  ShardPlan empty = twoRanges();
  // A plan without read ranges gives no scans, rather than one over nothing.
  empty.lists.clear();
  EXPECT_TRUE(stages.scan(empty).empty());
}

// The cluster road packs the reads once beside the read file; its count,
// plan and partition jobs read that, naming the read file only to check it.
TEST(RunStages, ClusterJobsReadTheReadsPackedOnce) {
  RunSettings s = settings(false, 1, "20");
  s.max_cov = 5;
  const RunStages stages(s, "/bin", "/w");
  EXPECT_EQ(stages.packedReadsFile(), "/w/reads.bin.packed");
  EXPECT_EQ(stages.packReads(4), (Command{"/bin/packreads", "-read", "/w/reads.bin", "-o", "/w/reads.bin.packed",
                                          "-threads", "4"}));
  const Command reads{"-read", "/w/reads.bin", "-packed", "/w/reads.bin.packed"};
  // Takes words 1 to 4, just after the program's name, so a command must hold at least five words.
  auto readsOf = [&](const Command& c) { return Command(c.begin() + 1, c.begin() + 5); };
  // Three partitions give three count commands, and three pairs commands below, but a single plan
  // command.
  const std::vector<Command> counts = stages.partitionCounts(3, 2);
  ASSERT_EQ(counts.size(), 3u);
  for (const Command& c : counts) EXPECT_EQ(readsOf(c), reads);
  EXPECT_EQ(readsOf(stages.partitionPlan(3, 2)), reads);
  const std::vector<Command> pairs = stages.partitionPairs(3, 2, false, 2);
  ASSERT_EQ(pairs.size(), 3u);
  for (const Command& c : pairs) EXPECT_EQ(readsOf(c), reads);
}

TEST(RunStages, WideListsForReadsLongerThan127BasesUnlessTold) {
  // With wide at -1 the longest read decides: 127 still gives classic lists, 128 wide ones. The
  // values 0 and 1 override the length in both directions.
  const struct {
    int wide;
    uint64_t longest;
    bool want;
  } cases[] = {{-1, 100, false}, {-1, 127, false}, {-1, 128, true}, {-1, 30000, true},
               {0, 300, false},  {1, 100, true},   {1, 300, true}};
  for (const auto& c : cases) {
    RunSettings s = settings(false, 2);
    s.wide = c.wide;
    EXPECT_EQ(listsAreWide(s, c.longest), c.want) << "wide " << c.wide << ", longest " << c.longest;
  }
  // A wide run's scans are told so; the words before stay as they are.
  const RunSettings s = settings(false, 2);
  const RunStages stages(s, "/bin", "/w");
  const std::vector<Command> classic = stages.scan(twoRanges()), wide = stages.scan(twoRanges(), true);
  ASSERT_EQ(wide.size(), classic.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    Command want = classic[i];
    want.insert(want.end(), {"-wide", "1"});
    EXPECT_EQ(wide[i], want);
  }
}

TEST(RunStages, DumpsTheJoinedListsSummaryAndPafSideBySide) {
  // The cases cover the three kinds of PAF target: no name, standard output and a name of the
  // user's own, plain or ending in .gz.
  const struct {
    bool revcomp, once;
    std::string paf;
    unsigned threads;
  } cases[] = {{false, false, "", 8}, {true, true, "", 4}, {true, false, "-", 2}, {false, true, "out.paf", 1},
                 {false, false, "out.paf.gz", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, PAF " + c.paf);
    RunSettings s = settings(c.revcomp, 1);
    s.pairsOnce = c.once;
    s.paf = c.paf;
    const RunStages stages(s, "/bin", "/w");
    const std::vector<Command> dumps = stages.dumpJoined(twoRanges(), c.threads);
    // The summary comes first and the PAF second, both from the same draft of the joined list.
    // Neither -threads nor -pairs is passed to the summary.
    ASSERT_EQ(dumps.size(), 2u);
    // The results are written as drafts beside their final names; the
    // summary also names the plan and every scan's unstored pairs.
    Command summary{"/bin/olapdump", "-input", "out/neighbors_overlaps.w.list", "-read", "/w/reads.bin", "-names",
                    "/w/reads.names"};
    if (c.revcomp) summary.insert(summary.end(), {"-revcomp", "1"});
    // The plan has two read ranges, hence two files of unstored pairs, in scan order.
    summary.insert(summary.end(), {"-format", "summary", "-o", "out/overlaps.w.summary.txt", "-plan", "/w/plan.txt",
                                   "-unstored", "/w/unstored_scan0.keys", "-unstored", "/w/unstored_scan1.keys"});
    EXPECT_EQ(dumps[0], summary);
    Command paf{"/bin/olapdump", "-input", "out/neighbors_overlaps.w.list", "-read", "/w/reads.bin", "-names",
                "/w/reads.names"};
    if (c.revcomp) paf.insert(paf.end(), {"-revcomp", "1"});
    // Standard output has no draft. The default name takes the work folder's name, w, before .paf,
    // but a name given by the user takes it at the very end: out.paf becomes out.paf.w.
    paf.insert(paf.end(), {"-format", "paf", "-o", c.paf == "-" ? "-" : c.paf.empty() ? "out/overlaps.w.paf" : c.paf + ".w"});
    if (c.once) paf.insert(paf.end(), {"-pairs", "once"});
    // One thread is not spelled out, so the last option appears for 8, 4, 2 and 3 threads but not
    // for 1.
    if (c.threads > 1) paf.insert(paf.end(), {"-threads", std::to_string(c.threads)});
    // The draft's name does not end in .gz: the dump is told.
    if (c.paf == "out.paf.gz") paf.insert(paf.end(), {"-gzip", "1"});
    EXPECT_EQ(dumps[1], paf);
  }
}

TEST(RunStages, ResultNamesFromPrefixAndSuffix) {
  RunSettings s = settings(false, 1);
  s.fsuf = std::string(2, 'x');
  EXPECT_EQ(RunStages(s, "/bin", "/w").resultNames(),
            (std::vector<std::string>{"out/neighbors_xx.list", "out/xx.paf", "out/xx.summary.txt"}));
  // Their drafts carry the work folder's name, so a folder left behind
  // names its run's drafts; the list's is one a scan's -fpre/-fsuf can name.
  const RunStages stages(s, "/bin", "/tmp/out/olaprun-work.AbC123");
  EXPECT_EQ(stages.resultDrafts(),
            (std::vector<std::string>{"out/neighbors_xx.olaprun-work.AbC123.list", "out/xx.olaprun-work.AbC123.paf",
                                      "out/xx.olaprun-work.AbC123.summary.txt"}));
  // The scan puts neighbors_ and .list around its suffix itself. Here out/ + neighbors_ +
  // xx.olaprun-work.AbC123 + .list must give the list's draft exactly, or the joined list would be
  // looked for under another name.
  EXPECT_EQ(stages.draftPrefix() + "neighbors_" + stages.listDraftSuffix() + ".list", stages.resultDrafts()[0]);
  s.paf = "elsewhere/mine.paf";
  // The draft stays in the folder of the name given, not in that of the prefix.
  EXPECT_EQ(RunStages(s, "/bin", "/w/olaprun-work.x").resultDrafts()[1], "elsewhere/mine.paf.olaprun-work.x");
  // A PAF written in place (a pipe, a device) or to standard output has no draft.
  s.pafInPlace = true;
  EXPECT_EQ(RunStages(s, "/bin", "/w/olaprun-work.x").resultDrafts()[1], "elsewhere/mine.paf");
  s.pafInPlace = false;
  s.paf = "-";
  EXPECT_EQ(RunStages(s, "/bin", "/w/olaprun-work.x").resultDrafts()[1], "-");
}

// The work folder's name holds the prefix's last part already: the drafts
// hold it once, so that a long prefix still gives names the file system takes.
TEST(RunStages, DraftsHoldThePrefixOnce) {
  RunSettings s = settings(false, 1);
  // A prefix may have no folder at all; the draft prefix is then empty and the drafts are relative
  // names.
  for (const std::string& folder : {std::string("out/"), std::string()}) {
    SCOPED_TRACE(folder.empty() ? "no folder" : folder);
    s.fpre = folder + "sample_";
    const RunStages stages(s, "/bin", folder + "sample_olaprun-work.AbC123");
    EXPECT_EQ(stages.resultNames(),
              (std::vector<std::string>{folder + "sample_neighbors_overlaps.list", folder + "sample_overlaps.paf",
                                        folder + "sample_overlaps.summary.txt"}));
    // The final names start with sample_, but the drafts get it from the work folder's name alone:
    // overlaps.sample_olaprun-work.AbC123.paf, not sample_overlaps.sample_olaprun-work.AbC123.paf.
    EXPECT_EQ(stages.resultDrafts(),
              (std::vector<std::string>{folder + "neighbors_overlaps.sample_olaprun-work.AbC123.list",
                                        folder + "overlaps.sample_olaprun-work.AbC123.paf",
                                        folder + "overlaps.sample_olaprun-work.AbC123.summary.txt"}));
    // The draft prefix is cut back to the folder, so it differs from fpre whenever fpre ends in
    // part of a file name.
    EXPECT_EQ(stages.draftPrefix(), folder);
    EXPECT_EQ(stages.draftPrefix() + "neighbors_" + stages.listDraftSuffix() + ".list", stages.resultDrafts()[0]);
  }
}

}  // namespace
