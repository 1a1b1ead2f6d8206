// The k-mer count histogram file: what formatCountHistogram writes reads back
// the same, and every damaged file is refused with its file and line named.
#include "kmers/count_histogram_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace ts = testing_support;

TEST(CountHistogramFile, ReadsBackWhatItWrites) {
  // Besides the empty histogram, the bins cover an occurrence count of 0, gaps between counts, and
  // 4000000000, which fits 32 bits only when unsigned.
  const std::vector<std::vector<CountBin>> cases{
      {},
      {{1, 52000}},
      {{0, 3}, {1, 52000}, {2, 410}, {22, 7000}, {65536, 2}, {4000000000u, 1}},
  };
  ts::TempDir dir;
  for (const auto& bins : cases) {
    const std::string path = dir.file("h.txt");
    ts::writeBytes(path, formatCountHistogram(bins));
    EXPECT_EQ(readCountHistogramFile(path), bins);
  }
  // Fixes the exact text. The total adds up the k-mers, 5 + 2 = 7, and not their occurrences,
  // which would be 1 * 5 + 3 * 2 = 11.
  EXPECT_EQ(formatCountHistogram({{1, 5}, {3, 2}}), "# occurrences\tk-mers\n1\t5\n3\t2\ntotal\t7\n");
}

TEST(CountHistogramFile, RefusesDamagedFilesNamingTheLine) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // after "<path>: "
  };
  const Case cases[] = {
      {"empty", "", "no total line at the end: the k-mer count histogram is cut short"},
      {"cut before the total", "# occurrences\tk-mers\n1\t5\n3\t2\n", "no total line at the end"},
      {"cut inside a number", "1\t5\n3\t2\ntot", "line 3: expected an occurrence count"},
      {"total that is not the sum", "1\t5\n3\t2\ntotal\t6\n", "line 3: the total \"6\" is not the sum"},
      {"line after the total", "1\t5\ntotal\t5\n2\t1\n", "line 3: a line after the total line"},
      {"space for a tab", "1 5\ntotal\t5\n", "line 1: expected an occurrence count and a k-mer count"},
      {"sign", "1\t-5\ntotal\t-5\n", "line 1: expected"},
      {"count past 32 bits", "4294967296\t1\ntotal\t1\n", "line 1: expected"},
      {"no entries", "1\t0\ntotal\t0\n", "line 1: a count of 0 k-mers"},
      {"counts not ascending", "3\t1\n2\t1\ntotal\t2\n", "line 2: occurrence count 2 after 3: the counts must ascend"},
      {"a count twice", "3\t1\n3\t1\ntotal\t2\n", "line 2: occurrence count 3 after 3"},
      {"sum past 64 bits", "1\t18446744073709551615\n2\t1\ntotal\t0\n", "line 2: more k-mers in all than 64 bits"},
      {"empty line", "1\t5\n\ntotal\t5\n", "line 2: expected"},
  };
  ts::TempDir dir;
  const std::string path = dir.file("h.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ts::writeBytes(path, c.bytes);
    const std::string failure = ts::failureOf([&] { readCountHistogramFile(path); });
    // rfind with position 0 can match only at the start, so this tests for a prefix and the
    // messages above may stop short of the full text.
    EXPECT_EQ(failure.rfind(path + ": " + c.message, 0), 0u) << failure;
  }
  const std::string missing = ts::failureOf([&] { readCountHistogramFile(dir.file("none")); });
  EXPECT_EQ(missing.rfind(dir.file("none") + ": cannot open the k-mer count histogram", 0), 0u) << missing;
  // Some systems let a folder be opened and fail only at the read, so just the path at the start
  // is required here, not the reason.
  const std::string folder = ts::failureOf([&] { readCountHistogramFile(dir.path()); });
  EXPECT_EQ(folder.rfind(dir.path() + ": ", 0), 0u) << folder;
}

}  // namespace
