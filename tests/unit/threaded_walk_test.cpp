// The read-range walk in threads: the one-thread walk's lists and unstored
// pairs for the plain scan and for a read range, for any number of threads;
// a read past the cap makes it walk again in one thread, with those lists.
#include "scan/threaded_walk.h"

#include <gtest/gtest.h>

#include "engine_data.h"
#include "scan/range_walk.h"
#include "scan/table_walk.h"

namespace {

// capped: whether a read passes the cap (-1: not known).
template <ListLayout L>
void checkThreads(EngineData& d, const ScanParams& p, int capped) {
  std::vector<uint64_t> oneUnstored;
  std::string one;
  if (p.listRange) {
    RangeWalk<L> walk(*d.reads, WalkedReads(*d.reads), p, nullptr);
    one = d.listOf(walk, L, &oneUnstored);
  } else {
    TableWalk<L> walk(*d.reads, WalkedReads(*d.reads), p, nullptr);
    one = d.listOf(walk, L, &oneUnstored);
  }
  for (unsigned threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    ThreadedWalk<L> walk(*d.reads, p, nullptr, threads);
    std::vector<uint64_t> unstored;
    EXPECT_TRUE(d.listOf(walk, L, &unstored) == one);
    EXPECT_EQ(unstored, oneUnstored);
    if (capped >= 0) {
      EXPECT_EQ(walk.walkedAgain(), capped == 1);
    }
  }
}

TEST(ThreadedWalk, TheOneThreadListsForAnyThreads) {
  for (const ScanDataShape& shape : engineShapes(301, 200)) {
    EngineData d(shape, 2);
    const uint32_t n = static_cast<uint32_t>(d.data.reads.size());
    for (int maxCov : {0, 6}) {
      for (bool range : {false, true}) {
        SCOPED_TRACE("seed " + std::to_string(shape.seed) + ", max_cov " + std::to_string(maxCov) +
                     (range ? ", range" : ""));
        ScanParams classic = engineParams(maxCov), wide = engineParams(maxCov, ListLayout::Wide);
        for (ScanParams* p : {&classic, &wide}) {
          p->listRange = range;
          p->read_st = range ? n / 4 : 0;
          p->read_ed = range ? n / 2 : 0;
        }
        // The copies fill up unless the coverage filter skips their k-mers;
        // which reads of a range do is not known here.
        const int capped = range && maxCov == 0 ? -1 : shape.copies > 0 && maxCov == 0;
        checkThreads<ListLayout::Classic>(d, classic, capped);
        checkThreads<ListLayout::Wide>(d, wide, capped);
      }
    }
  }
}

}  // namespace
