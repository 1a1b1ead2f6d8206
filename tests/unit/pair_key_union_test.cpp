// The union of the scans' files of unstored pairs: distinct pairs over all
// files, and files that are no such list refused with the file named.
#include "lists/pair_key_union.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/failure.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Checks countDistinctPairKeys on small pair lists written to a temporary directory: fixed ones
// with known counts, random ones measured against a std::set, more files than may be open at once,
// and malformed ones that must throw a Failure. A key holds the smaller read id in its high 32
// bits, so ascending numbers are pairs ordered by smaller id, then larger. Each list must be
// strictly ascending with ids below the read count given as second argument, so the tests sort
// their keys before writing them.
uint64_t key(uint32_t smaller, uint32_t larger) { return (uint64_t{smaller} << 32) | larger; }

// "k" and the number (kept out of operator+, where g++ 12 warns wrongly
// about overlapping copies).
std::string keyFileName(uint32_t i) {
  std::string name = "k";
  name += std::to_string(i);
  return name;
}

// Keys follow one another with no count or header, 8 bytes each, so an empty list is an empty file
// and key i starts at byte 8 * i.
std::string keyBytes(const std::vector<uint64_t>& keys) {
  std::string out;
  for (uint64_t k : keys) putU64(out, k);
  return out;
}

TEST(PairKeyUnion, CountsEveryPairOnceOverAllFiles) {
  TempDir dir;
  writeBytes(dir.file("a"), keyBytes({key(0, 1), key(0, 7), key(3, 4)}));
  writeBytes(dir.file("b"), keyBytes({key(0, 7), key(2, 9), key(3, 4), key(8, 9)}));
  writeBytes(dir.file("empty"), "");
  // 3 + 4 keys, of which (0, 7) and (3, 4) stand in both files: 7 - 2 = 5.
  EXPECT_EQ(countDistinctPairKeys({dir.file("a"), dir.file("b"), dir.file("empty")}, 10), 5u);
  EXPECT_EQ(countDistinctPairKeys({dir.file("b")}, 10), 4u);
  // A pair repeated across files counts once; repeated within one file it is refused, as the last
  // test shows.
  EXPECT_EQ(countDistinctPairKeys({dir.file("a"), dir.file("a")}, 10), 3u);
  EXPECT_EQ(countDistinctPairKeys({dir.file("empty")}, 10), 0u);
  EXPECT_EQ(countDistinctPairKeys({}, 10), 0u);
}

TEST(PairKeyUnion, RandomFilesGiveTheSizeOfTheirUnion) {
  std::mt19937 rng(17);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    // At least 2 reads, since one read alone forms no pair. Small read counts make the same pair
    // turn up in several files.
    const uint32_t reads = 2 + rng() % 300;
    std::set<uint64_t> all;
    std::vector<std::string> files;
    const int n = 1 + static_cast<int>(rng() % 9);
    for (int f = 0; f < n; ++f) {
      // A set yields its keys ascending and without repeats, which is what a file must hold to be
      // accepted.
      std::set<uint64_t> keys;
      // Enough keys that some files span several read blocks.
      const int count = static_cast<int>(rng() % 1500);
      for (int i = 0; i < count; ++i) {
        uint32_t a = rng() % reads, b = rng() % reads;
        // A read paired with itself would get the file refused, so such draws are dropped and the
        // file ends up with fewer keys than drawn.
        if (a == b) continue;
        keys.insert(key(std::min(a, b), std::max(a, b)));
      }
      all.insert(keys.begin(), keys.end());
      files.push_back(dir.file(keyFileName(static_cast<uint32_t>(f))));
      writeBytes(files.back(), keyBytes({keys.begin(), keys.end()}));
    }
    EXPECT_EQ(countDistinctPairKeys(files, reads), all.size());
  }
}

TEST(PairKeyUnion, MergesMoreFilesThanTheDescriptorLimitAllows) {
  TempDir dir;
  std::vector<std::string> files;
  for (uint32_t f = 0; f < 200; ++f) {
    files.push_back(dir.file(keyFileName(static_cast<uint32_t>(f))));
    // Pair (f, f + 1) in two neighbouring files, (0, 1000 + f) in one.
    std::vector<uint64_t> keys = {key(0, 1000 + f)};
    if (f > 0) keys.insert(keys.begin(), key(f - 1, f));
    keys.push_back(key(f, f + 1));
    // The keys were gathered out of order: file 2 has (1, 2), (0, 1002), (2, 3), and unsorted it
    // would be refused.
    std::sort(keys.begin(), keys.end());
    writeBytes(files.back(), keyBytes(keys));
  }
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  // Only the soft limit drops, to 32 for 200 files. The hard limit stays, so the old value can be
  // put back without privileges.
  low.rlim_cur = 32;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  uint64_t count = 0;
  std::string error;
  // The failure is kept as text rather than left to escape, so that the limit, which holds for the
  // whole process, is restored before anything is checked.
  try {
    count = countDistinctPairKeys(files, 2000);
  } catch (const Failure& f) {
    error = f.what();
  }
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(error, "");
  // 200 pairs (f, f + 1), shared ones counted once, and 200 pairs (0, 1000 + f).
  EXPECT_EQ(count, 400u);
}

TEST(PairKeyUnion, RefusesFilesThatAreNoSortedPairListNamingTheFile) {
  TempDir dir;
  std::vector<uint64_t> many;
  for (uint32_t i = 1; i <= 1000; ++i) many.push_back(key(0, i));
  std::vector<uint64_t> lateRepeat = many;
  // Key 900 starts at byte 900 * 8 = 7200, the offset expected below; every key before it is in
  // order and in range.
  lateRepeat[900] = lateRepeat[899];  // in the second block read
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"cut key", keyBytes({key(0, 1)}) + "abc", "pair at byte 8 is cut off at byte 11 (8 bytes per pair)"},
      {"descending", keyBytes({key(0, 5), key(0, 3)}), "pair at byte 8 is not above the one before it"},
      {"repeated", keyBytes({key(1, 5), key(1, 5)}), "pair at byte 8 is not above the one before it"},
      {"repeated in a later block", keyBytes(lateRepeat), "pair at byte 7200 is not above the one before it"},
      {"larger id first", keyBytes({key(6, 2)}), "pair at byte 0 is read 6 with read 2"},
      {"a read with itself", keyBytes({key(0, 1), key(4, 4)}), "pair at byte 8 is read 4 with read 4"},
      {"read outside the read file", keyBytes({key(2, 1001)}), "pair at byte 0 is read 2 with read 1001, not two reads of the 1001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(dir.file("bad"), c.bytes);
    try {
      countDistinctPairKeys({dir.file("bad")}, 1001);
      ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
      // rfind from position 0 matches only at the start, so the message must begin with the path
      // and this text but may go on after it.
      EXPECT_EQ(std::string(f.what()).rfind(dir.file("bad") + ": " + c.message, 0), 0u) << f.what();
    }
  }
  try {
    countDistinctPairKeys({dir.file("missing")}, 10);
    ADD_FAILURE() << "accepted a missing file";
  } catch (const Failure& f) {
    EXPECT_EQ(std::string(f.what()), dir.file("missing") + ": cannot open the file of unstored pairs: No such file or directory");
  }
}

}  // namespace
