// The table order of packed k-mers where hashes collide: runs of equal
// hash mended into text order, each k-mer's occurrences in their order.
#include "kmers/packed_kmers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace packed_kmers;

// An occurrence as the mend sees it: the hash, the k-mer (one letter), and
// where it came in.
struct Occ {
  uint32_t hash;
  char kmer;
  int arrival;
  bool operator==(const Occ&) const = default;
};

std::string show(const std::vector<Occ>& v) {
  std::string s;
  for (const Occ& o : v) s += std::to_string(o.hash) + o.kmer + std::to_string(o.arrival) + " ";
  return s;
}

void mend(std::vector<Occ>& v) {
  sortEqualHashRuns(
      v.data(), v.data() + v.size(), [](const Occ& a, const Occ& b) { return a.hash == b.hash; },
      [](const Occ& a, const Occ& b) { return a.kmer == b.kmer; },
      [](const Occ& a, const Occ& b) { return a.kmer < b.kmer; });
}

TEST(PackedKmers, EqualHashRunsGoIntoTextOrderStably) {
  struct Case {
    const char* what;
    std::vector<Occ> in, want;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"one k-mer a run", {{1, 'b', 0}, {1, 'b', 1}, {2, 'a', 2}}, {{1, 'b', 0}, {1, 'b', 1}, {2, 'a', 2}}},
      {"two k-mers of one hash",
       {{1, 'b', 0}, {1, 'a', 1}, {1, 'b', 2}, {1, 'a', 3}},
       {{1, 'a', 1}, {1, 'a', 3}, {1, 'b', 0}, {1, 'b', 2}}},
      {"each run on its own",
       {{1, 'b', 0}, {1, 'a', 1}, {2, 'd', 2}, {2, 'c', 3}, {2, 'd', 4}},
       {{1, 'a', 1}, {1, 'b', 0}, {2, 'c', 3}, {2, 'd', 2}, {2, 'd', 4}}},
      {"a run is what stands together",
       {{1, 'b', 0}, {2, 'a', 1}, {1, 'a', 2}},
       {{1, 'b', 0}, {2, 'a', 1}, {1, 'a', 2}}},
  };
  for (const Case& c : cases) {
    std::vector<Occ> v = c.in;
    mend(v);
    EXPECT_EQ(show(v), show(c.want)) << c.what;
  }
  // Long enough that an unstable sort would mix up the occurrences.
  std::vector<Occ> many;
  for (int i = 0; i < 200; ++i) many.push_back({7, "cab"[i % 3], i});
  mend(many);
  for (size_t i = 1; i < many.size(); ++i) {
    ASSERT_LE(many[i - 1].kmer, many[i].kmer) << i;
    if (many[i - 1].kmer == many[i].kmer) {
      ASSERT_LT(many[i - 1].arrival, many[i].arrival) << i;
    }
  }
}

TEST(PackedKmers, ABucketOfCollidingHashesSortsByTextThenOccurrence) {
  // k = 20: the hash adds the two 32-bit halves, so r and the same sum put
  // elsewhere collide. Base 0 (A) is lowest, so in text order a k-mer whose
  // first bases are A comes before one whose last bases are.
  const int k = 20;
  const uint64_t highOne = uint64_t{1} << 32;  // base 16 is C: "AAAAAAAAAAAAAAAACAAA"
  const uint64_t lowOne = 1;                   // base 0 is C: "CAAAAAAAAAAAAAAAAAAA"
  ASSERT_EQ(packedHash(highOne), packedHash(lowOne));
  std::vector<Packed> bucket = {{lowOne, 0, 5}, {highOne, 1, 0}, {lowOne, 0, 2}, {highOne, 0, 9}};
  std::vector<Packed> scratch(bucket.size());
  std::vector<uint32_t> hist;
  sortPackedBucket(bucket.data(), bucket.data() + bucket.size(), k, packedHash(lowOne), 8, scratch, hist,
                   [](const Packed& a, const Packed& b) { return occurrenceLess(a.read, a.pos, b.read, b.pos); });
  // The radix sort keeps arrival order within the hash; the mend then
  // orders by text and keeps it within each k-mer.
  const std::vector<std::vector<uint64_t>> want = {{highOne, 1, 0}, {highOne, 0, 9}, {lowOne, 0, 5}, {lowOne, 0, 2}};
  ASSERT_EQ(bucket.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(bucket[i].r, want[i][0]) << i;
    EXPECT_EQ(bucket[i].read, want[i][1]) << i;
    EXPECT_EQ(bucket[i].pos, want[i][2]) << i;
  }
}

}  // namespace
