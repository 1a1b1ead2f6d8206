// Mates: which names make a fragment's two reads, which layout a set of
// names has, the names file's names of mates, and the mate of a read id.
#include "reads/read_mates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ReadMates, NamesOfOneFragment) {
  const struct {
    const char* first;
    const char* second;
    bool mates;
  } cases[] = {
      {"X", "X", true},           // Casava headers "@X 1:N:0", "@X 2:N:0"
      {"X/1", "X/2", true},       // the older form
      {"X/2", "X/1", false},      // in the wrong order
      {"X/1", "Y/2", false},
      {"X/1", "X/1", true},       // named alike: they are renamed X/1/1, X/1/2
      {"/1", "/2", false},        // no name before the suffix
      {"", "", false},            // empty names are no names
      {"X", "Y", false},
      {"ab/1", "a/2", false},
      {"X", "X/2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(namesAreMates(c.first, c.second), c.mates) << c.first << " " << c.second;
}

TEST(ReadMates, LayoutOfTheNames) {
  const struct {
    const char* what;
    std::string names;
    std::vector<uint64_t> perInput;
    MateLayout layout;
  } cases[] = {
      {"two inputs, record by record", "a\nb\na\nb\n", {2, 2}, MateLayout::Halves},
      {"two inputs with /1 and /2", "a/1\nb/1\na/2\nb/2\n", {2, 2}, MateLayout::Halves},
      {"two inputs, one record differs", "a\nb\na\nc\n", {2, 2}, MateLayout::None},
      {"two inputs in another order", "a\nb\nb\na\n", {2, 2}, MateLayout::None},
      {"two inputs of unequal counts", "a\nb\na\nb\nc\n", {2, 3}, MateLayout::None},
      {"two empty inputs", "", {0, 0}, MateLayout::None},
      {"one input interleaved", "a\na\nb\nb\n", {4}, MateLayout::Interleaved},
      {"one input interleaved with /1 and /2", "a/1\na/2\nb/1\nb/2\n", {4}, MateLayout::Interleaved},
      {"one input of an odd count", "a\na\nb\n", {3}, MateLayout::None},
      {"one input of distinct names", "a\nb\nc\nd\n", {4}, MateLayout::None},
      {"one input, the pairs shifted by one", "x\na\na\nb\nb\ny\n", {6}, MateLayout::None},
      {"three inputs", "a\na\na\n", {1, 1, 1}, MateLayout::None},
      {"empty names", "\n\n", {1, 1}, MateLayout::None},
  };
  for (const auto& c : cases) EXPECT_EQ(findMates(c.names, c.perInput), c.layout) << c.what;
}

std::string renamed(const std::string& names, MateLayout layout, uint64_t* pairs = nullptr) {
  std::string out;
  const uint64_t n = mateNames(names, layout, [&](std::string_view name, std::string_view suffix) {
    out.append(name);
    out.append(suffix);
    out += '\n';
  });
  if (pairs) *pairs = n;
  return out;
}

TEST(ReadMates, NamesAlikeBecomeSlashOneAndSlashTwo) {
  uint64_t pairs = 0;
  // Halves: read i with read M + i; a pair named X/1, X/2 already stays.
  EXPECT_EQ(renamed("a\nb/1\nc\na\nb/2\nc\n", MateLayout::Halves, &pairs), "a/1\nb/1\nc/1\na/2\nb/2\nc/2\n");
  EXPECT_EQ(pairs, 2u);
  EXPECT_EQ(renamed("a\na\nb/1\nb/2\n", MateLayout::Interleaved, &pairs), "a/1\na/2\nb/1\nb/2\n");
  EXPECT_EQ(pairs, 1u);
  // No mates: the names as they are.
  EXPECT_EQ(renamed("a\na\n", MateLayout::None, &pairs), "a\na\n");
  EXPECT_EQ(pairs, 0u);
  // The pack record's words.
  for (MateLayout l : {MateLayout::Halves, MateLayout::Interleaved}) EXPECT_EQ(parseMateLayout(mateLayoutWord(l)), l);
  EXPECT_FALSE(parseMateLayout("both"));
  EXPECT_FALSE(parseMateLayout(""));
}

TEST(ReadMates, MateOfEveryReadIdComplementsIncluded) {
  // 4 forward reads (two pairs), their complements 4 to 7.
  const ReadMates halves(MateLayout::Halves, 4), interleaved(MateLayout::Interleaved, 4), none;
  const struct {
    uint64_t a, b;
    bool halves, interleaved;
  } cases[] = {
      {0, 2, true, false}, {2, 0, true, false}, {1, 3, true, false}, {0, 1, false, true}, {2, 3, false, true},
      {3, 2, false, true}, {0, 6, true, false},  // read 0 with the complement of read 2
      {4, 2, true, false}, {5, 4, false, true}, {0, 0, false, false}, {0, 4, false, false},  // itself
      {1, 2, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(halves.areMates(c.a, c.b), c.halves) << c.a << " " << c.b;
    EXPECT_EQ(interleaved.areMates(c.a, c.b), c.interleaved) << c.a << " " << c.b;
    EXPECT_FALSE(none.areMates(c.a, c.b));
  }
  EXPECT_EQ(halves.pairs(), 2u);
  EXPECT_EQ(none.pairs(), 0u);
}

}  // namespace
