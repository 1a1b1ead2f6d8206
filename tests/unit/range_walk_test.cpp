// The read-range walk: the lists of consecutive ranges put together are the
// one-thread walk's list of all reads when no read is capped, and the same
// whatever the cut when one is; a range's unstored pairs are those of the
// table walk with a read in the range.
#include "scan/range_walk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine_data.h"
#include "lists/neighbor_list_file.h"
#include "scan/table_walk.h"

namespace {

template <ListLayout L>
std::string rangesList(EngineData& d, ScanParams p, const std::vector<uint32_t>& cuts, std::vector<uint64_t>& unstored) {
  std::string list;
  unstored.clear();
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    p.listRange = true;
    p.read_st = cuts[i];
    p.read_ed = cuts[i + 1];
    RangeWalk<L> walk(*d.reads, WalkedReads(*d.reads), p, nullptr);
    std::vector<uint64_t> pairs;
    const std::string part = d.listOf(walk, L, &pairs);
    EXPECT_EQ(walk.unstoredCount(), pairs.size());
    // Every list file after the first goes on without the wide header.
    list += i == 0 ? part : part.substr(listFileHeaderSize(L));
    unstored.insert(unstored.end(), pairs.begin(), pairs.end());
  }
  std::sort(unstored.begin(), unstored.end());
  unstored.erase(std::unique(unstored.begin(), unstored.end()), unstored.end());
  return list;
}

template <ListLayout L>
void checkRanges(EngineData& d, int maxCov, bool capped) {
  const ScanParams p = engineParams(maxCov, L);
  const uint32_t n = static_cast<uint32_t>(d.data.reads.size());
  TableWalk<L> whole(*d.reads, WalkedReads(*d.reads), p, nullptr);
  std::vector<uint64_t> wholeUnstored;
  const std::string wholeList = d.listOf(whole, L, &wholeUnstored);
  std::vector<uint64_t> oneUnstored, cutUnstored;
  const std::string one = rangesList<L>(d, p, {0, n}, oneUnstored);
  const std::string cut = rangesList<L>(d, p, {0, n / 7, n / 3, n / 3 + 1, n}, cutUnstored);
  EXPECT_TRUE(one == cut);
  EXPECT_EQ(oneUnstored, cutUnstored);
  if (!capped) {
    EXPECT_TRUE(one == wholeList);
    EXPECT_EQ(oneUnstored, wholeUnstored);
  } else {
    EXPECT_FALSE(one == wholeList);
  }
}

TEST(RangeWalk, RangesPutTogetherAreTheTableWalkOrIndependentOfTheCut) {
  for (const ScanDataShape& shape : engineShapes(201, 200)) {
    EngineData d(shape, 2);
    for (int maxCov : {0, 6}) {
      SCOPED_TRACE("seed " + std::to_string(shape.seed) + ", max_cov " + std::to_string(maxCov));
      // The copies fill up unless the coverage filter skips their k-mers.
      const bool capped = shape.copies > 0 && maxCov == 0;
      checkRanges<ListLayout::Classic>(d, maxCov, capped);
      checkRanges<ListLayout::Wide>(d, maxCov, capped);
    }
  }
}

}  // namespace
