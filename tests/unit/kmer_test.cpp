// Kmer: the hash of a k-mer's text, bytes that are no base, and the order
// by hash then text.
#include "kmers/kmer.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Expected values follow from A=0, C=1, G=2, T=3, each shifted two bits further per position: ACGT
// gives 0 + (1<<2) + (2<<4) + (3<<6) = 228. Sixteen T's fill all 32 bits, so a seventeenth, back
// at shift 0, wraps the sum to 2.
TEST(Kmer, HashesTheWorkedValues) {
  const struct {
    std::string text;
    uint32_t hash;
  } cases[] = {
      {"ACGT", 228}, {"GATTACA", 1266}, {"CA", 1},  {"AC", 4},
      {"CCA", 5},    {"ACG", 36},       {"ACT", 52}, {"NNNN", 0},
      {"", 0},       {std::string(17, 'T'), 2},
      {std::string(16, 'A') + "T", 3},  {"T" + std::string(15, 'A') + "T", 6},
  };
  for (const auto& c : cases) EXPECT_EQ(Kmer(c.text).getHash(), c.hash) << c.text;
}

TEST(Kmer, RejectsNonBaseCharacters) {
  for (const char* text : {"acgt", "ACGX", "AC-T", "A C"}) {
    try {
      // Braces matter here: with parentheses this would declare a function, and no constructor
      // would run.
      Kmer k{std::string(text)};
      ADD_FAILURE() << text << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Kmer::updateHash(): Kmer contains non-base character");
    }
  }
}

TEST(Kmer, OrdersByHashThenText) {
  Kmer_less less;
  Kmer_cmp same;
  EXPECT_TRUE(less(Kmer(std::string("CA")), Kmer(std::string("AC"))));    // 1 < 4
  EXPECT_TRUE(less(Kmer(std::string("CCA")), Kmer(std::string("ACG"))));  // 5 < 36
  // N has code 0 like A, so both hash to 4 and the text decides.
  EXPECT_TRUE(less(Kmer(std::string("AC")), Kmer(std::string("NC"))));    // equal hash, text
  EXPECT_FALSE(less(Kmer(std::string("NC")), Kmer(std::string("AC"))));
  // A strict order must put no k-mer before itself, or sorted containers would misbehave.
  EXPECT_FALSE(less(Kmer(std::string("AC")), Kmer(std::string("AC"))));
  EXPECT_FALSE(same(Kmer(std::string("AC")), Kmer(std::string("NC"))));
  EXPECT_TRUE(same(Kmer(std::string("GATTACA")), Kmer(std::string("GATTACA"))));
  // A prefix orders first among equal hashes: A and AA both hash to 0.
  EXPECT_TRUE(less(Kmer(std::string("A")), Kmer(std::string("AA"))));
}

TEST(Kmer, HashOfAgreesWithKmerAndFlagsNonBases) {
  for (const std::string& text : {std::string("GATTACA"), std::string(40, 'T'), std::string("NZACGT"), std::string()}) {
    // The flag starts at the opposite of the expected result, here and in the loop below, so a
    // call that left it untouched would fail.
    bool ok = false;
    EXPECT_EQ(Kmer::hashOf(text, ok), Kmer(text).getHash()) << text;
    EXPECT_TRUE(ok) << text;
  }
  // The explicit length 4 keeps the NUL and the G after it; a plain literal would end at AC.
  for (const std::string& text : {std::string("ACGa"), std::string("AC\0G", 4), std::string("\xC1")}) {
    bool ok = true;
    EXPECT_EQ(Kmer::hashOf(text, ok), 0u) << text;
    EXPECT_FALSE(ok) << text;
  }
}

// The plain definition: code << 2 * (i mod 16), added with wrap-around.
uint32_t plainHash(const std::string& text) {
  uint32_t h = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const uint32_t code = c == 'C' ? 1 : c == 'G' ? 2 : c == 'T' ? 3 : 0;
    // The shift peaks at 30, so a code of at most 3 never loses bits; only the addition can
    // overflow, and unsigned arithmetic makes that well defined.
    h += code << (2 * (i % 16));
  }
  return h;
}

TEST(Kmer, EveryWayOfHashingGivesTheHashAndFindsEveryBadByte) {
  using Hash = uint32_t (*)(std::string_view, bool&);
  struct Way {
    const char* name;
    Hash hash;
    // Texts shorter than this are not passed to the function.
    size_t minLength;
  };
  std::vector<Way> ways{{"hashOf", Kmer::hashOf, 0}, {"scalar", kmer_hash::scalar, 0}};
#if defined(__x86_64__)
  ways.push_back({"sse2", kmer_hash::sse2, 16});
  // SSE2 is part of every x86-64 processor, but SSSE3 is not, so it is tried only where the check
  // at run time allows.
  if (kmer_hash::haveSsse3()) ways.push_back({"ssse3", kmer_hash::ssse3, 16});
#endif
  // Lengths around the blocks of sixteen bases, a bad byte anywhere.
  std::mt19937 rng(3);
  // Up to 70 covers no full block through four, with every tail length from 0 to 15.
  for (size_t len = 0; len <= 70; ++len) {
    for (int round = 0; round < 20; ++round) {
      std::string text(len, 'A');
      for (char& c : text) c = "ACGTNZ"[std::uniform_int_distribution<int>(0, 5)(rng)];
      // Drawn once per round, so all ways see the bad byte at the same place. For an empty text,
      // len - 1 would wrap around.
      const size_t at = len ? std::uniform_int_distribution<size_t>(0, len - 1)(rng) : 0;
      for (const Way& way : ways) {
        if (len < way.minLength) continue;
        SCOPED_TRACE(std::string(way.name) + " " + text);
        bool ok = false;
        ASSERT_EQ(way.hash(text, ok), plainHash(text));
        ASSERT_TRUE(ok);
        if (len == 0) continue;
        // Lowercase letters, neighbors of valid letters such as @ just below A, and bytes with the
        // top bit set: \xC1 is A plus that bit.
        for (char bad : {'a', '\0', 'B', 'M', '@', '\x80', '\xC1', 'c', 'U', 'n', 'z'}) {
          std::string broken = text;
          broken[at] = bad;
          ASSERT_EQ(way.hash(broken, ok), 0u) << at;
          ASSERT_FALSE(ok) << at << " " << static_cast<int>(bad);
        }
      }
    }
  }
}

}  // namespace
