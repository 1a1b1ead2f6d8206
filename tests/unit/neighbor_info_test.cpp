// NeighborInfo: the two-byte entry, the overlap geometry of an offset, and
// the neighbor test's bounds.
#include "lists/neighbor_info.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "base/failure.h"
#include "reads/dna_seq.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using testing_support::failureOf;

// Takes the length from the string, not from a NUL; `s` must outlive the view.
DNASeq viewOf(const std::string& s) { return DNASeq(s.data(), static_cast<int>(s.size())); }

TEST(NeighborInfo, RecordIsTwoSignedBytes) {
  static_assert(sizeof(NeighborInfo) == 2);
  NeighborInfo fresh;
  EXPECT_EQ(fresh.get_offset(), 0);
  EXPECT_EQ(fresh.get_nerr(), -1);
  // Built from two positions, the entry stores the first minus the second: 3 - 10 = -7.
  EXPECT_EQ(NeighborInfo(3, 10, 0).get_offset(), -7);
  EXPECT_EQ(NeighborInfo(10, 3, 0).get_offset(), 7);
  EXPECT_EQ(NeighborInfo(10, 3, 4).get_nerr(), 4);
  NeighborInfo stored(-5, 2);
  EXPECT_EQ(stored.get_offset(), -5);
  EXPECT_EQ(stored.get_nerr(), 2);
  // Values from a list file's bytes are sign-extended.
  NeighborInfo extreme(-128, 127);
  EXPECT_EQ(extreme.get_offset(), -128);
  EXPECT_EQ(extreme.get_nerr(), 127);
  // 0xFB is 251, which as a signed byte is 251 - 256 = -5; 0xFF becomes -1 in the same way, the
  // count a fresh entry has.
  EXPECT_EQ(NeighborInfo(0xFB, 0xFF).get_offset(), -5);
  EXPECT_EQ(NeighborInfo(0xFB, 0xFF).get_nerr(), -1);
  NeighborInfo moved(7, 3);
  // Setting the offset from two positions must leave the mismatch count alone.
  moved.set_offset(3, 10);
  EXPECT_EQ(moved.get_offset(), -7);
  EXPECT_EQ(moved.get_nerr(), 3);
}

// A positive offset skips that many bases of read 1, a negative one skips them in read 2, and the
// overlap is the shorter of what remains. Offset -128 with lengths 200 and 129 leaves min(200, 129
// - 128) = 1.
TEST(NeighborInfo, OverlapGeometry) {
  const struct {
    int offset, seqlen1, seqlen2, st1, st2, overlap;
  } cases[] = {
      {0, 30, 25, 0, 0, 25},    {5, 30, 30, 5, 0, 25},     {-5, 30, 30, 0, 5, 25},
      {5, 30, 10, 5, 0, 10},    {-5, 10, 30, 0, 5, 10},    {29, 30, 30, 29, 0, 1},
      {-29, 30, 30, 0, 29, 1},  {127, 200, 10, 127, 0, 10}, {-128, 10, 200, 0, 128, 10},
      {-128, 200, 129, 0, 128, 1},
  };
  for (const auto& c : cases) {
    NeighborInfo info(c.offset, -1);
    SCOPED_TRACE("offset " + std::to_string(c.offset) + ", lengths " + std::to_string(c.seqlen1) + "/" +
                 std::to_string(c.seqlen2));
    EXPECT_EQ(info.get_st1(), c.st1);
    EXPECT_EQ(info.get_st2(), c.st2);
    EXPECT_EQ(info.get_overlap(c.seqlen1, c.seqlen2), c.overlap);
  }
}

// len1 and len2 are what each read has left behind its start. Offset 30 leaves 30 - 30 = 0 bases
// of read 1, and offset -128 leaves 100 - 128 = -28 of read 2; both must fail instead of giving an
// overlap of zero or less.
TEST(NeighborInfo, OverlapPreconditionsNameTheCondition) {
  const struct {
    int offset, seqlen1, seqlen2;
    const char* condition;
  } cases[] = {
      {30, 30, 30, "len1 > 0"}, {31, 30, 30, "len1 > 0"}, {0, 0, 30, "len1 > 0"},
      {-30, 30, 30, "len2 > 0"}, {0, 30, 0, "len2 > 0"},  {-128, 30, 100, "len2 > 0"},
  };
  for (const auto& c : cases) {
    NeighborInfo info(c.offset, -1);
    std::string msg = failureOf([&] { info.get_overlap(c.seqlen1, c.seqlen2); });
    EXPECT_NE(msg.find(c.condition), std::string::npos) << c.offset << ": " << msg;
  }
  // isNeighbor meets the same test on an empty or missing read.
  std::string read(30, 'A');
  NeighborInfo info(0, -1);
  // A default DNASeq has length 0. With h = 1 this could pass for an overlap that is merely too
  // short, but it must fail and not return false.
  EXPECT_NE(failureOf([&] { info.isNeighbor(DNASeq(), viewOf(read), 10, 1, 0.3f); }).find("len1 > 0"),
            std::string::npos);
  EXPECT_NE(failureOf([&] { info.isNeighbor(viewOf(read), DNASeq(), 10, 1, 0.3f); }).find("len2 > 0"),
            std::string::npos);
}

// Two reads of A's with `mismatches` C's placed in the second read's part of
// the overlap, spread over it.
struct Pair {
  std::string read1, read2;
};
// Mismatch i goes to st2 + i * overlap / mismatches: 3 in an overlap of 10 fall on places 0, 3 and
// 6 of it. Keep `mismatches` at or below the overlap, or places coincide and fewer are made than
// asked for. With 0 the loop body, and so its division, never runs.
Pair pairWith(int len1, int len2, int offset, int mismatches) {
  Pair p{std::string(static_cast<size_t>(len1), 'A'), std::string(static_cast<size_t>(len2), 'A')};
  int st2 = offset < 0 ? -offset : 0;
  int overlap = NeighborInfo(offset, -1).get_overlap(len1, len2);
  for (int i = 0; i < mismatches; ++i) p.read2[static_cast<size_t>(st2 + (i * overlap) / mismatches)] = 'C';
  return p;
}

// A neighbor needs an overlap of at least h and at most overlap * e mismatches, both bounds
// included: at e 0.3 an overlap of 20 allows 6 but not 7. A pair refused for its mismatches still
// gets its count stored, while one refused for its overlap keeps the -1 it started with.
TEST(NeighborInfo, IsNeighborBounds) {
  const struct {
    const char* what;
    int len1, len2, offset, mismatches, h;
    float e;
    bool neighbor;
    int nerr;
  } cases[] = {
      {"overlap 19 below h", 19, 19, 0, 0, 20, 0.3f, false, -1},
      {"overlap 19 by offset", 30, 30, 11, 0, 20, 0.3f, false, -1},
      {"overlap 19 by negative offset", 30, 30, -11, 5, 20, 0.3f, false, -1},
      {"overlap exactly h", 20, 20, 0, 0, 20, 0.3f, true, 0},
      {"overlap exactly h by offset", 30, 30, 10, 0, 20, 0.3f, true, 0},
      {"3 in 10 at e 0.3", 10, 10, 0, 3, 10, 0.3f, true, 3},
      {"4 in 10 at e 0.3", 10, 10, 0, 4, 10, 0.3f, false, 4},
      {"6 in 20 at e 0.3", 25, 30, -10, 6, 20, 0.3f, true, 6},
      {"7 in 20 at e 0.3", 30, 25, 10, 7, 20, 0.3f, false, 7},
      // 10 * 0.7f is 7.0 in single precision (6.9999999 in double).
      {"7 in 10 at e 0.7", 10, 10, 0, 7, 10, 0.7f, true, 7},
      {"identical at e 0", 40, 40, 3, 0, 20, 0.0f, true, 0},
      {"1 mismatch at e 0", 40, 40, 3, 1, 20, 0.0f, false, 1},
      {"negative e", 40, 40, 0, 0, 20, -0.1f, false, 0},
      {"127 mismatches fit", 127, 127, 0, 127, 20, 1.0f, true, 127},
      {"h of 0", 5, 5, 0, 5, 0, 1.0f, true, 5},
  };
  for (const auto& c : cases) {
    Pair p = pairWith(c.len1, c.len2, c.offset, c.mismatches);
    for (int k : {1, 10, 1000}) {  // k plays no part
      // isNeighbor writes the count into the entry, so each k starts from a fresh one; otherwise a
      // count left by the round before could hide a missing write.
      NeighborInfo info(c.offset, -1);
      EXPECT_EQ(info.isNeighbor(viewOf(p.read1), viewOf(p.read2), k, c.h, c.e), c.neighbor) << c.what;
      EXPECT_EQ(info.get_nerr(), c.nerr) << c.what;
      EXPECT_EQ(info.get_offset(), c.offset) << c.what;
    }
  }
}

// Offset 11 on two reads of 30 overlaps 19 bases, one below h = 20, so nothing is counted and the
// earlier 4 stays. After a false result the stored count may therefore belong to an older
// comparison.
TEST(NeighborInfo, BelowHTheOldCountStays) {
  Pair p = pairWith(30, 30, 11, 0);
  NeighborInfo info(11, 4);
  EXPECT_FALSE(info.isNeighbor(viewOf(p.read1), viewOf(p.read2), 10, 20, 0.3f));
  EXPECT_EQ(info.get_nerr(), 4);
}

TEST(NeighborInfo, MismatchCountsThatDoNotFitAreNoNeighbors) {
  // Counted in full width: 128 or 256 mismatches must not wrap into a small
  // or negative count that would pass the bound.
  for (int mismatches : {128, 200, 256, 257}) {
    Pair p = pairWith(300, 300, 0, mismatches);
    NeighborInfo info(0, -1);
    // At e = 1.0 the bound is 300, so the rate alone would let all these counts pass; they are
    // refused because they do not fit the entry, which then holds MaxNErr.
    EXPECT_FALSE(info.isNeighbor(viewOf(p.read1), viewOf(p.read2), 10, 20, 1.0f)) << mismatches;
    EXPECT_EQ(info.get_nerr(), NeighborInfo::MaxNErr) << mismatches;
  }
  Pair p = pairWith(300, 300, 0, 127);
  NeighborInfo info(0, -1);
  // 127 is the largest value of a signed byte and lies below the bound of 300 * 0.5 = 150, so it
  // is still a neighbor.
  EXPECT_TRUE(info.isNeighbor(viewOf(p.read1), viewOf(p.read2), 10, 20, 0.5f));
  EXPECT_EQ(info.get_nerr(), 127);
}

TEST(NeighborInfo, OffsetIsStorableOnlyWhenItFitsAsSeenFromBothReads) {
  // The mirror entry holds pos2 - pos1: -128 fits a signed byte, +128 does not.
  const struct {
    // Wide on purpose: the last two cases differ by 2^32, which would look like 0 if it were cut
    // to 32 bits before the test.
    long long pos1, pos2;
    bool storable;
  } cases[] = {
      {127, 0, true},    {0, 127, true},     {128, 0, false},  {0, 128, false}, {0, 129, false},
      {200, 73, true},   {73, 200, true},    {200, 72, false}, {72, 200, false}, {0, 0, true},
      {1LL << 32, 0, false}, {0, 1LL << 32, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NeighborInfo::offsetStorable(c.pos1, c.pos2), c.storable) << c.pos1 << "-" << c.pos2;
    // The answer may not depend on which read comes first, or one entry of a pair could be stored
    // without its mirror.
    EXPECT_EQ(NeighborInfo::offsetStorable(c.pos1, c.pos2), NeighborInfo::offsetStorable(c.pos2, c.pos1));
    if (c.storable) {
      // Both entries of the pair read back as opposite offsets.
      EXPECT_EQ(NeighborInfo(static_cast<int>(c.pos1), static_cast<int>(c.pos2), 0).get_offset(), c.pos1 - c.pos2);
      EXPECT_EQ(NeighborInfo(static_cast<int>(c.pos2), static_cast<int>(c.pos1), 0).get_offset(), c.pos2 - c.pos1);
    }
  }
}

TEST(NeighborInfo, BasesAreComparedAsStoredBytes) {
  const std::string a = "ACGTNacgtn\x80\xff";
  const std::string b = "ACGTNACGTN\x80\x7f";
  NeighborInfo info(0, -1);
  EXPECT_FALSE(info.isNeighbor(viewOf(a), viewOf(b), 10, 1, 0.0f));
  // The five lower-case letters differ from their capitals, and \xff differs from \x7f in its top
  // bit: 5 + 1 = 6. N against N and \x80 against \x80 are equal.
  EXPECT_EQ(info.get_nerr(), 6);
}

// At offset 0 a read overlaps itself in full, so it has no mismatch and passes even at e = 0,
// provided it has the h = 20 bases.
TEST(NeighborInfo, ReadAgainstItselfAtOffsetZero) {
  for (const std::string& r : testing_support::randomReads(11, 30, 20, 127)) {
    for (float e : {0.0f, 0.3f}) {
      NeighborInfo info(0, -1);
      EXPECT_TRUE(info.isNeighbor(viewOf(r), viewOf(r), 10, 20, e));
      EXPECT_EQ(info.get_nerr(), 0);
    }
  }
}

TEST(NeighborInfo, CountMismatchesMatchesAPlainLoop) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> byte(0, 255), coin(0, 3), len(0, 70), shift(0, 7);
  for (int round = 0; round < 2000; ++round) {
    int n = len(rng);
    // Eight spare bytes cover starts shifted by up to 7: the last byte compared is at most 7 + n -
    // 1 = n + 6.
    std::string a(static_cast<size_t>(n + 8), '\0'), b(a);
    for (size_t i = 0; i < a.size(); ++i) {
      a[i] = static_cast<char>(byte(rng));
      // Mostly equal bytes, some differing in one bit only.
      int c = coin(rng);
      // 0 draws a new byte, which may equal the old one by chance, 1 flips a single bit, and 2 or
      // 3 copy. The differences are therefore counted below, not predicted.
      b[i] = c == 0 ? static_cast<char>(byte(rng)) : c == 1 ? static_cast<char>(a[i] ^ (1 << shift(rng))) : a[i];
    }
    int sa = shift(rng), sb = shift(rng);  // unaligned starts
    int expected = 0;
    for (int i = 0; i < n; ++i) expected += a[static_cast<size_t>(sa + i)] != b[static_cast<size_t>(sb + i)];
    ASSERT_EQ(countMismatches(a.data() + sa, b.data() + sb, n), expected) << "round " << round;
    // Up to a limit: exact while within it, past it some count past it.
    for (int limit : {0, expected - 1, expected, expected + 3, n}) {
      const int upTo = countMismatchesUpTo(a.data() + sa, b.data() + sb, n, limit);
      if (expected <= limit)
        ASSERT_EQ(upTo, expected) << "round " << round << ", limit " << limit;
      else
        ASSERT_GT(upTo, limit) << "round " << round << ", limit " << limit;
    }
  }
}

// The rate is the count divided by the entry's own overlap, and better means strictly lower: 2/100
// equals 1/50, so neither entry beats the other.
TEST(NeighborInfo, IsBetterComparesMismatchRatesOnly) {
  // With reads of 100 bases, offset 0 overlaps 100 bases and offset 50 only 50.
  const struct {
    const char* what;
    NeighborInfo self, other;
    int seqlen1, seqlen2;
    bool better;
  } cases[] = {
      {"2/100 vs 1/50, equal", {0, 2}, {50, 1}, 100, 100, false},
      {"1/100 vs 1/50", {0, 1}, {50, 1}, 100, 100, true},
      {"1/50 vs 1/100", {50, 1}, {0, 1}, 100, 100, false},
      {"1/50 vs 1/100 by negative offset", {-50, 1}, {0, 1}, 100, 100, false},
      {"0/100 vs 0/50", {0, 0}, {50, 0}, 100, 100, false},
      {"0 vs 1", {0, 0}, {0, 1}, 100, 100, true},
      {"same record", {7, 3}, {7, 3}, 100, 100, false},
      // Both overlaps use the same lengths, each with its own offset: 1/60 vs 1/50.
      {"lengths 100 and 60", {0, 1}, {50, 1}, 100, 60, true},
      {"lengths 60 and 100", {0, 1}, {-50, 1}, 60, 100, true},
      // The other record's count is not examined: -1 gives a negative rate.
      {"other not computed", {0, 0}, {0, -1}, 100, 100, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.self.isBetter(c.other, c.seqlen1, c.seqlen2), c.better) << c.what;
}

// Only the entry's own count must have been computed, but both overlaps must exist: offset 100
// leaves nothing of read 1, and the other entry's -100 leaves nothing of read 2.
TEST(NeighborInfo, IsBetterPreconditionsNameTheCondition) {
  const struct {
    NeighborInfo self, other;
    const char* condition;
  } cases[] = {
      {{0, -1}, {0, 1}, "nerr!=-1"},
      {{100, 1}, {0, 1}, "len1 > 0"},
      {{0, 1}, {-100, 1}, "len2 > 0"},
  };
  for (const auto& c : cases) {
    std::string msg = failureOf([&] { c.self.isBetter(c.other, 100, 100); });
    EXPECT_NE(msg.find(c.condition), std::string::npos) << c.condition << ": " << msg;
  }
}

}  // namespace
