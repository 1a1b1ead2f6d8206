/*
 * Checks the text that ends a run, the moving of its results into place and the figures shown
 * while it runs. The report tests compare the whole text, so spacing and line order count. The
 * tests of names and moves work on real files, each in its own TempDir, and read a failure as its
 * message through failureOf, where an empty string means that nothing failed. The progress tests
 * cover the rounding of sizes and times and the peak kept over several stage ends.
 */
#include "run/run_results.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "base/failure.h"
#include "run/run_progress.h"
#include "test_support.h"

namespace {

using testing_support::failureOf;

using testing_support::fileExists;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

TEST(RunResults, ReportNamesTheResultsAndEndsWithTheSummary) {
  // The names are told apart by position alone: list, PAF, summary. The time is text and appears
  // as passed.
  EXPECT_EQ(resultReport("1.5", {"o/l.list", "o/p.paf", "o/s.txt"}, "reads 3\n"),
            "olaprun finished in 1.5 s; results:\n  neighbor list  o/l.list\n  PAF            o/p.paf\n"
            "  summary        o/s.txt\n\nreads 3\n");
}

// The results made on request follow the summary in one order: the mates'
// reads, the GFA, the report page and its MultiQC file.
TEST(RunResults, ReportNamesTheResultsMadeOnRequestInOrder) {
  const std::string head = "olaprun finished in 2.0 s; results:\n  neighbor list  o/l.list\n  PAF            o/p.paf\n"
                           "  summary        o/s.txt\n";
  const std::string reads = "  reads          o/m.fq.gz (the reads named as in the PAF: mates NAME/1 and NAME/2)\n";
  const std::string page = "  report page    o/r.html\n  for MultiQC    o/r_mqc.json\n";
  // A fourth name is the GFA, with "-" spelled out as standard output. An empty page or matesReads
  // leaves its lines out of the report.
  const struct {
    const char* what;
    std::vector<std::string> names, page;
    std::string matesReads, lines;
  } cases[] = {
      {"the mates' reads", {"o/l.list", "o/p.paf", "o/s.txt"}, {}, "o/m.fq.gz", reads},
      {"the GFA", {"o/l.list", "o/p.paf", "o/s.txt", "o/g.gfa"}, {}, "", "  GFA            o/g.gfa\n"},
      {"the GFA on standard output", {"o/l.list", "o/p.paf", "o/s.txt", "-"}, {}, "",
       "  GFA            standard output\n"},
      {"the report page", {"o/l.list", "o/p.paf", "o/s.txt"}, {"o/r.html", "o/r_mqc.json"}, "", page},
      {"all of them",
       {"o/l.list", "o/p.paf", "o/s.txt", "o/g.gfa"},
       {"o/r.html", "o/r_mqc.json"},
       "o/m.fq.gz",
       reads + "  GFA            o/g.gfa\n" + page},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(resultReport("2.0", c.names, "reads 3\n", c.page, c.matesReads), head + c.lines + "\nreads 3\n");
  }
}

TEST(RunResults, NamesTakenByAFolderAreRefusedOthersPass) {
  TempDir dir;
  writeBytes(dir.file("old.list"), "old");
  ASSERT_EQ(::mkdir(dir.file("taken.paf").c_str(), 0777), 0);
  // A regular file under a result's name is no obstacle, nor is a name not yet taken.
  EXPECT_EQ(failureOf([&] { checkResultNames({dir.file("old.list"), dir.file("new.txt")}); }), "");
  EXPECT_EQ(failureOf([&] { checkResultNames({dir.file("old.list"), dir.file("taken.paf")}); }),
            dir.file("taken.paf") + ": cannot move the result into place: it exists and is not a regular file");
}

TEST(RunResults, AllResultsMoveIntoPlace) {
  TempDir dir;
  writeBytes(dir.file("a.tmp"), "A");
  writeBytes(dir.file("b.tmp"), "B");
  // An older result stands under b, so the move has to replace it.
  writeBytes(dir.file("b"), "old");
  placeResults({{dir.file("a.tmp"), dir.file("a")}, {dir.file("b.tmp"), dir.file("b")}});
  EXPECT_EQ(readBytes(dir.file("a")), "A");
  EXPECT_EQ(readBytes(dir.file("b")), "B");
  // The whole listing is compared, which also shows that no .tmp file stays behind.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"a", "b"}));
}

TEST(RunResults, AFailedMoveTakesBackThoseAlreadyPlaced) {
  TempDir dir;
  writeBytes(dir.file("a.tmp"), "A");
  const std::string msg = failureOf([&] {
    // The first move can succeed and the second cannot, its source being absent, so a is already
    // placed when the failure comes.
    placeResults({{dir.file("a.tmp"), dir.file("a")}, {dir.file("missing.tmp"), dir.file("b")}});
  });
  // The message names the result's final name, not the draft that could not be found.
  EXPECT_EQ(msg, dir.file("b") + ": cannot move the result into place: No such file or directory");
  EXPECT_FALSE(fileExists(dir.file("a")));
  EXPECT_FALSE(fileExists(dir.file("b")));
}

TEST(RunProgress, SizesAndTimesForPeople) {
  // The unit is chosen before rounding: 1048575 bytes are below 1 MB, and 1048575 / 1024 =
  // 1023.999 rounds to 1024.0 kB.
  const std::vector<std::pair<uint64_t, std::string>> sizes = {
      {0, "0.0 kB"}, {1536, "1.5 kB"}, {(1ULL << 20) - 1, "1024.0 kB"}, {1ULL << 20, "1.0 MB"},
      {5ULL << 30, "5.0 GB"}};
  for (const auto& [n, text] : sizes) EXPECT_EQ(humanBytes(n), text) << n;
  EXPECT_EQ(oneDecimal(0.04), "0.0");
  EXPECT_EQ(oneDecimal(12.34), "12.3");
}

TEST(RunProgress, PeakIsTheLargestStageEndSize) {
  RunProgress p;
  testing::internal::CaptureStderr();
  p.end("a", 300);
  // The largest size stands in the middle, so keeping the first or the last would not pass.
  // Printed, 5000 / 1024 = 4.88 gives 4.9 kB.
  p.end("b", 5000);
  p.end("c", 10);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p.peak(), 5000u);
  EXPECT_NE(err.find("olaprun: b finished in "), std::string::npos) << err;
  EXPECT_NE(err.find(" s, work folder 4.9 kB\n"), std::string::npos) << err;
}

}  // namespace
