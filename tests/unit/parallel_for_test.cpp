// Pieces of work on several threads: each done once, and the failure of the
// first failing piece, as in a walk in order.
#include "base/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(ParallelFor, DoesEveryPieceOnce) {
  for (unsigned threads : {0u, 1u, 3u, 16u})
    for (size_t n : {size_t{0}, size_t{1}, size_t{7}, size_t{200}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(n) + " pieces");
      std::vector<std::atomic<int>> done(n);
      parallelFor(n, threads, [&](size_t i) { ++done[i]; });
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(done[i].load(), 1) << i;
    }
}

TEST(ParallelFor, RethrowsTheFailureOfTheFirstFailingPieceAfterAllEnded) {
  for (unsigned threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    std::atomic<int> ended{0};
    try {
      parallelFor(10, threads, [&](size_t i) {
        if (i == 3 || i == 5 || i == 9) throw std::runtime_error("piece " + std::to_string(i));
        ++ended;
      });
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "piece 3");
    }
    // One thread stops at the first failure, as a loop would; more finish
    // every other piece before the failure is handed on.
    EXPECT_EQ(ended.load(), threads == 1 ? 3 : 7);
  }
}

}  // namespace
