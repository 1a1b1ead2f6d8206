// The neighbor test: the overlap an offset gives, the bound on its
// mismatches, where counting may stop, and what no entry can hold.
#include "lists/neighbor_test.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lists/neighbor_info.h"
#include "sequences.h"

namespace {

TEST(NeighborTest, AlignmentIsTheOverlapGeometryOfNeighborInfo) {
  const struct {
    long long offset;
    int len1, len2, st1, st2, length;
  } cases[] = {
      {0, 30, 25, 0, 0, 25},   {5, 30, 30, 5, 0, 25},    {-5, 30, 30, 0, 5, 25},     {5, 30, 10, 5, 0, 10},
      {-5, 10, 30, 0, 5, 10},  {29, 30, 30, 29, 0, 1},   {-29, 30, 30, 0, 29, 1},    {300, 400, 50, 300, 0, 50},
      {-300, 50, 400, 0, 300, 50}, {32767, 40000, 9, 32767, 0, 9},
  };
  for (const auto& c : cases) {
    const Alignment at = alignmentAt(c.offset, c.len1, c.len2);
    EXPECT_EQ(at.st1, c.st1) << c.offset;
    EXPECT_EQ(at.st2, c.st2) << c.offset;
    EXPECT_EQ(at.length, c.length) << c.offset;
    if (c.offset >= -32767 && c.offset <= 32767) {
      const WideNeighborInfo info(static_cast<int>(c.offset), -1);
      EXPECT_EQ(at.st1, info.get_st1());
      EXPECT_EQ(at.st2, info.get_st2());
      EXPECT_EQ(at.length, info.get_overlap(c.len1, c.len2));
    }
  }
}

TEST(NeighborTest, VerdictAndTheLimitCountingMayStopAt) {
  const int notCounted = -100;
  const struct {
    const char* what;
    int overlap, h;
    float e;
    int maxNErr, mismatches;
    int limit;    // what countUpTo is asked for; notCounted: not called
    int verdict;  // mismatches, kNotNeighbor or kNeighborPastEntry
  } cases[] = {
      {"shorter than h", 19, 20, 0.3f, 127, 0, notCounted, kNotNeighbor},
      {"exactly h", 20, 20, 0.3f, 127, 6, 6, 6},
      {"one past the bound", 20, 20, 0.3f, 127, 7, 6, kNotNeighbor},
      // 10 * 0.7f is 7.0 in single precision (6.9999999 in double).
      {"bound in single precision", 10, 10, 0.7f, 127, 7, 7, 7},
      {"e 0, identical", 40, 20, 0.0f, 127, 0, 0, 0},
      {"e 0, one mismatch", 40, 20, 0.0f, 127, 1, 0, kNotNeighbor},
      {"negative e", 40, 20, -0.1f, 127, 0, notCounted, kNotNeighbor},
      {"e not a number", 40, 20, std::numeric_limits<float>::quiet_NaN(), 127, 0, notCounted, kNotNeighbor},
      {"h of 0", 5, 0, 1.0f, 127, 5, 5, 5},
      {"the most an entry holds", 300, 20, 1.0f, 127, 127, 127, 127},
      {"within the bound, past the entry", 300, 20, 1.0f, 127, 128, 127, kNeighborPastEntry},
      {"past both", 300, 20, 0.5f, 127, 151, 127, kNeighborPastEntry},
      {"bound exactly the entry's most", 254, 20, 0.5f, 127, 128, 127, kNotNeighbor},
      {"wide entry", 300, 20, 1.0f, 32767, 290, 300, 290},
      {"no entry bounds the count", 300, 20, 2.0f, 300, 300, 300, 300},
  };
  for (const auto& c : cases) {
    int asked = notCounted;
    const int verdict = neighborTest(Alignment{0, 0, c.overlap}, c.h, c.e, c.maxNErr, [&](int limit) {
      asked = limit;
      return c.mismatches;
    });
    EXPECT_EQ(verdict, c.verdict) << c.what;
    EXPECT_EQ(asked, c.limit) << c.what;
  }
}

TEST(NeighborTest, ACountThatStopsPastTheLimitGivesTheVerdictOfTheFullCount) {
  // Any count above the limit is as good as the full one: the engines stop
  // counting there.
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> length(1, 400), h(0, 60), maxNErr(1, 200);
  std::uniform_real_distribution<float> e(0.0f, 1.0f);
  for (int round = 0; round < 20000; ++round) {
    const Alignment at{0, 0, length(rng)};
    const int full = std::uniform_int_distribution<int>(0, at.length)(rng);
    const int hh = h(rng), most = maxNErr(rng);
    const float ee = e(rng);
    const int exact = neighborTest(at, hh, ee, most, [&](int) { return full; });
    const int stopped = neighborTest(at, hh, ee, most, [&](int limit) { return full > limit ? limit + 1 : full; });
    ASSERT_EQ(exact, stopped) << round;
    // The plain reading of the test: a neighbor whose count an entry holds
    // is told with its count; one past the entry's most is never refused
    // outright, it is left to a count without the entry's bound.
    const float bound = static_cast<float>(at.length) * ee;
    const bool within = at.length >= hh && static_cast<float>(full) <= bound;
    if (within && full <= most) {
      ASSERT_EQ(exact, full) << round;
    }
    if (within) {
      ASSERT_NE(exact, kNotNeighbor) << round;
    }
    if (exact >= 0) {
      ASSERT_TRUE(within && exact == full) << round;
    }
    ASSERT_EQ(exact == kNeighborPastEntry, at.length >= hh && full > most && bound > static_cast<float>(most)) << round;
  }
}

TEST(NeighborTest, IsNeighborDecidesAsTheTestOnRealBases) {
  std::mt19937 rng(23);
  const std::vector<std::string> reads = testing_support::randomReads(29, 40, 20, 300);
  std::uniform_int_distribution<int> mutate(0, 9);
  for (size_t i = 0; i < reads.size(); ++i) {
    std::string other = reads[(i + 1) % reads.size()];
    // Mostly the same bases, so that some pairs pass.
    for (size_t j = 0; j < other.size() && j < reads[i].size(); ++j)
      if (mutate(rng) > 0) other[j] = reads[i][j];
    for (int offset : {-40, -3, 0, 2, 35}) {
      const int len1 = static_cast<int>(reads[i].size()), len2 = static_cast<int>(other.size());
      const Alignment at = alignmentAt(offset, len1, len2);
      if (at.length <= 0) continue;
      NeighborInfo info(offset, -1);
      const bool neighbor = info.isNeighbor(DNASeq(reads[i].data(), len1), DNASeq(other.data(), len2), 10, 20, 0.2f);
      const int verdict = neighborTest(at, 20, 0.2f, NeighborInfo::MaxNErr, [&](int limit) {
        return countMismatchesUpTo(reads[i].data() + at.st1, other.data() + at.st2, at.length, limit);
      });
      EXPECT_EQ(neighbor, verdict >= 0) << i << " at " << offset;
      if (verdict >= 0) {
        EXPECT_EQ(info.get_nerr(), verdict);
      }
    }
  }
}

}  // namespace
