/*
 * Checks how a command line becomes an Options record: defaults, the field each word sets, number
 * conversion, pairing of words with values, repeats and the exit on an unknown word. Each test
 * builds an Argv, which owns the text, and then an Options that points into it, so the Argv has to
 * be declared first and stay alive while the record is read. Expected strings are compared by
 * pointer where the record must keep the argument itself.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// An argument vector that outlives the Options parsed from it (the record
// keeps pointers into it).
class Argv {
 public:
  Argv(std::initializer_list<std::string> args) : Argv(std::vector<std::string>(args)) {}
  // Starts with a program name, because parsing begins at index 1 as it does for a real argument
  // vector.
  explicit Argv(const std::vector<std::string>& args) : words_{"prog"} {
    words_.insert(words_.end(), args.begin(), args.end());
    // Pointers are taken only once words_ is complete: growing the vector could move the strings,
    // and short ones usually keep their text inside the object, which would leave earlier pointers
    // dangling.
    for (std::string& w : words_) ptrs_.push_back(w.data());
    ptrs_.push_back(nullptr);
  }
  // A copied ptrs_ would still point into the strings of the source object, so copying is ruled
  // out.
  Argv(const Argv&) = delete;
  Argv& operator=(const Argv&) = delete;
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

// Spells out the value of each field when nothing was set; a changed default has to be changed
// here too.
void expectDefaults(const Options& o) {
  EXPECT_EQ(o.readFName, nullptr);
  EXPECT_TRUE(o.inputFNames.empty());
  EXPECT_EQ(o.confMatFName, nullptr);
  EXPECT_EQ(o.K, 10);
  EXPECT_EQ(o.h, 20);
  EXPECT_EQ(o.e, 0.3f);
  EXPECT_EQ(o.nhash, 1u);
  EXPECT_EQ(o.ihash_st, 0u);
  EXPECT_EQ(o.ihash_ed, 1u);
  EXPECT_EQ(o.blocksize, 1000);
  EXPECT_EQ(o.max_cov, 0);
  EXPECT_EQ(o.min_cov, 0);
  EXPECT_EQ(o.cov, 0);
  EXPECT_EQ(o.read_st, 0u);
  EXPECT_EQ(o.read_ed, 0u);
  EXPECT_EQ(o.read_st2, 0u);
  EXPECT_EQ(o.read_ed2, 0u);
  EXPECT_EQ(o.fpre, nullptr);
  EXPECT_EQ(o.fsuf, nullptr);
  EXPECT_FALSE(o.save_stats);
  EXPECT_EQ(o.h_rate, 0.0f);
}

TEST(Options, NoArgumentOrOneArgumentKeepsDefaultsSilently) {
  const std::vector<std::vector<std::string>> lines = {{}, {"-K"}, {"nonsense"}};
  for (const auto& line : lines) {
    Argv args(line);
    // Google Test allows one stderr capture at a time, so each round has to collect its own before
    // the next begins.
    testing::internal::CaptureStderr();
    Options o(args.argc(), args.argv());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expectDefaults(o);
  }
}

// Every option word reaches its own field, with its own conversion; a
// swapped or missing table entry shows up here.
TEST(Options, EachWordSetsItsField) {
  struct Case {
    // The second argument is the value's pointer inside the Argv, which string options are
    // compared with by address; number options ignore it.
    const char* word;
    const char* value;
    std::function<bool(const Options&, char* value)> holds;
  };
  // Every value differs from its field's default, so a word that sets nothing fails, and the
  // integer fields get different numbers, so one landing in the wrong field is noticed.
  const Case cases[] = {
      {"-read", "r.bin", [](const Options& o, char* v) { return o.readFName == v; }},
      {"-input", "a.hash", [](const Options& o, char* v) { return o.inputFNames == std::vector<char*>{v}; }},
      {"-confMat", "m.txt", [](const Options& o, char* v) { return o.confMatFName == v; }},
      {"-K", "12", [](const Options& o, char*) { return o.K == 12; }},
      {"-h", "33", [](const Options& o, char*) { return o.h == 33; }},
      {"-e", "0.25", [](const Options& o, char*) { return o.e == 0.25f; }},
      {"-nhash", "4", [](const Options& o, char*) { return o.nhash == 4u; }},
      {"-ihash_st", "5", [](const Options& o, char*) { return o.ihash_st == 5u; }},
      {"-ihash_ed", "6", [](const Options& o, char*) { return o.ihash_ed == 6u; }},
      {"-blocksize", "7", [](const Options& o, char*) { return o.blocksize == 7; }},
      {"-max_cov", "8", [](const Options& o, char*) { return o.max_cov == 8; }},
      {"-min_cov", "9", [](const Options& o, char*) { return o.min_cov == 9; }},
      {"-cov", "11", [](const Options& o, char*) { return o.cov == 11; }},
      {"-st", "13", [](const Options& o, char*) { return o.read_st == 13u; }},
      {"-ed", "14", [](const Options& o, char*) { return o.read_ed == 14u; }},
      {"-st2", "15", [](const Options& o, char*) { return o.read_st2 == 15u; }},
      {"-ed2", "16", [](const Options& o, char*) { return o.read_ed2 == 16u; }},
      {"-fpre", "out/", [](const Options& o, char* v) { return o.fpre == v; }},
      {"-fsuf", "7", [](const Options& o, char* v) { return o.fsuf == v; }},
      {"-save_stats", "2", [](const Options& o, char*) { return o.save_stats; }},
      {"-h_rate", "1e-3", [](const Options& o, char*) { return o.h_rate == 0.001f; }},
  };
  for (const Case& c : cases) {
    Argv args{c.word, c.value};
    Options o(args.argc(), args.argv());
    // String options keep the argv pointer itself, not a copy.
    EXPECT_TRUE(c.holds(o, args.argv()[2])) << c.word;
  }
}

TEST(Options, ValuesConvertLikeAtoiAndAtof) {
  // Covers a sign, leading space, trailing letters, text with no digits and numbers too large for
  // 32 bits. For example, " 42x" gives 42, because conversion skips the space and stops at the x,
  // while "abc" and a lone "-" give 0.
  Argv args{"-st", "-1", "-K", "abc", "-e", "many", "-h", " 42x", "-max_cov", "+7",
            "-ed", "4294967297", "-min_cov", "-2147483649", "-blocksize", "-"};
  Options o(args.argc(), args.argv());
  // -1 wraps around in the unsigned field to 2^32 - 1.
  EXPECT_EQ(o.read_st, 4294967295u);
  EXPECT_EQ(o.K, 0);
  EXPECT_EQ(o.e, 0.0f);
  EXPECT_EQ(o.h, 42);
  EXPECT_EQ(o.max_cov, 7);
  EXPECT_EQ(o.read_ed, 1u);              // low 32 bits of 2^32 + 1
  EXPECT_EQ(o.min_cov, 2147483647);      // low 32 bits of -2^31 - 1
  EXPECT_EQ(o.blocksize, 0);
}

// The value goes through a number first, so "yes" has no digits, becomes 0 and counts as false,
// while -1 is not zero and counts as true.
TEST(Options, SaveStatsIsTrueForNonZeroNumbersOnly) {
  const struct {
    const char* value;
    bool expected;
  } cases[] = {{"2", true}, {"-1", true}, {"1", true}, {"0", false}, {"yes", false}, {"", false}};
  for (const auto& c : cases) {
    Argv args{"-save_stats", c.value};
    Options o(args.argc(), args.argv());
    EXPECT_EQ(o.save_stats, c.expected) << c.value;
  }
}

TEST(Options, PairsArePositional) {
  {
    // A lone last word has no value and is dropped, known or not.
    Argv args{"-K", "12", "-h"};
    Options o(args.argc(), args.argv());
    EXPECT_EQ(o.K, 12);
    EXPECT_EQ(o.h, 20);
  }
  {
    Argv args{"-K", "12", "bogus"};
    testing::internal::CaptureStderr();
    Options o(args.argc(), args.argv());
    // An unknown word in last place stays silent, whereas the death test below shows that one
    // followed by a value ends the program.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(o.K, 12);
  }
  {
    // A value that begins with a dash is still the value.
    Argv args{"-fpre", "-h", "-K", "-5"};
    Options o(args.argc(), args.argv());
    EXPECT_STREQ(o.fpre, "-h");
    // Still the default: the "-h" taken as the value of -fpre must not be read again as a word.
    EXPECT_EQ(o.h, 20);
    EXPECT_EQ(o.K, -5);
  }
}

// -input appends in command-line order, while -K keeps the last value given. The order matters to
// users of the list, such as the scan model, which takes the first two names as its hash file
// pair.
TEST(Options, RepeatedOptions) {
  Argv args{"-input", "a", "-K", "5", "-input", "b", "-K", "7"};
  Options o(args.argc(), args.argv());
  EXPECT_EQ(o.K, 7);
  ASSERT_EQ(o.inputFNames.size(), 2u);
  EXPECT_STREQ(o.inputFNames[0], "a");
  EXPECT_STREQ(o.inputFNames[1], "b");
}

// Gives the death tests a single call to run; its parentheses also keep the commas of the braced
// list from splitting the macro's arguments.
void parse(const std::vector<std::string>& line) {
  Argv args(line);
  Options o(args.argc(), args.argv());
}

TEST(OptionsDeathTest, UnrecognizedWordExitsWithStatus1) {
  // Whole words only, case matters: none of these is a known option word.
  for (const char* word : {"x", "-K5", "--K", "-k", "-K=5", "K", "-", ""}) {
    // The statement runs in a child process, so its exit does not end the test run. The word goes
    // into a regular expression unescaped, so a new case with special characters such as + would
    // need escaping.
    EXPECT_EXIT(parse({"-K", "3", word, "1", "-h", "5"}), testing::ExitedWithCode(1),
                "^Unrecognized option: " + std::string(word) + "\n$")
        << word;
  }
  // Words and values out of step: the value b is read as a word.
  EXPECT_EXIT(parse({"-fpre", "a", "b", "-K", "3"}), testing::ExitedWithCode(1),
              "^Unrecognized option: b\n$");
}

}  // namespace
