// A program's words through its table: the usage shows the defaults of
// fresh settings, and the parse sets the settings and knows what was given.
#include "cli/program_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"

namespace {

// Drives the usage text and the parse from one table-building function. settingsTable binds each
// option word to a field of the Settings it is handed, and the tests pass the function itself:
// usageText takes its defaults from it without a Settings from the test, while parseWords writes
// through it into the caller's object. Argv supplies the words in the form main gets them.
struct Settings {
  unsigned jobs = 3;
  char* name = nullptr;
};

OptionTable settingsTable(Settings& s) {
  OptionTable t;
  t.whole("-jobs", &s.jobs, 1, 10).shows("N", "jobs at once");
  t.text("-name", &s.name).shows("TEXT", "a name");
  return t;
}

// An argument vector that outlives what is parsed from it.
struct Argv {
  explicit Argv(std::vector<std::string> w) : words(std::move(w)) {
    words.insert(words.begin(), "prog");
    // Pointers are taken only after "prog" is in front and words has its final size, since a later
    // insertion could move the strings and leave ptrs dangling.
    for (std::string& x : words) ptrs.push_back(x.data());
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> words;
  std::vector<char*> ptrs;
};

TEST(ProgramWords, TheUsageShowsTheDefaultsOfFreshSettingsBetweenHeadAndTail) {
  EXPECT_EQ(usageText("usage: prog\n\n", settingsTable, "\nthe end\n"),
            "usage: prog\n\n"
            "  -jobs N         jobs at once (default 3)\n"
            "  -name TEXT      a name\n"
            "\nthe end\n");
}

TEST(ProgramWords, TheParseSetsTheSettingsAndKnowsTheWordsGiven) {
  Settings s;
  Argv args({"-name", "x", "-jobs", "7"});
  const OptionTable t = parseWords(s, settingsTable, args.argc(), args.argv());
  EXPECT_EQ(s.jobs, 7u);
  EXPECT_STREQ(s.name, "x");
  EXPECT_TRUE(t.given("-jobs"));
  EXPECT_STREQ(t.value("-jobs"), "7");

  Settings none;
  Argv empty({});
  EXPECT_FALSE(parseWords(none, settingsTable, empty.argc(), empty.argv()).given("-jobs"));
  EXPECT_EQ(none.jobs, 3u);

  Settings bad;
  // One past the upper bound of 10 given in settingsTable, so a known option with a bad value
  // fails differently from an unknown word.
  Argv out({"-jobs", "11"});
  EXPECT_THROW(parseWords(bad, settingsTable, out.argc(), out.argv()), OptionError);
  Argv unknown({"-job", "1"});
  EXPECT_THROW(parseWords(bad, settingsTable, unknown.argc(), unknown.argv()), UnknownOption);
}

}  // namespace
