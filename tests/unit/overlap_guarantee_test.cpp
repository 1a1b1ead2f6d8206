// What the neighbor test is certain to find: the pigeonhole bound, the
// allowed mismatches as the scan computes them, and the line olapplan prints.
#include "plan/overlap_guarantee.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Whether every way of placing m mismatches in L bases leaves a run of K
// matching bases: by trying them all.
bool everyPlacementLeavesAKmer(int L, int m, int K) {
  for (uint32_t mask = 0; mask < (1u << L); ++mask) {
    if (__builtin_popcount(mask) != m) continue;
    int run = 0, longest = 0;
    for (int i = 0; i < L; ++i) {
      run = (mask >> i) & 1 ? 0 : run + 1;
      longest = std::max(longest, run);
    }
    if (longest < K) return false;
  }
  return true;
}

TEST(OverlapGuarantee, CertainMismatchesIsThePigeonholeBoundAndTight) {
  for (int K = 1; K <= 5; ++K)
    for (int L = 1; L <= 16; ++L) {
      SCOPED_TRACE(testing::Message() << "K " << K << " L " << L);
      const int certain = certainMismatches(L, K);
      for (int m = 0; m <= L; ++m) EXPECT_EQ(everyPlacementLeavesAKmer(L, m, K), m <= certain) << "m " << m;
    }
}

TEST(OverlapGuarantee, AllowedMismatchesAsTheScanRoundsThem) {
  EXPECT_EQ(allowedMismatches(40, 0.1f), 4);
  EXPECT_EQ(allowedMismatches(39, 0.1f), 3);
  EXPECT_EQ(allowedMismatches(100, 0.1f), 10);
  EXPECT_EQ(allowedMismatches(49, 0.02f), 0);
  EXPECT_EQ(allowedMismatches(50, 0.02f), 1);
  EXPECT_EQ(allowedMismatches(80, 0.0f), 0);
}

// The length from which every overlap the test passes is certain, by its
// definition, over lengths far past any the bound could reach.
std::optional<int> allCertainFromByDefinition(int K, int h, float e) {
  int lastFailing = h - 1;
  for (int L = h; L <= 20000; ++L)
    if (allowedMismatches(L, e) > certainMismatches(L, K)) lastFailing = L;
  if (lastFailing > 10000) return std::nullopt;  // fails far out: at every length
  return lastFailing + 1;
}

TEST(OverlapGuarantee, Cases) {
  struct Case {
    int K, h;
    float e;
    int shortest, certain, allowed;
    std::optional<int> from;
  };
  const Case cases[] = {
      // The defaults: 40 bases are certain with 1 mismatch, the test passes
      // 4; e K = 2: never every passing overlap.
      {20, 40, 0.1f, 40, 1, 4, std::nullopt},
      // e K = 0.8: 50 to 79 bases may miss one allowed count; from 80 none.
      {20, 40, 0.04f, 40, 1, 1, 80},
      // e K = 0.4: certain from h on.
      {20, 40, 0.02f, 40, 0, 0, 40},
      // h below K: nothing shorter than K is certain.
      {20, 10, 0.0f, 20, 0, 0, 20},
      {12, 30, 0.05f, 30, 1, 1, 30},
      // 60 bases: 3 allowed, 60 / 16 = 3 runs' worth, 2 certain; 64 on: fine.
      {16, 40, 0.05f, 40, 1, 2, 64},
      {31, 40, 0.1f, 40, 0, 4, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "K " << c.K << " h " << c.h << " e " << c.e);
    const OverlapGuarantee g = overlapGuarantee(c.K, c.h, c.e);
    EXPECT_EQ(g.shortest, c.shortest);
    EXPECT_EQ(g.shortestCertain, c.certain);
    EXPECT_EQ(g.shortestAllowed, c.allowed);
    EXPECT_EQ(g.allCertainFrom, c.from);
    EXPECT_EQ(g.allCertainFrom, allCertainFromByDefinition(c.K, c.h, c.e));
  }
  for (int K : {8, 12, 16, 20, 24})
    for (int h : {1, 20, 40, 60})
      for (float e : {0.0f, 0.01f, 0.03f, 0.05f, 0.07f, 0.1f, 0.2f}) {
        SCOPED_TRACE(testing::Message() << "K " << K << " h " << h << " e " << e);
        EXPECT_EQ(overlapGuarantee(K, h, e).allCertainFrom, allCertainFromByDefinition(K, h, e));
      }
}

TEST(OverlapGuarantee, Line) {
  EXPECT_EQ(describeGuarantee(overlapGuarantee(20, 40, 0.1f)),
            "K 20, h 40, e 0.1: an overlap of L >= 40 bases with m mismatches (m <= 0.1 L) is certain to be "
            "found when L >= 20 (m + 1), an error-free 20-mer; the shortest: 40 bases with at most 1 mismatch "
            "(the test passes 4); at every length an overlap with as many mismatches as the test passes may be "
            "missed (e K >= 1)");
  EXPECT_EQ(describeGuarantee(overlapGuarantee(20, 40, 0.04f)),
            "K 20, h 40, e 0.04: an overlap of L >= 40 bases with m mismatches (m <= 0.04 L) is certain to be "
            "found when L >= 20 (m + 1), an error-free 20-mer; the shortest: 40 bases with at most 1 mismatch "
            "(the test passes 1); every overlap the test passes is certain from 80 bases on");
  // -e -0 is 0: its sign means nothing to the test of an overlap.
  EXPECT_EQ(describeGuarantee(overlapGuarantee(20, 40, -0.0f)),
            "K 20, h 40, e 0: an overlap of L >= 40 bases with m mismatches (m <= 0 L) is certain to be "
            "found when L >= 20 (m + 1), an error-free 20-mer; the shortest: 40 bases with at most 0 mismatches "
            "(the test passes 0); every overlap the test passes is certain from 40 bases on");
}

}  // namespace
