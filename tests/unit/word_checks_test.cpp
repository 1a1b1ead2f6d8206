// The checks programs make after parsing: a word they need, and a range
// whose end 0 stands for the end of a file.
#include "cli/word_checks.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/failure.h"
#include "cli/option_table.h"

namespace {

// What OptionTable::ordered says of the same range, for comparison.
std::string orderedMessage(unsigned st, unsigned ed) {
  unsigned first = st, last = ed;
  OptionTable t;
  t.whole("-list_st", &first, 0, UINT_MAX);
  t.whole("-list_ed", &last, 0, UINT_MAX);
  t.ordered("-list_st", "-list_ed");
  char prog[] = "prog";
  char* argv[] = {prog, nullptr};
  try {
    t.parse(1, argv);
  } catch (const OptionError& e) {
    return e.what();
  }
  return "";
}

TEST(WordChecks, AMissingWordIsAUsageErrorNamingIt) {
  EXPECT_NO_THROW(requireGiven(true, "-read (the read file)"));
  try {
    requireGiven(false, "-read (the read file)");
    FAIL() << "no error";
  } catch (const OptionError&) {
    FAIL() << "an OptionError: the frame would leave out the usage";
  } catch (const UsageError& e) {
    EXPECT_STREQ(e.what(), "missing -read (the read file)");
  }
}

TEST(WordChecks, ARangeWithAnOpenEndIsOrderedUnlessItsEndIsZero) {
  const struct {
    unsigned st, ed;
    bool refused;
  } cases[] = {
      {5, 3, true}, {1, 0, false}, {UINT_MAX, 0, false}, {3, 3, false}, {0, 0, false}, {2, 9, false},
      {UINT_MAX, 1, true}, {1, UINT_MAX, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.st) + " " + std::to_string(c.ed));
    std::string message;
    try {
      requireOpenEndedRange("-list_st", c.st, "-list_ed", c.ed);
    } catch (const OptionError& e) {
      message = e.what();
    }
    EXPECT_EQ(!message.empty(), c.refused);
    // In the words the table uses for its ordered pairs.
    if (c.refused) {
      EXPECT_EQ(message, orderedMessage(c.st, c.ed));
    }
  }
  EXPECT_EQ(orderedMessage(7, 2), "-list_st 7 -list_ed 2: the range ends before it starts (-list_st may not exceed "
                                  "-list_ed)");
}

}  // namespace
