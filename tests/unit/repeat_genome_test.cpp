// The benchmark genome with eukaryote-like repeats (bench/repeat_genome.*):
// the same bytes for the same seed, each kind of repeat at its share, and a
// k-mer spectrum that shows the repeats where the labels say they are.
#include "repeat_genome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using repeat_genome::Genome;
using repeat_genome::Kind;
using repeat_genome::Shares;

constexpr uint64_t kSize = 2000000;

size_t at(Kind k) { return static_cast<size_t>(k); }

TEST(RepeatGenome, DrawsAreTheStandardEnginesWhateverTheLibrary) {
  // The standard fixes the 10000th output of a default-seeded mt19937_64.
  repeat_genome::Random r(std::mt19937_64::default_seed);
  uint64_t v = 0;
  for (int i = 0; i < 10000; ++i) v = r.next();
  EXPECT_EQ(v, 9981545732273789042ULL);

  // below(n) is uniform over [0, n): for n = 3 each value a third of the
  // time; a plain modulo of 2^64 would be off by far too little to see, so
  // also check that it never leaves the range for awkward n.
  int seen[3] = {};
  for (int i = 0; i < 30000; ++i) ++seen[r.below(3)];
  for (int c : seen) EXPECT_NEAR(c, 10000, 400);
  for (uint64_t n : {1ULL, 7ULL, (1ULL << 63) + 1, ~0ULL}) {
    for (int i = 0; i < 100; ++i) EXPECT_LT(r.below(n), n);
  }
  for (int i = 0; i < 100; ++i) {
    const uint64_t b = r.between(15, 17);
    EXPECT_TRUE(b >= 15 && b <= 17) << b;
  }
}

TEST(RepeatGenome, SameSeedSameBytes) {
  const Genome a = repeat_genome::generate(kSize, 7);
  const Genome b = repeat_genome::generate(kSize, 7);
  const Genome c = repeat_genome::generate(kSize, 8);
  ASSERT_EQ(a.bases.size(), kSize);
  ASSERT_EQ(a.kinds.size(), kSize);
  EXPECT_TRUE(a.bases == b.bases);
  EXPECT_TRUE(a.kinds == b.kinds);
  EXPECT_EQ(c.bases.size(), kSize);
  EXPECT_FALSE(a.bases == c.bases);
  EXPECT_EQ(a.bases.find_first_not_of("ACGT"), std::string::npos);
  // Sizes that are no round number come out exact too.
  for (uint64_t size : {repeat_genome::kSmallest, uint64_t{123457}}) {
    EXPECT_EQ(repeat_genome::generate(size, 1).bases.size(), size);
  }
}

TEST(RepeatGenome, EachKindTakesItsShare) {
  struct Case {
    const char* what;
    Shares shares;
  };
  const Case cases[] = {
      {"default", Shares{}},
      {"other shares", Shares{0.2, 0.05, 0.0, 0.08, 0.01}},
      {"no repeats", Shares{0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Genome g = repeat_genome::generate(kSize, 3, c.shares);
    const auto counts = repeat_genome::kindCounts(g);
    const std::pair<Kind, double> wanted[] = {
        {Kind::Sine, c.shares.sine},
        {Kind::Line, c.shares.line},
        {Kind::SegmentalDuplication, c.shares.segmentalDuplication},
        {Kind::Satellite, c.shares.satellite},
        {Kind::Microsatellite, c.shares.microsatellite},
    };
    double repeats = 0;
    for (const auto& [kind, share] : wanted) {
      EXPECT_NEAR(static_cast<double>(counts[at(kind)]) / kSize, share, 0.002) << kindName(kind);
      repeats += share;
    }
    EXPECT_NEAR(static_cast<double>(counts[at(Kind::Background)]) / kSize, 1 - repeats, 0.002);
  }
  EXPECT_NEAR(Shares{}.sine + Shares{}.line + Shares{}.segmentalDuplication + Shares{}.satellite +
                  Shares{}.microsatellite,
              0.30, 1e-9);
  EXPECT_THROW(repeat_genome::generate(kSize, 1, Shares{0.5, 0.5, 0, 0, 0}), std::invalid_argument);
  EXPECT_THROW(repeat_genome::generate(repeat_genome::kSmallest - 1, 1), std::invalid_argument);
}

// How often each position's canonical 20-mer (the smaller of it and its
// reverse complement's) occurs in the genome.
std::vector<uint32_t> kmerCounts(const Genome& g) {
  constexpr int k = 20;
  const auto codeOf = [](char c) -> uint64_t { return c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : 3; };
  // (k-mer, position) in one word: 40 bits of k-mer above 24 of position.
  static_assert(kSize < (1 << 24));
  std::vector<uint64_t> keyed(g.bases.size() - k + 1);
  const uint64_t mask = (1ULL << (2 * k)) - 1;
  uint64_t fwd = 0, rev = 0;
  for (size_t i = 0; i < g.bases.size(); ++i) {
    const uint64_t c = codeOf(g.bases[i]);
    fwd = ((fwd << 2) | c) & mask;
    rev = (rev >> 2) | ((3 - c) << (2 * k - 2));
    if (i + 1 >= k) keyed[i + 1 - k] = (std::min(fwd, rev) << 24) | (i + 1 - k);
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<uint32_t> counts(keyed.size());
  for (size_t i = 0; i < keyed.size();) {
    size_t j = i;
    while (j < keyed.size() && keyed[j] >> 24 == keyed[i] >> 24) ++j;
    for (size_t p = i; p < j; ++p) counts[keyed[p] & 0xffffff] = static_cast<uint32_t>(j - i);
    i = j;
  }
  return counts;
}

// Of each kind's positions, the share whose k-mer occurs at least `times`
// times.
std::vector<double> repeatedShare(const Genome& g, const std::vector<uint32_t>& counts, uint32_t times) {
  std::vector<double> hits(repeat_genome::kKinds), all(repeat_genome::kKinds);
  for (size_t i = 0; i < counts.size(); ++i) {
    all[at(g.kinds[i])] += 1;
    hits[at(g.kinds[i])] += counts[i] >= times;
  }
  for (size_t kind = 0; kind < hits.size(); ++kind) hits[kind] = all[kind] > 0 ? hits[kind] / all[kind] : 0;
  return hits;
}

TEST(RepeatGenome, KmerSpectrumShowsTheRepeatsWhereLabelled) {
  const Genome g = repeat_genome::generate(kSize, 5);
  const std::vector<uint32_t> counts = kmerCounts(g);
  const std::vector<double> twice = repeatedShare(g, counts, 2), often = repeatedShare(g, counts, 10);
  // Random background repeats only where a segmental duplication copied it.
  EXPECT_LT(twice[at(Kind::Background)], 0.06);
  EXPECT_LT(often[at(Kind::Background)], 0.005);
  struct Case {
    Kind kind;
    double twiceAtLeast, oftenAtLeast, twiceAtMost, oftenAtMost;
  };
  // Old copies of the interspersed families have lost most shared k-mers;
  // the young ones, the close duplications and the tandem repeats have not.
  // Copies without divergence would share nearly every k-mer.
  const Case cases[] = {
      {Kind::Sine, 0.2, 0.08, 0.6, 0.4},
      {Kind::Line, 0.15, 0.02, 0.5, 0.3},
      {Kind::SegmentalDuplication, 0.5, 0, 0.9, 0.3},
      {Kind::Satellite, 0.6, 0.3, 1, 0.85},
      {Kind::Microsatellite, 0.6, 0.4, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kindName(c.kind));
    EXPECT_GT(twice[at(c.kind)], c.twiceAtLeast);
    EXPECT_GT(often[at(c.kind)], c.oftenAtLeast);
    EXPECT_LE(twice[at(c.kind)], c.twiceAtMost);
    EXPECT_LE(often[at(c.kind)], c.oftenAtMost);
  }
  // Without repeats the same spectrum is flat.
  const Genome plain = repeat_genome::generate(kSize, 5, Shares{0, 0, 0, 0, 0});
  EXPECT_LT(repeatedShare(plain, kmerCounts(plain), 2)[at(Kind::Background)], 0.001);
}

// The lengths of the runs of bases of one kind, in genome order.
std::vector<uint64_t> runs(const Genome& g, Kind kind) {
  std::vector<uint64_t> out;
  for (size_t i = 0; i < g.kinds.size();) {
    size_t j = i;
    while (j < g.kinds.size() && g.kinds[j] == g.kinds[i]) ++j;
    if (g.kinds[i] == kind) out.push_back(j - i);
    i = j;
  }
  return out;
}

TEST(RepeatGenome, CopiesHaveTheirFamiliesLengths) {
  // Larger shares of the long kinds, for enough copies of each.
  const Genome g = repeat_genome::generate(kSize, 11, Shares{0.1, 0.1, 0.1, 0.1, 0.03});
  struct Case {
    Kind kind;
    uint64_t medianAtLeast, medianAtMost, longestAtLeast, longestAtMost;
  };
  // A run is one copy but for the rare copies inserted side by side or a
  // segmental duplication inserted inside one. LINE copies are mostly short
  // (5'-truncated), a few full length (6 kb and a tail).
  const Case cases[] = {
      {Kind::Sine, 250, 330, 300, 700},
      {Kind::Line, 150, 1500, 5900, 13000},
      {Kind::Satellite, 10000, 60000, 10000, 120000},
      {Kind::Microsatellite, 15, 200, 150, 700},
      {Kind::SegmentalDuplication, 5000, 50000, 5000, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kindName(c.kind));
    std::vector<uint64_t> r = runs(g, c.kind);
    ASSERT_GT(r.size(), 2u);
    std::sort(r.begin(), r.end());
    EXPECT_GE(r[r.size() / 2], c.medianAtLeast);
    EXPECT_LE(r[r.size() / 2], c.medianAtMost);
    EXPECT_GE(r.back(), c.longestAtLeast);
    EXPECT_LE(r.back(), c.longestAtMost);
  }
}

}  // namespace
