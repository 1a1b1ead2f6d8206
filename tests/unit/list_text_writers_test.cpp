#include "list_text_writers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "text_out.h"

namespace {

using testing_support::TempDir;

// One record: its entries and their overlaps, measured as olapdump does.
struct Record {
  uint32_t read;
  ListEntries entries;
  std::vector<EntryOverlap> overlaps;
};

Record record(uint32_t read, const std::vector<std::pair<uint32_t, NeighborInfo>>& entries,
              const std::vector<int>& lengths) {
  Record r{read, {}, {}};
  const ListEntryChecks checks("list", lengths);
  for (const auto& [neighbor, info] : entries) {
    r.entries.push_back({neighbor, info});
    r.overlaps.push_back(checks.overlap(read, neighbor, info));
  }
  return r;
}

// What write(out) puts into a file.
template <typename Write>
std::string written(Write write) {
  TempDir dir;
  const std::string path = dir.file("out.txt");
  {
    TextOut out(path.c_str());
    write(out);
    out.finish();
  }
  return testing_support::readBytes(path);
}

const std::vector<int> kLengths{100, 80, 1200, 100};

TEST(ListTextWriters, TsvShowsEveryEntryWithItsOverlap) {
  const Record r = record(2, {{0, NeighborInfo(-5, 1)}, {2, NeighborInfo(0, 0)}, {3, NeighborInfo(1100, 0)}}, kLengths);
  // Offsets wrap to a signed byte as the file stores them: 1100 is 76.
  EXPECT_EQ(written([&](TextOut& out) { writeTsv(out, r.read, r.entries, r.overlaps); }),
            "2\t0\t-5\t1\t95\n"
            "2\t2\t0\t0\t1200\n"
            "2\t3\t76\t0\t100\n");
}

TEST(ListTextWriters, PafLeavesSelfOutAndMapsComplementsBackToTheForwardStrand) {
  // Reads 0, 1 forward; 2, 3 their complements.
  const std::vector<int> lengths{100, 80, 100, 80};
  const Record r = record(0, {{0, NeighborInfo(0, 0)}, {1, NeighborInfo(30, 2)}, {3, NeighborInfo(-10, 1)}}, lengths);
  const std::vector<std::string> names{"r0", "", "r2", ""};
  const auto nameOf = [&](uint32_t id) { return std::string_view(names[id]); };
  EXPECT_EQ(written([&](TextOut& out) { PafWriter(out, lengths, nameOf, 2).read(r.read, r.entries, r.overlaps); }),
            "r0\t100\t30\t100\t+\t1\t80\t0\t70\t68\t70\t255\tNM:i:2\n"
            "r0\t100\t0\t70\t-\t1\t80\t0\t70\t69\t70\t255\tNM:i:1\n");
  // Without names every read is named by its id.
  EXPECT_EQ(written([&](TextOut& out) { PafWriter(out, lengths, {}, 4).read(r.read, r.entries, r.overlaps); }),
            "0\t100\t30\t100\t+\t1\t80\t0\t70\t68\t70\t255\tNM:i:2\n"
            "0\t100\t0\t70\t+\t3\t80\t10\t80\t69\t70\t255\tNM:i:1\n");
}

TEST(ListTextWriters, SummaryCountsNeighborsAndBinsMismatchRates) {
  const std::vector<int> lengths(6, 100);
  ListSummary summary;
  const Record a = record(0, {{0, NeighborInfo(0, 0)}, {1, NeighborInfo(0, 0)}, {2, NeighborInfo(0, 1)}}, lengths);
  const Record b = record(1, {{2, NeighborInfo(0, 3)}, {3, NeighborInfo(0, 20)}, {4, NeighborInfo(0, 10)},
                              {5, NeighborInfo(50, 1)}}, lengths);
  summary.read(a.read, a.entries, a.overlaps);
  summary.read(b.read, b.entries, b.overlaps);
  EXPECT_EQ(written([&](TextOut& out) {
              summary.write(out, 6, false);
              ShardPlan off;
              ListSummary::writeSkipped(out, off);
              ShardPlan on;
              on.reads = 6;
              on.max_cov = 4;
              on.skipped.kmers = 7;
              on.skipped.occurrences = 90;
              on.skipped.reads = 3;
              ListSummary::writeSkipped(out, on);
              ListSummary::writeUnstored(out, 12);
            }),
            "reads:                6\n"
            "reads with neighbors: 2 (33.33% of the reads)\n"
            "neighbors per read:   min 2, median 3, max 4 (over reads with neighbors; self entries not counted)\n"
            "entries:              7 (1 of them self entries)\n"
            "mismatch rate (mismatches / overlap) of the 6 other entries:\n"
            "  0                    1   16.67%\n"
            "  (0,1%]               1   16.67%\n"
            "  (1%,2%]              1   16.67%\n"
            "  (2%,5%]              1   16.67%\n"
            "  (5%,10%]             1   16.67%\n"
            "  >10%                 1   16.67%\n"
            "coverage filter:      off (max_cov 0): no k-mer skipped\n"
            "coverage filter:      max_cov 4 skipped 7 k-mers of 12 or more occurrences (90 occurrences)\n"
            "skipped reads:        3 of the 6 reads of the read file (50.00%) occur only in skipped k-mers and have no neighbors\n"
            "not stored:           12 overlapping pairs not stored: their offset or mismatch count does not fit the list format\n");
}

TEST(ListTextWriters, SummaryOfAnEmptyListAndAnEvenMedian) {
  EXPECT_EQ(written([](TextOut& out) { ListSummary().write(out, 0, true); }),
            "reads:                0 forward reads (-revcomp 1: their neighbors on both strands are counted)\n"
            "reads with neighbors: 0 (- of the reads)\n"
            "neighbors per read:   none\n"
            "entries:              0 (0 of them self entries)\n"
            "mismatch rate (mismatches / overlap) of the 0 other entries:\n"
            "  0                    0        -\n"
            "  (0,1%]               0        -\n"
            "  (1%,2%]              0        -\n"
            "  (2%,5%]              0        -\n"
            "  (5%,10%]             0        -\n"
            "  >10%                 0        -\n");
  const std::vector<int> lengths(4, 100);
  ListSummary summary;
  const Record a = record(0, {{1, NeighborInfo(0, 0)}}, lengths);
  const Record b = record(1, {{0, NeighborInfo(0, 0)}, {2, NeighborInfo(0, 0)}}, lengths);
  summary.read(a.read, a.entries, a.overlaps);
  summary.read(b.read, b.entries, b.overlaps);
  const std::string text = written([&](TextOut& out) { summary.write(out, 4, false); });
  EXPECT_NE(text.find("neighbors per read:   min 1, median 1.5, max 2 "), std::string::npos) << text;
}

}  // namespace
