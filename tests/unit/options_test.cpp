// The shared option table: defaults, each word's field, values in range,
// switches, and words refused.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "cli/option_table.h"
#include "cli/option_values.h"

namespace {

// An argument vector that outlives the Options parsed from it (the record
// keeps pointers into it).
class Argv {
 public:
  // Lets a test write its words as a braced list; the work is done by the vector constructor.
  Argv(std::initializer_list<std::string> args) : Argv(std::vector<std::string>(args)) {}
  explicit Argv(const std::vector<std::string>& args) : words_{"prog"} {
    words_.insert(words_.end(), args.begin(), args.end());
    // Pointers are taken only once words_ is complete. A later insertion could move the strings,
    // and with them the characters of short ones, leaving ptrs_ dangling.
    for (std::string& w : words_) ptrs_.push_back(w.data());
    // As in main, argv[argc] is null. argc() counts words_, so this entry is not part of the
    // count.
    ptrs_.push_back(nullptr);
  }
  // A copy would get its own words_ but pointers into the strings of the source, so copying is
  // ruled out.
  Argv(const Argv&) = delete;
  Argv& operator=(const Argv&) = delete;
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

// Used for a parse without arguments and for a default-constructed Options, which must agree. The
// floats can be compared exactly, as both sides come from the same kind of constant.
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
  EXPECT_EQ(o.progress, 0u);
  EXPECT_EQ(o.unstoredFName, nullptr);
}

// The message of the OptionError that parsing line throws, or "" when it
// parses.
std::string optionError(const std::vector<std::string>& line) {
  Argv args(line);
  try {
    // Constructing the object does the parsing; only the exception matters. Any exception that is
    // not an OptionError passes through and fails the calling test.
    Options o(args.argc(), args.argv());
  } catch (const OptionError& err) {
    return err.what();
  }
  return "";
}

// The same for a given table.
std::string tableError(OptionTable& table, const std::vector<std::string>& line) {
  // args ends with this function while the table's targets live on. Text targets keep pointers
  // into args, so a caller may look at number targets afterwards but not at text ones.
  Argv args(line);
  try {
    table.parse(args.argc(), args.argv());
  } catch (const OptionError& err) {
    return err.what();
  }
  return "";
}

TEST(Options, NoArgumentsKeepDefaults) {
  // Empty braces choose the list constructor with no words, so argc is 1 and argv holds just the
  // program name.
  Argv args{};
  Options o(args.argc(), args.argv());
  expectDefaults(o);
  Options plain;
  expectDefaults(plain);
}

// Every option word reaches its own field, with its own conversion; a
// swapped or missing table entry shows up here.
TEST(Options, EachWordSetsItsField) {
  struct Case {
    const char* word;
    const char* value;
    // Receives the argv entry itself, so that text options can be compared by address; the number
    // checks ignore it.
    std::function<bool(const Options&, char* value)> holds;
  };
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
      {"-save_stats", "yes", [](const Options& o, char*) { return o.save_stats; }},
      {"-h_rate", "1e-3", [](const Options& o, char*) { return o.h_rate == 0.001f; }},
  };
  // Each case starts from a fresh Options, and its value differs from the field's default, so a
  // word that reached no field would fail. The numbers differ from each other too. A lone "-st 13"
  // parses although read_ed stays 0: the Options constructor orders no pairs.
  for (const Case& c : cases) {
    Argv args{c.word, c.value};
    Options o(args.argc(), args.argv());
    // String options keep the argv pointer itself, not a copy.
    EXPECT_TRUE(c.holds(o, args.argv()[2])) << c.word;
  }
}

// The words every program accepts and none reads: declared in the suite's
// table, not in its usage until a program lists one, and given all at once
// they leave every field a program reads at its default.
TEST(Options, TheIgnoredWordsReachNoFieldAProgramReads) {
  const std::vector<std::string> ignored = ignoredSuiteWords();
  EXPECT_EQ(ignored, (std::vector<std::string>{"-confMat", "-nhash", "-blocksize", "-min_cov", "-cov", "-save_stats",
                                                "-h_rate", "-st2", "-ed2"}));
  Options o;
  OptionTable t = suiteOptionTable(o);
  std::vector<std::string> line;
  for (const std::string& word : ignored) {
    // Being declared and being listed are separate: a word shows up in the usage only after
    // shows() was called on it.
    EXPECT_FALSE(t[word].listed) << word;
    // "1" suits all nine words, be they text, whole number, decimal or switch, so a single value
    // serves for the whole line.
    line.insert(line.end(), {word, "1"});
  }
  Argv args(line);
  t.parse(args.argc(), args.argv());
  // Shows that the words were really taken in, not skipped, before the fields below are found
  // untouched.
  for (const std::string& word : ignored) EXPECT_TRUE(t.given(word)) << word;
  EXPECT_EQ(o.readFName, nullptr);
  EXPECT_TRUE(o.inputFNames.empty());
  EXPECT_EQ(o.K, 10);
  EXPECT_EQ(o.h, 20);
  EXPECT_EQ(o.e, 0.3f);
  EXPECT_EQ(o.ihash_st, 0u);
  EXPECT_EQ(o.ihash_ed, 1u);
  EXPECT_EQ(o.max_cov, 0);
  EXPECT_EQ(o.read_st, 0u);
  EXPECT_EQ(o.read_ed, 0u);
  EXPECT_EQ(o.fpre, nullptr);
  EXPECT_EQ(o.fsuf, nullptr);
  // The table holds these and the words some program reads, nothing else.
  std::vector<std::string> want{"-read", "-input", "-K", "-h", "-e", "-ihash_st", "-ihash_ed", "-max_cov", "-st",
                                "-ed", "-fpre", "-fsuf"};
  // 12 words that programs read and 9 ignored ones make 21, the same set that EachWordSetsItsField
  // goes through.
  want.insert(want.end(), ignored.begin(), ignored.end());
  std::vector<std::string> declared = t.words();
  // Sorting both sides leaves the order of declaration free, while a missing, extra or doubled
  // word still shows.
  std::sort(want.begin(), want.end());
  std::sort(declared.begin(), declared.end());
  EXPECT_EQ(declared, want);
}

// A value is taken only when all of it is a value of its word: atoi's and
// atof's readings ("2x" as 2, "abc" as 0, "-1" as 4294967295, "0,1" as 0)
// would run with settings nobody wrote.
TEST(Options, ValuesAreTakenWholeAndInRange) {
  // The message quotes the value as typed and the range of that word. 4294967316 is 2^32 + 20 and
  // would wrap to a plausible 20 in 32 bits. "012" is decimal, not octal. Words with a range from
  // 0 refuse even "-0", while -max_cov takes negative values down to the 32-bit minimum. 1e39 is a
  // fine double but too large for a float.
  const struct {
    const char* word;
    const char* value;
    const char* error;  // "" when accepted
  } cases[] = {
      {"-K", "2x", "-K: expected a whole number from 1 to 2147483647, got \"2x\""},
      {"-K", "abc", "-K: expected a whole number from 1 to 2147483647, got \"abc\""},
      {"-K", "", "-K: expected a whole number from 1 to 2147483647, got \"\""},
      {"-K", "0", "-K: expected a whole number from 1 to 2147483647, got \"0\""},
      {"-K", "4294967316", "-K: expected a whole number from 1 to 2147483647, got \"4294967316\""},
      {"-K", " 12", "-K: expected a whole number from 1 to 2147483647, got \" 12\""},
      {"-K", "0x10", "-K: expected a whole number from 1 to 2147483647, got \"0x10\""},
      {"-K", "012", ""},
      {"-h", "-5", "-h: expected a whole number from 1 to 2147483647, got \"-5\""},
      {"-h", "4294967326", "-h: expected a whole number from 1 to 2147483647, got \"4294967326\""},
      {"-h", "2147483647", ""},
      {"-h", "+7", ""},
      {"-e", "0.1abc", "-e: expected a number from 0 to 1, got \"0.1abc\""},
      {"-e", "0,1", "-e: expected a number from 0 to 1, got \"0,1\""},
      {"-e", "nan", "-e: expected a number from 0 to 1, got \"nan\""},
      {"-e", "inf", "-e: expected a number from 0 to 1, got \"inf\""},
      {"-e", "1.5", "-e: expected a number from 0 to 1, got \"1.5\""},
      {"-e", "-0.1", "-e: expected a number from 0 to 1, got \"-0.1\""},
      {"-e", "0x1p-3", "-e: expected a number from 0 to 1, got \"0x1p-3\""},
      {"-e", ".", "-e: expected a number from 0 to 1, got \".\""},
      {"-e", "1e", "-e: expected a number from 0 to 1, got \"1e\""},
      {"-e", "abc", "-e: expected a number from 0 to 1, got \"abc\""},
      {"-e", "1", ""},
      {"-e", ".5", ""},
      {"-e", "1e-1", ""},
      {"-ihash_ed", "4294967296", "-ihash_ed: expected a whole number from 0 to 4294967295, got \"4294967296\""},
      {"-ihash_ed", "4294967295", ""},
      {"-st", "-1", "-st: expected a whole number from 0 to 4294967295, got \"-1\""},
      {"-st", "-0", "-st: expected a whole number from 0 to 4294967295, got \"-0\""},
      {"-nhash", "99999999999999999999999", "-nhash: expected a whole number from 0 to 4294967295, got \"99999999999999999999999\""},
      {"-max_cov", "-2147483648", ""},
      {"-max_cov", "-2147483649", "-max_cov: expected a whole number from -2147483648 to 2147483647, got \"-2147483649\""},
      {"-save_stats", "2", "-save_stats: expected 1, true, yes or on, or 0, false, no or off, got \"2\""},
      {"-save_stats", "OFF", ""},
      {"-h_rate", "1e39", "-h_rate: expected a number from -3.4e+38 to 3.4e+38, got \"1e39\""},
  };
  // Each pair is parsed alone, so no row can hide or cause the error of another.
  for (const auto& c : cases) EXPECT_EQ(optionError({c.word, c.value}), c.error) << c.word << " " << c.value;
}

TEST(Options, AcceptedValuesAreTheWrittenNumbers) {
  Argv args{"-max_cov", "-7", "-ed", "4294967295", "-e", "0.1", "-K", "012", "-h", "+7", "-save_stats", "On"};
  Options o(args.argc(), args.argv());
  EXPECT_EQ(o.max_cov, -7);
  EXPECT_EQ(o.read_ed, 4294967295u);
  // Compared with the float constant: 0.1f widened to double is not equal to 0.1, so a double on
  // the right would fail.
  EXPECT_EQ(o.e, 0.1f);
  EXPECT_EQ(o.K, 12);
  EXPECT_EQ(o.h, 7);
  EXPECT_TRUE(o.save_stats);
}

// Eight words are known, four for each state. Anything else is an error and does not count as off.
TEST(Options, SwitchesTakeTheirWordsInAnyCase) {
  const struct {
    const char* value;
    bool expected;
  } cases[] = {{"1", true},  {"true", true},   {"YES", true}, {"On", true},
               {"0", false}, {"False", false}, {"no", false}, {"off", false}};
  for (const auto& c : cases) {
    Argv args{"-save_stats", c.value};
    Options o(args.argc(), args.argv());
    EXPECT_EQ(o.save_stats, c.expected) << c.value;
  }
  // Abbreviations and a trailing space are refused as well. Only the presence of a message is
  // checked here; ValuesAreTakenWholeAndInRange has its exact text.
  for (const char* bad : {"2", "-1", "", "y", "enable", "1 "})
    EXPECT_NE(optionError({"-save_stats", bad}), "") << bad;
}

// Words are read in pairs, so a known word at the very end of the line has nothing to take. In the
// last line the complete "-input a" before it does not help.
TEST(Options, AWordWithoutAValueIsRefused) {
  EXPECT_EQ(optionError({"-K", "12", "-h"}), "-h: no value follows");
  EXPECT_EQ(optionError({"-K"}), "-K: no value follows");
  EXPECT_EQ(optionError({"-input", "a", "-input"}), "-input: no value follows");
}

TEST(Options, PairsArePositional) {
  // A value that begins with a dash is still the value.
  Argv args{"-fpre", "-h", "-max_cov", "-5"};
  // -fpre consumes "-h" as its value, so h keeps its default of 20 and the next word read is
  // -max_cov.
  Options o(args.argc(), args.argv());
  EXPECT_STREQ(o.fpre, "-h");
  EXPECT_EQ(o.h, 20);
  EXPECT_EQ(o.max_cov, -5);
}

// A field with one value keeps the last one given, here 7 after 5, while -input appends, and its
// files stay in the order of the line.
TEST(Options, RepeatedOptions) {
  Argv args{"-input", "a", "-K", "5", "-input", "b", "-K", "7"};
  Options o(args.argc(), args.argv());
  EXPECT_EQ(o.K, 7);
  ASSERT_EQ(o.inputFNames.size(), 2u);
  EXPECT_STREQ(o.inputFNames[0], "a");
  EXPECT_STREQ(o.inputFNames[1], "b");
}

TEST(Options, UnrecognizedWordsAreNamed) {
  // Whole words only, case matters: none of these is a known option word.
  for (const char* word : {"x", "-K5", "--K", "-k", "-K=5", "K", "-", "", "-progress"}) {
    // The word stands between two good pairs, so the parser must get past one and stop before the
    // other. "-progress" is refused although Options has a progress field: no word is declared for
    // it.
    Argv args{"-K", "3", word, "1", "-h", "5"};
    try {
      Options o(args.argc(), args.argv());
      ADD_FAILURE() << word << " was taken";
    } catch (const UnknownOption& err) {
      // what() is the bare word, without any text around it, so a caller can build its own message
      // from it.
      EXPECT_STREQ(err.what(), word);
    }
  }
  // Words and values out of step: the value b is read as a word; a lone
  // unknown last word is unknown, not a word without a value.
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"-fpre", "a", "b", "-K", "3"}, std::vector<std::string>{"b"}}) {
    Argv args(line);
    // In the first line -fpre takes "a", which leaves "b" where a word is due. In the second, "b"
    // has no value either, yet the word is looked up before a value is asked for.
    EXPECT_THROW(Options(args.argc(), args.argv()), UnknownOption);
  }
}

// The table itself: ordered pairs, what was given, the usage lines with the
// defaults of the targets, words with a special value, choices.
TEST(OptionTable, OrderedPairsAreCheckedAfterTheWalk) {
  // The end not given counts with its default, so "-st 5" alone is compared with 0. In the last
  // row the range is 4 to 3 until the second -ed arrives; a check made during the walk would
  // refuse it. Equal ends are accepted.
  const struct {
    std::vector<std::string> line;
    std::string error;
  } cases[] = {
      {{"-st", "5", "-ed", "3"}, "-st 5 -ed 3: the range ends before it starts (-st may not exceed -ed)"},
      {{"-st", "5"}, "-st 5 -ed 0: the range ends before it starts (-st may not exceed -ed)"},
      {{"-ed", "3", "-st", "3"}, ""},
      {{"-ed", "3", "-st", "4", "-ed", "4"}, ""},
  };
  for (const auto& c : cases) {
    // The table writes into the fields of o, so o is declared first and outlives it. A new pair
    // per row keeps values from leaking into the next.
    Options o;
    OptionTable t = suiteOptionTable(o);
    t.ordered("-st", "-ed");
    EXPECT_EQ(tableError(t, c.line), c.error);
  }
}

// 64-bit targets take values past 32 bits, and their pairs are ordered.
TEST(OptionTable, WideWholeNumbers) {
  // 2^32 is the smallest value that 32 bits cannot hold; a narrowed target would read it as 0.
  const uint64_t top = uint64_t{1} << 32;
  const struct {
    std::vector<std::string> line;
    uint64_t st, ed;
    std::string error;
  } cases[] = {
      {{}, 0, top, ""},
      {{"-lo", "4294967295", "-hi", "4294967296"}, 4294967295u, top, ""},
      {{"-lo", "7", "-hi", "7"}, 7, 7, ""},
      {{"-lo", "4294967296"}, top, top, ""},
      {{"-hi", "4294967297"}, 0, top, "-hi: expected a whole number from 0 to 4294967296, got \"4294967297\""},
      {{"-lo", "x"}, 0, top, "-lo: expected a whole number from 0 to 4294967296, got \"x\""},
      {{"-lo", "9", "-hi", "8"}, 9, 8, "-lo 9 -hi 8: the range ends before it starts (-lo may not exceed -hi)"},
  };
  for (const auto& c : cases) {
    uint64_t lo = 0, hi = top;
    OptionTable t;
    t.whole("-lo", &lo, 0, int64_t{1} << 32);
    t.whole("-hi", &hi, 0, int64_t{1} << 32).shows("N", "the end");
    t.ordered("-lo", "-hi");
    // -lo was declared without shows() and so is missing here. The default is the value hi holds
    // before parsing.
    EXPECT_EQ(t.help(), "  -hi N           the end (default 4294967296)\n");
    const std::string error = tableError(t, c.line);
    EXPECT_EQ(error, c.error);
    // After an error the targets are not compared: words before the bad one may already have been
    // stored.
    if (error.empty()) {
      EXPECT_EQ(lo, c.st);
      EXPECT_EQ(hi, c.ed);
    }
  }
}

TEST(OptionTable, GivenWordsAndTheirLastValues) {
  Options o;
  OptionTable t = suiteOptionTable(o);
  Argv args{"-ihash_ed", "1", "-e", "0.10", "-e", "0.2"};
  t.parse(args.argc(), args.argv());
  EXPECT_TRUE(t.given("-ihash_ed"));  // given, though equal to the default
  EXPECT_FALSE(t.given("-ed"));
  // value() returns the text as typed in the last occurrence, not the converted number, and null
  // for a word that was not given.
  EXPECT_STREQ(t.value("-e"), "0.2");
  EXPECT_EQ(t.value("-ed"), nullptr);
}

TEST(OptionTable, UsageListsTheShownWordsWithTheTargetsDefaults) {
  // The initial values double as the defaults in the usage text, so changing one changes the
  // expected help below.
  struct Settings {
    unsigned jobs = 3;
    float rate = 0.25f;
    int bound = -1;
    bool keep = false;
    std::string name = "overlaps";
    const char* format = "tsv";
    // A null text has no default to show, so the line for -path ends without one.
    char* path = nullptr;
  } s;
  OptionTable t;
  t.whole("-jobs", &s.jobs, 1, 10).shows("N", "jobs at once");
  t.decimal("-rate", &s.rate, 0, 1);  // accepted, not listed
  // -1 lies outside 0 to 100, so only the word "auto" can produce it. The usage turns the value
  // back into that word and prints "default auto".
  t.whole("-bound", &s.bound, 0, 100).orWord("auto", -1).shows("N|auto", "the bound");
  t.text("-name", &s.name).shows("TEXT", "a name");
  t.choice("-format", &s.format, {"tsv", "paf"}).shows("F", "the format");
  t.text("-path", &s.path).shows("FILE", "a path");
  // defaultIs() sets the text of the default, here "no" for a false switch.
  t.flag("-keep", &s.keep).shows("0|1", "keep it").defaultIs("no");
  // Shares its target with -jobs, hence the same default of 3. The word is too wide for the left
  // column, so its text starts on the next line.
  t.whole("-a-very-long-word", &s.jobs, 1, 10).shows("N", "text that is long enough to need a second line of its own when wrapped at the usual width");
  // Texts begin after 18 characters. The first wrapped line is 75 wide and would be 80 with the
  // next word. The parse comes later, as it overwrites the targets that hold the defaults.
  EXPECT_EQ(t.help(),
            "  -jobs N         jobs at once (default 3)\n"
            "  -bound N|auto   the bound (default auto)\n"
            "  -name TEXT      a name (default overlaps)\n"
            "  -format F       the format (default tsv)\n"
            "  -path FILE      a path\n"
            "  -keep 0|1       keep it (default no)\n"
            "  -a-very-long-word N\n"
            "                  text that is long enough to need a second line of its own\n"
            "                  when wrapped at the usual width (default 3)\n");

  // A number after the special word replaces it: the last -bound wins, whichever form it has.
  Argv args{"-bound", "auto", "-format", "paf", "-rate", "1", "-bound", "7"};
  t.parse(args.argc(), args.argv());
  EXPECT_EQ(s.bound, 7);
  EXPECT_STREQ(s.format, "paf");
  EXPECT_EQ(s.rate, 1.0f);
  Argv autoBound{"-bound", "auto"};
  // A table can parse a second line; the targets start from what the first one left, so "auto"
  // must turn the 7 back into -1.
  t.parse(autoBound.argc(), autoBound.argv());
  EXPECT_EQ(s.bound, -1);
  Argv badChoice{"-format", "sam"};
  EXPECT_THROW(t.parse(badChoice.argc(), badChoice.argv()), OptionError);
}

TEST(OptionTable, AWordCanBeTakenOutAndDeclaredAgain) {
  Options o;
  OptionTable t = suiteOptionTable(o);
  int bound = 0;
  // Needed before the new declaration: declaring a word that is still in the table throws, as the
  // -K line at the end shows.
  t.remove("-max_cov");
  t.whole("-max_cov", &bound, 0, 10).orWord("auto", -1);
  Argv args{"-max_cov", "auto"};
  t.parse(args.argc(), args.argv());
  EXPECT_EQ(bound, -1);
  // The word now writes to bound alone; the field it was first tied to stays untouched.
  EXPECT_EQ(o.max_cov, 0);
  // A clash of declarations is a mistake in the program, not on the command line, hence
  // logic_error and not OptionError.
  EXPECT_THROW(t.whole("-K", &bound, 0, 1), std::logic_error);
}

TEST(OptionTable, TheFramesWordsCannotBeDeclared) {
  // runProgram answers them alone on the line; no program may mean
  // something else by them.
  OptionTable t;
  bool on = false;
  for (const char* word : {"--help", "--version", "-V"}) EXPECT_THROW(t.flag(word, &on), std::logic_error) << word;
  // Case matters here too: "-V" is reserved, "-v" is free.
  EXPECT_NO_THROW(t.flag("-v", &on));
}

TEST(OptionValues, StrictConversions) {
  // Both limits belong to the range, even at the ends of 64 bits. One more than the maximum,
  // below, must give no value and may not wrap or be clamped.
  EXPECT_EQ(strictWhole("9223372036854775807", INT64_MIN, INT64_MAX), INT64_MAX);
  EXPECT_EQ(strictWhole("-9223372036854775808", INT64_MIN, INT64_MAX), INT64_MIN);
  EXPECT_EQ(strictWhole("9223372036854775808", INT64_MIN, INT64_MAX), std::nullopt);
  // A sign needs at least one digit after it.
  EXPECT_EQ(strictWhole("-", 0, 10), std::nullopt);
  EXPECT_EQ(strictWhole("+", 0, 10), std::nullopt);
  EXPECT_EQ(strictWhole("10", 0, 10), 10);
  EXPECT_EQ(strictWhole("11", 0, 10), std::nullopt);
  EXPECT_EQ(strictWhole("-3", -3, 10), -3);
  EXPECT_EQ(strictWhole("-4", -3, 10), std::nullopt);
  EXPECT_EQ(strictDecimal("1e-400", 0, 1), std::nullopt);  // underflows: not the written value
  EXPECT_EQ(strictDecimal("5.", 0, 10), 5.0);
  // Digits may be missing on one side of the point: .5 times 10 is 5, which a double holds
  // exactly.
  EXPECT_EQ(strictDecimal("+.5e+1", 0, 10), 5.0);
  // Past the largest double, about 1.8e308, so the conversion itself overflows and gives no value.
  EXPECT_EQ(strictDecimal("1e309", -1e308, 1e308), std::nullopt);
  EXPECT_EQ(strictSwitch("TRUE"), true);
  // Switch words are compared as text: "00" is zero as a number but is not the word "0".
  EXPECT_EQ(strictSwitch("00"), std::nullopt);
}

}  // namespace
