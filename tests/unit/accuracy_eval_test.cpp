// The scorer of bench/accuracy.sh on a hand-made case whose truth is known:
// seven reads placed by a SAM as ART writes it, a PAF and an ASQG made by
// hand, and the counts worked out below by reasoning.
#include "accuracy_eval.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using accuracy::Reported;
using accuracy::Score;
using accuracy::Scorer;
using accuracy::Truth;

// Intervals (0-based, end excluded) on chr1 unless said:
//   r1 [0,100) +   r2 [60,160) +   r3 [110,210) -   r4 [10,112) + (2 deleted bases)
//   r5 chr2 [0,100) +   r6 [190,289) - (1 inserted base)   r7 [275,375) +
// True pairs (overlap, relation):
//   r1-r2 40 same, r1-r4 90 same, r2-r4 52 same, r2-r3 50 opposite,
//   r3-r4 2 opposite, r3-r6 20 same, r6-r7 14 opposite; no other pair overlaps.
// So, at >= 20/30/40/50/80 bases: 5/4/4/3/1 pairs; at >= 40, 3 same, 1 opposite.
const char kSam[] =
    "@HD\tVN:1.4\tSO:unsorted\n"
    "@SQ\tSN:chr1 a genome\tLN:1000\n"
    "@SQ\tSN:chr2\tLN:1000\n"
    "r1\t0\tchr1\t1\t99\t100=\t*\t0\t0\t*\t*\n"
    "r2\t0\tchr1\t61\t99\t100=\t*\t0\t0\t*\t*\n"
    "r3\t16\tchr1\t111\t99\t100=\t*\t0\t0\t*\t*\n"
    "r4\t0\tchr1\t11\t99\t50=2D50=\t*\t0\t0\t*\t*\n"
    "r5\t0\tchr2\t1\t99\t100=\t*\t0\t0\t*\t*\n"
    "r6\t16\tchr1\t191\t99\t98=1I1=\t*\t0\t0\t*\t*\n"
    "r7\t0\tchr1\t276\t99\t100M\t*\t0\t0\t*\t*\n";

Truth truth() {
  std::istringstream in(kSam);
  return Truth::fromSam(in);
}

TEST(AccuracyEval, TruthFromSam) {
  const Truth t = truth();
  ASSERT_EQ(t.size(), 7u);
  const auto id = [&](const char* n) { return uint32_t(t.find(n)); };
  EXPECT_EQ(t.find("r8"), -1);
  EXPECT_EQ(t.read(id("r4")).start, 10u);
  EXPECT_EQ(t.read(id("r4")).end, 112u);  // 50 + 2 deleted + 50
  EXPECT_EQ(t.read(id("r6")).end, 289u);  // the inserted base takes no reference
  EXPECT_TRUE(t.read(id("r3")).reverse);
  EXPECT_EQ(t.overlap(id("r1"), id("r4")), 90u);
  EXPECT_EQ(t.overlap(id("r4"), id("r1")), 90u);
  EXPECT_EQ(t.overlap(id("r1"), id("r5")), 0u);  // other reference
  EXPECT_EQ(t.overlap(id("r1"), id("r3")), 0u);
  EXPECT_EQ(t.overlap(id("r3"), id("r4")), 2u);
  EXPECT_FALSE(t.sameStrand(id("r2"), id("r3")));
  EXPECT_TRUE(t.sameStrand(id("r3"), id("r6")));
}

TEST(AccuracyEval, BadSamThrows) {
  std::istringstream cut("r1\t0\tchr1\n");
  EXPECT_THROW(Truth::fromSam(cut), std::runtime_error);
  std::istringstream twice("r1\t0\tc\t1\t99\t10=\t*\t0\t0\t*\t*\nr1\t0\tc\t5\t99\t10=\t*\t0\t0\t*\t*\n");
  EXPECT_THROW(Truth::fromSam(twice), std::runtime_error);
}

TEST(AccuracyEval, CountTruePairs) {
  const accuracy::TruthCounts c = accuracy::countTruePairs(truth());
  EXPECT_EQ(c.all, (std::array<uint64_t, 5>{5, 4, 4, 3, 1}));
  // same: r1-r2 40, r1-r4 90, r2-r4 52, r3-r6 20 ([110,210) and [190,289));
  // opposite: r2-r3 50 (r3-r4 2 and r6-r7 14 are short)
  EXPECT_EQ(c.same, (std::array<uint64_t, 5>{4, 3, 3, 2, 1}));
  EXPECT_EQ(c.opposite, (std::array<uint64_t, 5>{1, 1, 1, 1, 0}));
}

// The PAF, line by line:
//   r1 r2 + and r2 r1 +   found (40), one pair listed from both reads
//   r2 r3 -               found (50, opposite strands)
//   r1 r4 -               the reads overlap by 90 on the same strand: wrong strand
//   r1 r5 +               other reference: false
//   r1 r3 +               same reference, no overlap: false
//   r3 r4 -               found, but 2 bases: under every threshold
//   r1 r1 +               a read against itself: left out
//   r2 r4 + twice         two alignments of one pair: found (52) once
// 10 lines, 1 self; 7 distinct reported (pair, relation); 2 false, 1 wrong
// strand, 4 found. Found at >= 20/30/40/50/80: r1-r2, r2-r3, r2-r4 = 3/3/3,
// then r2-r3 and r2-r4 = 2, then 0. Recall: 3/5, 3/4, 3/4, 2/3, 0/1.
const char kPaf[] =
    "r1\t100\t60\t100\t+\tr2\t100\t0\t40\t40\t40\t255\tNM:i:0\n"
    "r2\t100\t0\t40\t+\tr1\t100\t60\t100\t40\t40\t255\tNM:i:0\n"
    "r2\t100\t50\t100\t-\tr3\t100\t50\t100\t50\t50\t255\n"
    "r1\t100\t10\t100\t-\tr4\t100\t0\t90\t90\t90\t255\n"
    "r1\t100\t0\t100\t+\tr5\t100\t0\t100\t100\t100\t255\n"
    "r1\t100\t0\t50\t+\tr3\t100\t50\t100\t50\t50\t255\n"
    "r3\t100\t0\t2\t-\tr4\t100\t0\t2\t2\t2\t255\n"
    "r1\t100\t0\t100\t+\tr1\t100\t0\t100\t100\t100\t255\n"
    "r2\t100\t0\t52\t+\tr4\t102\t50\t102\t52\t52\t255\n"
    "r2\t100\t0\t50\t+\tr4\t102\t52\t102\t50\t52\t255\tcg:Z:2I50M\n";

// The score of a PAF (asqg false) or ASQG text against truth(), no reads.
Score scoreOf(const char* text, bool asqg) {
  const Truth t = truth();
  Scorer scorer(t, nullptr);
  std::istringstream in(text);
  scorer.addStream(in, asqg);
  return scorer.finish();
}

TEST(AccuracyEval, ScoresPaf) {
  const Score s = scoreOf(kPaf, false);
  EXPECT_EQ(s.lines, 10u);
  EXPECT_EQ(s.selfLines, 1u);
  EXPECT_EQ(s.reported, 7u);
  EXPECT_EQ(s.falsePairs, 2u);
  EXPECT_EQ(s.wrongStrand, 1u);
  EXPECT_EQ(s.foundAny, 4u);
  EXPECT_EQ(s.found, (std::array<uint64_t, 5>{3, 3, 3, 2, 0}));
  EXPECT_EQ(s.foundSame, (std::array<uint64_t, 5>{2, 2, 2, 1, 0}));
  EXPECT_EQ(s.foundOpposite, (std::array<uint64_t, 5>{1, 1, 1, 1, 0}));
  EXPECT_EQ(s.nmChecked, 0u);  // no reads given
  // The row: recall 60.0, 75.0, 75.0, 66.7, 0.0; same strand at 40: 2 of 3;
  // opposite: 1 of 1; 7 reported, 2 false (28.57 %), 1 wrong strand.
  EXPECT_EQ(accuracy::tableRow("toy", "hand", s, false),
            "| toy | hand | 60.0 | 75.0 | 75.0 | 66.7 | 0.0 | 66.7 | 100.0 | 7 | 2 | 28.57 | 1 | - | - |\n");
}

TEST(AccuracyEval, UnknownReadThrows) {
  const Truth t = truth();
  Scorer scorer(t, nullptr);
  std::istringstream in("r1\t100\t0\t10\t+\tr9\t100\t0\t10\t10\t10\t255\n");
  EXPECT_THROW(scorer.addStream(in, false), std::runtime_error);
  std::istringstream bad("r1 r2 not paf\n");
  EXPECT_THROW(scorer.addStream(bad, false), std::runtime_error);
}

// SGA's ASQG: the header and vertex lines are skipped; ED lines name the two
// reads and, ninth, whether one is reverse-complemented. Here r1-r2 found,
// r2-r3 found (opposite), r6-r7 found (14 bases, under every threshold),
// r4-r5 false: 4 reported, 1 false, found at >= 20..80: 2/2/2/1/0.
const char kAsqg[] =
    "HT\tVN:i:1\tER:f:0\tOL:i:40\n"
    "VT\tr1\tACGT\n"
    "ED\tr1 r2 60 99 100 0 39 100 0 0\n"
    "ED\tr2 r3 50 99 100 50 99 100 1 0\n"
    "ED\tr6 r7 85 99 100 0 14 100 1 0\n"
    "ED\tr5 r4 0 59 100 40 99 102 0 0\n";

TEST(AccuracyEval, ScoresAsqg) {
  const Score s = scoreOf(kAsqg, true);
  EXPECT_EQ(s.lines, 4u);
  EXPECT_EQ(s.reported, 4u);
  EXPECT_EQ(s.falsePairs, 1u);
  EXPECT_EQ(s.wrongStrand, 0u);
  EXPECT_EQ(s.foundAny, 3u);
  EXPECT_EQ(s.found, (std::array<uint64_t, 5>{2, 2, 2, 1, 0}));
}

TEST(AccuracyEval, GaplessMismatches) {
  // forward: ACGTAA against ACGTAT, one mismatch
  EXPECT_EQ(accuracy::gaplessMismatches("ACGTACGTAA", 4, "ACGTATGG", 0, 6, false), 1u);
  EXPECT_EQ(accuracy::gaplessMismatches("acgtacgtaa", 4, "ACGTAAGG", 0, 6, false), 0u);
  // reverse: the query against the reverse complement of the target's span
  // (GTAACCGGTT reversed and complemented is AACCGGTTAC)
  EXPECT_EQ(accuracy::gaplessMismatches("AACCGGTTAC", 0, "GTAACCGGTT", 0, 10, true), 0u);
  EXPECT_EQ(accuracy::gaplessMismatches("AACCGGTTAC", 0, "GTAACCGGTA", 0, 10, true), 1u);  // first base
  EXPECT_EQ(accuracy::gaplessMismatches("AACCGGTTAC", 2, "xxGTAACCGG", 2, 8, true), 0u);
  // N never matches
  EXPECT_EQ(accuracy::gaplessMismatches("ANA", 0, "ANA", 0, 3, false), 1u);
}

TEST(AccuracyEval, ChecksNmAgainstTheReads) {
  // Two reads of 10 bases: a [0,10) +, b [4,14) -; b's sequence is the
  // reverse complement of genome [4,14).
  //   genome  ACGTTGCAAGGTCA
  //   a       ACGTTGCAAG
  //   b       TGACCTTGCA (reverse complement of TGCAAGGTCA)
  std::istringstream sam(
      "a\t0\tg\t1\t99\t10=\t*\t0\t0\t*\t*\n"
      "b\t16\tg\t5\t99\t10=\t*\t0\t0\t*\t*\n");
  const Truth t = Truth::fromSam(sam);
  std::istringstream fq("@a some comment\nACGTTGCAAG\n+\nIIIIIIIIII\n@b\nTGACCTTGCA\n+\nIIIIIIIIII\n");
  const accuracy::ReadSeqs seqs = accuracy::ReadSeqs::fromFastx(fq, t);
  EXPECT_EQ(seqs.seq(uint32_t(t.find("a"))), "ACGTTGCAAG");
  Scorer scorer(t, &seqs);
  // Genome [4,10) is a [4,10) = TGCAAG and b [4,10) = CTTGCA (genome base p
  // is b's base 13 - p), whose reverse complement is TGCAAG: 0 mismatches.
  std::istringstream paf(
      "a\t10\t4\t10\t-\tb\t10\t4\t10\t6\t6\t255\tNM:i:0\n"    // right
      "a\t10\t4\t10\t-\tb\t10\t4\t10\t5\t6\t255\tNM:i:1\n"    // wrong count
      "b\t10\t4\t10\t-\ta\t10\t4\t10\t6\t6\t255\tNM:i:0\n"    // from b's side, right
      "a\t10\t4\t10\t+\tb\t10\t4\t10\t0\t6\t255\tNM:i:6\n"    // same strand: TGCAAG vs CTTGCA, 6
      "a\t10\t3\t10\t-\tb\t10\t4\t10\t6\t6\t255\tNM:i:0\n");  // spans differ: not gapless
  scorer.addStream(paf, false);
  const Score s = scorer.finish();
  EXPECT_EQ(s.nmChecked, 4u);
  EXPECT_EQ(s.nmWrong, 1u);
  EXPECT_EQ(s.notGapless, 1u);
  EXPECT_EQ(s.reported, 2u);  // a-b opposite, a-b same
  EXPECT_EQ(s.wrongStrand, 1u);
  EXPECT_EQ(s.foundAny, 1u);
}

}  // namespace
