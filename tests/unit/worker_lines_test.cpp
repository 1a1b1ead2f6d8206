// How olaprun sorts what its workers write: progress lines, warnings, the
// rest; and the stage's progress condensed from the workers' lines.
#include "run/worker_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/stage_progress.h"

namespace {

TEST(WorkerLines, ProgressLinesAreExactlyTheScansOwn) {
  EXPECT_EQ(parseProgressLine("olapscan: progress: 12 of 500 k-mers"), (RangeProgress{12, 500}));
  EXPECT_EQ(parseProgressLine("olaptune: progress: 0 of 18446744073709551615 k-mers"),
            (RangeProgress{0, UINT64_MAX}));
  for (const char* other : {"olapscan: progress: 12 of 500 k-mers ", "olapscan: progress: 12 of 500",
                            "olapfuse: progress: 12 of 500 k-mers", "olapscan: progress: -1 of 500 k-mers",
                            "olapscan: progress: 12 of 5x0 k-mers", "olapscan: progress:  12 of 500 k-mers",
                            "olapscan: progress: 18446744073709551616 of 1 k-mers", "olapscan: progress:  of  k-mers",
                            "olapscan: warning: progress: 1 of 2 k-mers", "olapscan: cannot open x.hash", ""})
    EXPECT_FALSE(parseProgressLine(other)) << other;
}

TEST(WorkerLines, WarningsAreLinesThatSaySo) {
  EXPECT_TRUE(isWarningLine("olapscan: warning: 3 overlapping pairs of reads are left out of the list: x"));
  EXPECT_TRUE(isWarningLine("readpack: a.fq: warning: 2 reads"));
  EXPECT_FALSE(isWarningLine("olapscan: warnings are off"));
  EXPECT_FALSE(isWarningLine("olapscan: progress: 1 of 2 k-mers"));
}

TEST(WorkerLines, SplitterGivesWholeLinesWhateverPiecesTheyComeIn) {
  LineSplitter split;
  std::vector<std::string> lines;
  auto take = [&](std::string_view l) { lines.emplace_back(l); };
  split.feed("olapscan: prog", take);
  EXPECT_TRUE(lines.empty());
  split.feed("ress: 1 of 2 k-mers\n\nsecond\nthi", take);
  split.feed("rd", take);
  split.finish(take);
  split.finish(take);
  EXPECT_EQ(lines, (std::vector<std::string>{"olapscan: progress: 1 of 2 k-mers", "", "second", "third"}));

  // A line without end is cut at the longest length kept.
  lines.clear();
  const std::string huge(LineSplitter::kLongest + 10, 'x');
  split.feed(huge, take);
  split.feed("\n", take);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), LineSplitter::kLongest);
  EXPECT_EQ(lines[1], std::string(10, 'x'));
}

TEST(StageProgress, SumsTheJobsRangesAndSaysItAtMostEveryInterval) {
  StageProgress p({100, 300, 600}, 5.0);
  EXPECT_EQ(p.total(), 1000u);
  EXPECT_FALSE(p.due(1.0));
  p.update(0, 50);
  p.update(1, 150);
  p.update(1, 100);  // late and lower: no step back
  EXPECT_EQ(p.done(), 200u);
  EXPECT_EQ(p.text(), "200 of 1000 k-mers (20.0%)");
  EXPECT_TRUE(p.due(5.2));
  EXPECT_FALSE(p.due(7.0));
  EXPECT_FALSE(p.due(9.9));
  EXPECT_TRUE(p.due(10.1));  // on the beat, not 5 s after the last line
  EXPECT_FALSE(p.due(10.2));
  EXPECT_TRUE(p.due(27.0));  // the beats missed are not made up
  EXPECT_FALSE(p.due(29.9));
  EXPECT_TRUE(p.due(30.0));
  // A job that ends without a final line counts whole; more than its range
  // counts as its range.
  p.finished(0);
  p.update(2, 900);
  EXPECT_EQ(p.done(), 850u);
  p.update(7, 5);  // no such job
  EXPECT_EQ(p.text(), "850 of 1000 k-mers (85.0%)");
  StageProgress empty({}, 5.0);
  EXPECT_EQ(empty.text(), "0 of 0 k-mers (100.0%)");
}

}  // namespace
