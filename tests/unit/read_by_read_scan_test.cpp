// The engine of olapscan -threads: the one-thread walk's lists and
// unstored pairs whichever way it takes; read by read under a coverage
// bound for all reads, the threaded walk for the rest.
#include "scan/read_by_read_scan.h"

#include <gtest/gtest.h>

#include "engine_data.h"
#include "scan/table_walk.h"

namespace {

// Whether the scan paired read by read, its lists checked against the walk.
template <ListLayout L>
bool pairedReadByRead(EngineData& d, const ScanParams& p) {
  TableWalk<L> walk(*d.reads, WalkedReads(*d.reads), p, nullptr);
  std::vector<uint64_t> walkUnstored, unstored;
  const std::string list = d.listOf(walk, L, &walkUnstored);
  ReadByReadScan<L> scan(*d.reads, p, nullptr, 3);
  EXPECT_TRUE(d.listOf(scan, L, &unstored) == list);
  EXPECT_EQ(unstored, walkUnstored);
  EXPECT_EQ(scan.unstoredCount(), unstored.size());
  EXPECT_EQ(scan.cappedReads(), walk.cappedReads());
  return scan.pairedReadByRead();
}

TEST(ReadByReadScan, TheWalksListsEitherWay) {
  const std::vector<ScanDataShape> shapes = engineShapes(401, 200);
  const struct {
    size_t shape;
    int maxCov;
    ListLayout layout;
    bool readByRead;
  } cases[] = {
      {0, 6, ListLayout::Classic, true},
      {1, 2, ListLayout::Classic, true},
      // Repeats and tandem reads: pairs met at several offsets.
      {1, 6, ListLayout::Classic, true},
      {1, 6, ListLayout::Wide, true},
      {2, 6, ListLayout::Wide, true},
      // An alignment past the classic entry's offsets.
      {2, 6, ListLayout::Classic, false},
      // No coverage bound.
      {0, 0, ListLayout::Classic, false},
      // Reads past the cap: a bound above the copies' k-mers.
      {3, 400, ListLayout::Classic, false},
      {3, 6, ListLayout::Classic, true},
  };
  for (const auto& c : cases) {
    EngineData d(shapes[c.shape], 2);
    SCOPED_TRACE("shape " + std::to_string(c.shape) + ", max_cov " + std::to_string(c.maxCov));
    const ScanParams p = engineParams(c.maxCov, c.layout);
    const bool byRead = c.layout == ListLayout::Wide ? pairedReadByRead<ListLayout::Wide>(d, p)
                                                     : pairedReadByRead<ListLayout::Classic>(d, p);
    EXPECT_EQ(byRead, c.readByRead);
  }
  // A pair met at several offsets keeps the walk's choice among them.
  for (uint32_t seed : {1u, 2u, 3u}) {
    EngineData d(periodicReads(seed), 2);
    EXPECT_TRUE(pairedReadByRead<ListLayout::Classic>(d, engineParams(100))) << seed;
  }
}

}  // namespace
