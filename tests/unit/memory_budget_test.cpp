// The memory budget: how many workers fit the free memory, and the
// estimates of neighbor list memory from coverage and overlap.
#include "base/memory_budget.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t GB = uint64_t{1} << 30;

TEST(MemoryBudget, WorkersThatFitIntoFourFifthsOfTheFreeMemory) {
  const struct {
    unsigned wanted;
    uint64_t available, shared, perWorker;
    unsigned expected;
  } cases[] = {
      {8, 20 * GB, 3 * GB, 1 * GB, 8},   // 16 GB budget, 13 left: all eight
      {8, 10 * GB, 3 * GB, 1 * GB, 5},   // 8 GB budget, 5 left
      {8, 10 * GB, 9 * GB, 1 * GB, 1},   // nothing left: still one
      {8, 0, 3 * GB, 1 * GB, 8},         // free memory unknown: no limit
      {8, 10 * GB, 0, 0, 8},             // no estimate: no limit
      {0, 10 * GB, 0, 1 * GB, 1},        // at least one
      {3, 100 * GB, 0, 1 * GB, 3},       // never more than wanted
  };
  for (const auto& c : cases)
    EXPECT_EQ(workersThatFit(c.wanted, c.available, c.shared, c.perWorker), c.expected)
        << c.wanted << " " << c.available << " " << c.shared << " " << c.perWorker;
}

TEST(MemoryBudget, NeighborEstimatesFollowCoverageAndOverlap) {
  // 100-base reads, K 20, h 40: a k-mer peak of 81 means one read start per
  // base and orientation, so 2 * 60 overlapping reads plus the read itself.
  EXPECT_DOUBLE_EQ(neighborsPerRead(100, 81, 20, 40), 121);
  EXPECT_DOUBLE_EQ(neighborsPerRead(100, 0, 20, 40), 0);
  EXPECT_DOUBLE_EQ(neighborsPerRead(10, 5, 20, 40), 0);  // reads shorter than K
  EXPECT_EQ(scanMemory(1000, 100, 81, 20, 40), 1000u * (48 + 12 * 121));
  EXPECT_EQ(scanMemory(1000, 100, 0, 20, 40), 0u);
  EXPECT_GT(mergeMemory(8, 35), mergeMemory(4, 35));
  EXPECT_EQ(mergeMemory(8, 0), 0u);
}

}  // namespace
