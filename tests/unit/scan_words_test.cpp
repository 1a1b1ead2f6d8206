// What olapscan and olaptune share on their command lines: their table, the
// usage lines of their common words, the paragraphs on list entries.
#include "cli/scan_words.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/failure.h"

namespace {

// An argument vector that outlives what is parsed from it (text targets
// point into it).
struct Argv {
  explicit Argv(std::vector<std::string> w) : words(std::move(w)) {
    words.insert(words.begin(), "prog");
    for (std::string& x : words) ptrs.push_back(x.data());
    ptrs.push_back(nullptr);
  }
  void parse(OptionTable& t) { t.parse(static_cast<int>(words.size()), ptrs.data()); }
  std::vector<std::string> words;
  std::vector<char*> ptrs;
};

// The words a usage lists, in its order: the lines that start with one.
std::vector<std::string> listedWords(const std::string& help) {
  std::vector<std::string> words;
  for (size_t pos = 0; pos < help.size();) {
    size_t end = help.find('\n', pos);
    if (end == std::string::npos) end = help.size();
    const std::string line = help.substr(pos, end - pos);
    if (line.rfind("  -", 0) == 0) words.push_back(line.substr(2, line.find(' ', 2) - 2));
    pos = end + 1;
  }
  return words;
}

TEST(ScanWords, TheTableHoldsTheScansWordsAndOrdersTheHashRange) {
  Options o;
  OptionTable t = scanOptionTable(o);
  Argv args({"-progress", "3", "-unstored", "pairs.bin", "-wide", "1", "-ihash_st", "2", "-ihash_ed", "9"});
  args.parse(t);
  EXPECT_EQ(o.progress, 3u);
  EXPECT_STREQ(o.unstoredFName, "pairs.bin");
  EXPECT_EQ(o.wide, 1u);
  EXPECT_EQ(o.ihash_st, 2u);
  EXPECT_EQ(o.ihash_ed, 9u);
  Options reversed;
  OptionTable r = scanOptionTable(reversed);
  Argv backwards({"-ihash_st", "9", "-ihash_ed", "2"});
  EXPECT_THROW(backwards.parse(r), OptionError);
  // No word is listed until a program lists it.
  EXPECT_EQ(t.help(), "");
}

TEST(ScanWords, WordsAreListedInTheOrderGivenWithTheSharedLines) {
  Options o;
  OptionTable t = scanOptionTable(o);
  showScanWords(t, "olapx", {"-fsuf", "-input"});
  t["-K"].shows("N", "a line of the program's own");
  showScanWords(t, "olapx", {"-progress", "-read"});
  const std::string help = t.help();
  EXPECT_EQ(listedWords(help), (std::vector<std::string>{"-fsuf", "-input", "-K", "-progress", "-read"})) << help;
  EXPECT_NE(help.find("  -fsuf TEXT      output name suffix\n"), std::string::npos) << help;
  EXPECT_NE(help.find("  -read FILE      the read file\n"), std::string::npos) << help;
  // The progress line names the program that prints it.
  EXPECT_NE(help.find("\"olapx: progress: D of N k-mers\""), std::string::npos) << help;
}

TEST(ScanWords, EveryCommonWordHasItsLineAndNoOtherWordDoes) {
  for (const char* word : {"-input", "-read", "-ihash_st", "-ihash_ed", "-h", "-e", "-K", "-progress", "-unstored",
                           "-wide", "-fpre", "-fsuf"}) {
    Options o;
    OptionTable t = scanOptionTable(o);
    showScanWords(t, "olapx", {word});
    EXPECT_EQ(listedWords(t.help()), std::vector<std::string>{word});
  }
  for (const char* word : {"-max_cov", "-st", "-threads"}) {
    Options o;
    OptionTable t = scanOptionTable(o);
    EXPECT_THROW(showScanWords(t, "olapx", {word}), std::logic_error) << word;
  }
}

TEST(ScanWords, TheListEntryParagraphsEndInALineFeed) {
  const std::string text = kListEntryText;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find("-unstored"), std::string::npos);
  EXPECT_NE(text.find("-wide 1"), std::string::npos);
}

}  // namespace
