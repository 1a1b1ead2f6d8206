/*
 * Checks the text forms of neighbor lists: TSV lines, PAF lines and the summary. Records are built
 * in memory with overlaps measured by the entry checks, passed to the writers, and the captured
 * text is compared with literal expectations. For the limits of the format, a generated list is
 * instead compared with slow reference formatters that work out each column from the entry alone,
 * so an error in the writers or in the measured overlaps shows up as a difference.
 */
#include "views/list_text_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/text_out.h"
#include "test_support.h"
#include "written_text.h"

namespace {

using testing_support::TempDir;

// One record: its entries and their overlaps, measured as olapdump does.
struct Record {
  uint32_t read;
  ListEntries entries;
  // Parallel to entries: the overlap at an index belongs to the entry at that index.
  std::vector<EntryOverlap> overlaps;
};

// Pushes each entry and its overlap together, which keeps the two vectors the same length. Entries
// stay in the order given; nothing is sorted here.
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

using testing_support::written;

const std::vector<int> kLengths{100, 80, 1200, 100};

TEST(ListTextWriters, TsvShowsEveryEntryWithItsOverlap) {
  // Overlaps follow from offset and lengths. At -5 the first 5 bases of neighbor 0 hang over,
  // leaving min(1200, 100 - 5) = 95. Neighbor 3 lies wholly inside read 2 and overlaps with all
  // its 100 bases.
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
  // Neighbor 3 is the complement of read 1. Offset -10 skips its first 10 bases, so 10..80 of the
  // complement overlaps, which is 0..70 on the forward strand of 80 bases. With 4 forward reads
  // instead of 2, the same entry is a plain + line at 10..80.
  const Record r = record(0, {{0, NeighborInfo(0, 0)}, {1, NeighborInfo(30, 2)}, {3, NeighborInfo(-10, 1)}}, lengths);
  // Read 1 has an empty name, so its id is printed in the name column instead.
  const std::vector<std::string> names{"r0", "", "r2", ""};
  const auto nameOf = [&](uint32_t id) { return std::string_view(names[id]); };
  EXPECT_EQ(written([&](TextOut& out) { PafWriter(out, lengths, nameOf, 2).read(r.read, r.entries, r.overlaps); }),
            "r0\t100\t30\t100\t+\t1\t80\t0\t70\t68\t70\t255\tNM:i:2\tcg:Z:70M\n"
            "r0\t100\t0\t70\t-\t1\t80\t0\t70\t69\t70\t255\tNM:i:1\tcg:Z:70M\n");
  // Without names every read is named by its id.
  EXPECT_EQ(written([&](TextOut& out) { PafWriter(out, lengths, {}, 4).read(r.read, r.entries, r.overlaps); }),
            "0\t100\t30\t100\t+\t1\t80\t0\t70\t68\t70\t255\tNM:i:2\tcg:Z:70M\n"
            "0\t100\t0\t70\t+\t3\t80\t10\t80\t69\t70\t255\tNM:i:1\tcg:Z:70M\n");
}

TEST(ListTextWriters, OverlapsBetweenMatesAreMarked) {
  // Reads 0 to 3 forward, two pairs as two mate files (0 with 2, 1 with 3);
  // 4 to 7 their complements.
  const std::vector<int> lengths{100, 80, 100, 80, 100, 80, 100, 80};
  const ReadMates mates(MateLayout::Halves, 4);
  // Holds the read itself, a read of another fragment, the mate, and the mate's complement (6 is 2
  // + 4), so one record covers each case of the marking.
  const Record r = record(0, {{0, NeighborInfo(0, 0)}, {1, NeighborInfo(30, 2)}, {2, NeighborInfo(5, 0)},
                              {6, NeighborInfo(-10, 1)}},
                          lengths);
  const std::vector<std::string> names{"a/1", "b/1", "a/2", "b/2"};
  const auto nameOf = [&](uint32_t id) { return std::string_view(names[id]); };
  PafStyle style;
  style.mates = mates;
  // The mate on either strand; not the read itself, not another fragment's.
  EXPECT_EQ(written([&](TextOut& out) { PafWriter(out, lengths, nameOf, 4, style).read(r.read, r.entries, r.overlaps); }),
            "a/1\t100\t30\t100\t+\tb/1\t80\t0\t70\t68\t70\t255\tNM:i:2\tcg:Z:70M\n"
            "a/1\t100\t5\t100\t+\ta/2\t100\t0\t95\t95\t95\t255\tNM:i:0\tcg:Z:95M\tmt:i:1\n"
            "a/1\t100\t0\t90\t-\ta/2\t100\t0\t90\t89\t90\t255\tNM:i:1\tcg:Z:90M\tmt:i:1\n");
  // Interleaved, read 0's mate is read 1.
  style.mates = ReadMates(MateLayout::Interleaved, 4);
  // The same record under the other pairing: the tag moves from both lines of read 2 to the line
  // of read 1.
  EXPECT_EQ(written([&](TextOut& out) { PafWriter(out, lengths, {}, 4, style).read(r.read, r.entries, r.overlaps); }),
            "0\t100\t30\t100\t+\t1\t80\t0\t70\t68\t70\t255\tNM:i:2\tcg:Z:70M\tmt:i:1\n"
            "0\t100\t5\t100\t+\t2\t100\t0\t95\t95\t95\t255\tNM:i:0\tcg:Z:95M\n"
            "0\t100\t0\t90\t-\t2\t100\t0\t90\t89\t90\t255\tNM:i:1\tcg:Z:90M\n");
  // TSV: a sixth column with mates, none without.
  EXPECT_EQ(written([&](TextOut& out) { writeTsv(out, r.read, r.entries, r.overlaps, 0, &mates); }),
            "0\t0\t0\t0\t100\t0\n"
            "0\t1\t30\t2\t70\t0\n"
            "0\t2\t5\t0\t95\t1\n"
            "0\t6\t-10\t1\t90\t1\n");
  const ReadMates none;
  // A default-made ReadMates passed by pointer gives the same five columns as passing no mates at
  // all.
  EXPECT_EQ(written([&](TextOut& out) { writeTsv(out, r.read, r.entries, r.overlaps, 0, &none); }),
            "0\t0\t0\t0\t100\n"
            "0\t1\t30\t2\t70\n"
            "0\t2\t5\t0\t95\n"
            "0\t6\t-10\t1\t90\n");
  // The summary counts them.
  ListSummary summary;
  summary.setMates(mates);
  summary.read(r.read, r.entries, r.overlaps);
  // The two entries counted are neighbors 2 and 6, the mate on each strand. The self entry is not
  // among them.
  const std::string text = written([&](TextOut& out) { summary.write(out, 4, true); });
  EXPECT_NE(text.find("\nmates:                2 pairs (names NAME/1 and NAME/2); 2 of the other entries are between "
                      "the two mates of a fragment (PAF tag mt:i:1)\n"),
            std::string::npos)
      << text;
}

TEST(ListTextWriters, SummaryCountsNeighborsAndBinsMismatchRates) {
  const std::vector<int> lengths(6, 100);
  ListSummary summary;
  // One self entry, which counts as an entry but not as a neighbor, then rates of 0 and 1/100.
  // Read 0 therefore has 2 neighbors, and 1% falls into the bin that ends at 1%.
  const Record a = record(0, {{0, NeighborInfo(0, 0)}, {1, NeighborInfo(0, 0)}, {2, NeighborInfo(0, 1)}}, lengths);
  // Rates of 3%, 20%, 10% and, with only 50 bases overlapping, 1/50 = 2%. The upper edge belongs
  // to its bin, so 10% is not counted as above 10% and 2% lands in (1%,2%]. With read 0 this puts
  // one entry in each bin; the median of 2 and 4 neighbors is 3.
  const Record b = record(1, {{2, NeighborInfo(0, 3)}, {3, NeighborInfo(0, 20)}, {4, NeighborInfo(0, 10)},
                              {5, NeighborInfo(50, 1)}}, lengths);
  summary.read(a.read, a.entries, a.overlaps);
  summary.read(b.read, b.entries, b.overlaps);
  EXPECT_EQ(written([&](TextOut& out) {
              summary.write(out, 6, false);
              // Left at its defaults, with max_cov 0, which is reported as a filter that is off
              // and gives no line about skipped reads.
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
  // With no reads and no entries every percentage would divide by zero, so a dash is printed, and
  // the minimum, median and maximum give way to "none".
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
  // Two neighbors against the one of read 0: an even number of reads, whose median is the mean of
  // the middle two, (1 + 2) / 2 = 1.5.
  const Record b = record(1, {{0, NeighborInfo(0, 0)}, {2, NeighborInfo(0, 0)}}, lengths);
  summary.read(a.read, a.entries, a.overlaps);
  summary.read(b.read, b.entries, b.overlaps);
  const std::string text = written([&](TextOut& out) { summary.write(out, 4, false); });
  EXPECT_NE(text.find("neighbors per read:   min 1, median 1.5, max 2 "), std::string::npos) << text;
}

// A generated list at the limits of the format: offsets -128 and 127, 0 and
// the most mismatches, reads of 1 base and of a million, empty, short and
// long names, neighbors on both strands; enough lines to fill the output
// buffer a few times. The writers must match plain formatting of the same
// columns.
struct ExtremeList {
  std::vector<int> lengths;         // forward reads, then their complements
  std::vector<std::string> names;   // one per read, complements repeat
  // One per id on either strand, in ascending order of read, so a record's index is its read id.
  std::vector<Record> records;
};

ExtremeList extremeList() {
  ExtremeList l;
  const uint32_t forward = 64;
  // The fixed seed makes each run build the same list, so a failure can be repeated.
  std::mt19937 rng(11);
  const int kLengths[] = {1, 2, 100, 127, 128, 129, 255, 1000000};
  for (uint32_t i = 0; i < forward; ++i) {
    l.lengths.push_back(kLengths[i % 8]);
    // Ten name lengths against eight read lengths: the two cycles drift apart, so a name length
    // meets several read lengths among the 64 reads.
    const size_t nameLength = std::vector<size_t>{0, 1, 15, 16, 17, 31, 32, 33, 300, 1000}[i % 10];
    std::string name;
    // Yields characters from '!' to '~' only. A tab or line break in a name would break the
    // columns.
    for (size_t k = 0; k < nameLength; ++k) name += static_cast<char>('!' + (i + k) % 94);
    l.names.push_back(name);
  }
  for (uint32_t i = 0; i < forward; ++i) {
    l.lengths.push_back(l.lengths[i]);
    l.names.push_back(l.names[i]);
  }
  for (uint32_t read = 0; read < 2 * forward; ++read) {
    std::vector<std::pair<uint32_t, NeighborInfo>> entries;
    // Itself, its complement and a few others, in ascending order as in a list.
    std::vector<uint32_t> neighbors{read, (read + forward) % (2 * forward)};
    // Random picks may repeat an id or hit the read itself. Duplicates are kept, as the writers
    // and the reference both go entry by entry.
    for (int k = 0; k < 6; ++k) neighbors.push_back(static_cast<uint32_t>(rng() % (2 * forward)));
    std::sort(neighbors.begin(), neighbors.end());
    for (uint32_t neighbor : neighbors) {
      for (int offset : {-128, -127, -1, 0, 1, 126, 127, static_cast<int>(rng() % 256) - 128}) {
        const int st1 = std::max(offset, 0), st2 = std::max(-offset, 0);
        // Skips offsets that leave no common base. Read 0 has 1 base, for example, so any positive
        // offset starts past its end. After this check len is at least 1.
        if (st1 >= l.lengths[read] || st2 >= l.lengths[neighbor]) continue;
        const int len = std::min(l.lengths[read] - st1, l.lengths[neighbor] - st2);
        // Mismatches may exceed neither the overlap, or the PAF match count len - nerr would go
        // negative, nor what an entry can hold.
        const int most = std::min(len, NeighborInfo::MaxNErr);
        for (int nerr : {0, most, static_cast<int>(rng() % (most + 1))}) entries.push_back({neighbor, NeighborInfo(offset, nerr)});
      }
    }
    l.records.push_back(record(read, entries, l.lengths));
  }
  return l;
}

// The columns of PAF and TSV, formatted plainly from the entry alone.
std::string referencePaf(const ExtremeList& l, uint32_t forward, bool named) {
  std::ostringstream s;
  const auto name = [&](uint32_t id) { return named && !l.names[id].empty() ? l.names[id] : std::to_string(id); };
  for (const Record& r : l.records) {
    // Records of complements give no PAF lines; in TSV they do.
    if (r.read >= forward) continue;
    for (const auto& e : r.entries) {
      // Only the read's own id is left out. Its complement, read + forward, remains and gives a -
      // line.
      if (e.neighbor == r.read) continue;
      const int o = e.info.get_offset(), nerr = e.info.get_nerr();
      const int st1 = o > 0 ? o : 0, st2 = o < 0 ? -o : 0;
      const int len = std::min(l.lengths[r.read] - st1, l.lengths[e.neighbor] - st2);
      const bool minus = e.neighbor >= forward;
      const uint32_t target = minus ? e.neighbor - forward : e.neighbor;
      // A complement is as long as its forward read, so this length serves both strands. Example:
      // with tlen 100, st2 10 and len 60, the bases 10..70 of the complement are 100 - 10 - 60 =
      // 30 to 100 - 10 = 90 of the forward strand.
      const int tlen = l.lengths[target];
      s << name(r.read) << '\t' << l.lengths[r.read] << '\t' << st1 << '\t' << st1 + len << '\t'
        << (minus ? '-' : '+') << '\t' << name(target) << '\t' << tlen << '\t'
        << (minus ? tlen - st2 - len : st2) << '\t' << (minus ? tlen - st2 : st2 + len) << '\t'
        << len - nerr << '\t' << len << "\t255\tNM:i:" << nerr << "\tcg:Z:" << len << "M\n";
    }
  }
  return s.str();
}

std::string referenceTsv(const ExtremeList& l) {
  std::ostringstream s;
  for (const Record& r : l.records)
    for (const auto& e : r.entries) {
      const int o = e.info.get_offset();
      // A positive offset shortens the read from its start, a negative one the neighbor; the
      // shorter remainder is the overlap.
      const int len = std::min(l.lengths[r.read] - std::max(o, 0), l.lengths[e.neighbor] - std::max(-o, 0));
      s << r.read << '\t' << e.neighbor << '\t' << o << '\t' << e.info.get_nerr() << '\t' << len << '\n';
    }
  return s.str();
}

TEST(ListTextWriters, PafAndTsvMatchPlainFormattingAtTheLimits) {
  const ExtremeList l = extremeList();
  const uint32_t forward = static_cast<uint32_t>(l.lengths.size() / 2);
  const auto nameOf = [&](uint32_t id) { return std::string_view(l.names[id]); };
  // One PafWriter serves all records of a run, so anything it keeps from one read to the next is
  // tested too. An empty function for names means naming by id.
  const auto writeAll = [&](TextOut& out, const std::function<std::string_view(uint32_t)>& names, uint64_t fwd) {
    PafWriter paf(out, l.lengths, names, fwd);
    for (const Record& r : l.records)
      if (r.read < fwd) paf.read(r.read, r.entries, r.overlaps);
  };
  const std::string withNames = written([&](TextOut& out) { writeAll(out, nameOf, forward); });
  EXPECT_GT(withNames.size(), 2u << 20);  // the output buffer is drained several times
  // Compared inside EXPECT_TRUE, so a mismatch prints the short note and not megabytes of text.
  EXPECT_TRUE(withNames == referencePaf(l, forward, true)) << "PAF with names, both strands";
  EXPECT_TRUE(written([&](TextOut& out) { writeAll(out, {}, forward); }) == referencePaf(l, forward, false))
      << "PAF named by ids, both strands";
  // With the forward count set to the whole list, every record is written and every target is on
  // the + strand.
  EXPECT_TRUE(written([&](TextOut& out) { writeAll(out, nameOf, l.lengths.size()); }) ==
              referencePaf(l, static_cast<uint32_t>(l.lengths.size()), true))
      << "PAF with names, one strand";
  EXPECT_TRUE(written([&](TextOut& out) {
                for (const Record& r : l.records) writeTsv(out, r.read, r.entries, r.overlaps);
              }) == referenceTsv(l))
      << "TSV";
}

}  // namespace
