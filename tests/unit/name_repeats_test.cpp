// NameRepeats: the reads whose name an earlier read already has, counted
// exactly (hashes only pick the names to compare).
#include "reads/name_repeats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

NameRepeats::Result repeatsOf(const std::vector<std::string>& names) {
  NameRepeats repeats;
  std::string text;
  for (const std::string& n : names) {
    repeats.add(n);
    text += n + "\n";
  }
  return repeats.count(text);
}

TEST(NameRepeats, CountsEveryReadWhoseNameCameBefore) {
  const struct {
    const char* name;
    std::vector<std::string> names;
    uint64_t repeats;
    std::string first;
  } cases[] = {
      {"no reads", {}, 0, ""},
      {"all different", {"a", "b", "c"}, 0, ""},
      {"one repeat", {"a", "b", "a"}, 1, "a"},
      {"three of one name", {"x", "x", "x"}, 2, "x"},
      // The first repeat in read order is named, not the smallest name.
      {"first in read order", {"z", "a", "z", "a"}, 2, "z"},
      {"empty names are no names", {"", "", "b"}, 0, ""},
      {"prefixes differ", {"ab", "a", "abc"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NameRepeats::Result r = repeatsOf(c.names);
    EXPECT_EQ(r.repeats, c.repeats);
    EXPECT_EQ(r.first, c.first);
  }
}

TEST(NameRepeats, ManyReadsOfOneName) {
  const std::vector<std::string> names(100000, "same");
  const NameRepeats::Result r = repeatsOf(names);
  EXPECT_EQ(r.repeats, 99999u);
  EXPECT_EQ(r.first, "same");
}

}  // namespace
