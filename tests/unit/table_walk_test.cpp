// The one-thread walk of the table: its lists and unstored pairs are the
// model's, for olapscan and olaptune, in both layouts, with the coverage
// filter and without, over the table cut into pieces; its capped reads are
// the lists' records past the cap.
#include "scan/table_walk.h"

#include <gtest/gtest.h>

#include "engine_data.h"
#include "lists/neighbor_list_file.h"

namespace {

namespace ts = testing_support;

template <ListLayout L>
std::string walkList(EngineData& d, const ScanParams& p, std::vector<uint64_t>* unstored, uint64_t* capped) {
  TableWalk<L> walk(*d.reads, WalkedReads(*d.reads), p, nullptr);
  const std::string list = d.listOf(walk, L, unstored);
  *capped = walk.cappedReads();
  return list;
}

TEST(TableWalk, ListsAndUnstoredPairsAreTheModels) {
  for (const ScanDataShape& shape : engineShapes(101, 200)) {
    EngineData d(shape, 3);
    const uint32_t n = static_cast<uint32_t>(d.data.reads.size());
    for (ListLayout layout : {ListLayout::Classic, ListLayout::Wide}) {
      for (int mode = 0; mode < 3; ++mode) {
        // olapscan with and without the coverage filter; olaptune (no
        // filter) over a range of first reads.
        ScanParams p = engineParams(mode == 1 ? 6 : 0, layout);
        if (mode == 2) {
          p.readRange = true;
          p.read_st = n / 5;
          p.read_ed = n / 2;
        }
        SCOPED_TRACE("seed " + std::to_string(shape.seed) + ", mode " + std::to_string(mode) + ", layout " +
                     std::to_string(static_cast<int>(layout)));
        std::vector<uint64_t> unstored, modelUnstored;
        uint64_t capped = 0;
        const std::string list = layout == ListLayout::Wide ? walkList<ListLayout::Wide>(d, p, &unstored, &capped)
                                                            : walkList<ListLayout::Classic>(d, p, &unstored, &capped);
        EXPECT_TRUE(list == d.modelList(p, &modelUnstored));
        EXPECT_EQ(unstored, modelUnstored);
        if (mode == 2) continue;
        uint64_t full = 0;
        for (const ts::ListRecord& r : ts::parseListFile(list)) full += r.entries.size() > kMaxNeighbors;
        EXPECT_EQ(capped, full);
        // The copies fill up unless the coverage filter skips their k-mers.
        EXPECT_EQ(capped > 0, shape.copies > 0 && mode == 0);
      }
    }
  }
}

}  // namespace
