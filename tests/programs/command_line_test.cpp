// Every program's command line, run as the user runs it: malformed option
// values and words without values are refused before any file is opened,
// unknown words name the program, ranges left at defaults that cover next
// to nothing warn, switches take their words, "-o -" is standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/olapkit_version.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// A command line whose files do not exist, so that any step past the
// options would fail on them; more words go after it (a later word wins).
std::vector<std::string> baseArgs(const std::string& program, const TempDir& dir) {
  // One missing path stands in for every input. The directory stays empty, so tests can check that
  // nothing was written simply by listing it.
  const std::string f = dir.file("absent");
  const std::string pre = dir.file("out_");
  // -ihash_ed is given, as is -ed for olapfuse below, because leaving the end of the range at its
  // default prints a warning, and the tests compare standard error as a whole.
  if (program == "olapscan" || program == "olaptune")
    return {"-input", f, "-input", f, "-read", f, "-fpre", pre, "-fsuf", "s", "-ihash_ed", "2"};
  if (program == "olapfuse") return {"-read", f, "-input", f, "-fpre", pre, "-fsuf", "s", "-ed", "1"};
  if (program == "kmerfuse") return {"-input", f, "-input", f, "-fpre", pre, "-fsuf", "s"};
  if (program == "kmerbuild") return {"-read", f, "-K", "4", "-fpre", pre};
  if (program == "readpack") return {"-input", f, "-fpre", pre};
  if (program == "olapplan") return {"-input", f, "-input", f, "-read", f};
  if (program == "olapdump") return {"-input", f, "-read", f};
  // Any name not handled above ends up here, so a new program needs its own line or it is run with
  // olaprun's words.
  return {"-input", f, "-fpre", pre};  // olaprun
}

// Used by the tests for unknown words and for the version. The test of the suite's shared words
// has its own list, which leaves out olaprun.
const char* const kPrograms[] = {"olapscan", "olaptune", "olapfuse", "kmerfuse", "kmerbuild",
                                 "readpack", "olapplan", "olapdump", "olaprun"};

TEST(CommandLine, MalformedOptionsAreRefusedBeforeAnyFileIsOpened) {
  // Some numbers are chosen to catch a value cut down to 32 bits: 4294967326 is 2^32 + 30 and
  // would turn into a harmless 30, 4294967316 would turn into 20, and 4294967296 into 0. Each
  // message is compared in full, so new wording in the option table has to be repeated here.
  const struct {
    const char* program;
    std::vector<std::string> more;
    std::string message;  // the first line, after "PROGRAM: "
  } cases[] = {
      {"readpack", {"-revcomp"}, "-revcomp: no value follows"},
      {"readpack", {"-revcomp", "2"}, "-revcomp: expected 1, true, yes or on, or 0, false, no or off, got \"2\""},
      {"olapscan", {"-h"}, "-h: no value follows"},
      {"olapscan", {"-h", "abc"}, "-h: expected a whole number from 1 to 2147483647, got \"abc\""},
      {"olapscan", {"-h", "-5"}, "-h: expected a whole number from 1 to 2147483647, got \"-5\""},
      {"olapscan", {"-h", "4294967326"}, "-h: expected a whole number from 1 to 2147483647, got \"4294967326\""},
      {"olapscan", {"-e", "abc"}, "-e: expected a number from 0 to 1, got \"abc\""},
      {"olapscan", {"-e", "0,1"}, "-e: expected a number from 0 to 1, got \"0,1\""},
      {"olapscan", {"-e", "0.1abc"}, "-e: expected a number from 0 to 1, got \"0.1abc\""},
      {"olapscan", {"-e", "nan"}, "-e: expected a number from 0 to 1, got \"nan\""},
      {"olapscan", {"-e", "1.5"}, "-e: expected a number from 0 to 1, got \"1.5\""},
      {"olapscan", {"-K", "4294967316"}, "-K: expected a whole number from 1 to 2147483647, got \"4294967316\""},
      {"olapscan", {"-ihash_ed", "4294967296"},
       "-ihash_ed: expected a whole number from 0 to 4294967295, got \"4294967296\""},
      {"olapscan", {"-ihash_st", "5", "-ihash_ed", "3"},
       "-ihash_st 5 -ihash_ed 3: the range ends before it starts (-ihash_st may not exceed -ihash_ed)"},
      {"olapscan", {"-max_cov", "2.5"},
       "-max_cov: expected a whole number from -2147483648 to 2147483647, got \"2.5\""},
      {"olapscan", {"-progress", "-1"}, "-progress: expected a whole number from 0 to 4294967295, got \"-1\""},
      {"olaptune", {"-e", "inf"}, "-e: expected a number from 0 to 1, got \"inf\""},
      {"olaptune", {"-st", "5", "-ed", "3"}, "-st 5 -ed 3: the range ends before it starts (-st may not exceed -ed)"},
      {"olaptune", {"-st", "-1"}, "-st: expected a whole number from 0 to 4294967295, got \"-1\""},
      {"olapfuse", {"-st", "5", "-ed", "3"}, "-st 5 -ed 3: the range ends before it starts (-st may not exceed -ed)"},
      {"olapfuse", {"-ed", "2x"}, "-ed: expected a whole number from 0 to 4294967295, got \"2x\""},
      {"kmerbuild", {"-K", "2x"}, "-K: expected a whole number from 1 to 2147483647, got \"2x\""},
      {"kmerbuild", {"-st", "5", "-ed", "3"}, "-st 5 -ed 3: the range ends before it starts (-st may not exceed -ed)"},
      // A word the program does not read is still a word with a value.
      {"kmerfuse", {"-h", "abc"}, "-h: expected a whole number from 1 to 2147483647, got \"abc\""},
      {"kmerfuse", {"-save_stats", "maybe"},
       "-save_stats: expected 1, true, yes or on, or 0, false, no or off, got \"maybe\""},
      {"olapplan", {"-shards", "0"}, "-shards: expected a whole number from 1 to 4294967295, got \"0\""},
      {"olapplan", {"-max_cov", "-3"}, "-max_cov: expected a whole number from 0 to 715827882 or \"auto\", got \"-3\""},
      {"olapdump", {"-format", "sam"}, "-format: expected tsv, paf, summary, gfa, contained or report, got \"sam\""},
      {"olapdump", {"-revcomp", "yes please"},
       "-revcomp: expected 1, true, yes or on, or 0, false, no or off, got \"yes please\""},
      {"olapdump", {"-o"}, "-o: no value follows"},
      {"olaprun", {"-j", "0"}, "-j: expected a whole number from 1 to 4096, got \"0\""},
      {"olaprun", {"-parts", "1.5"}, "-parts: expected a whole number from 1 to 4096, got \"1.5\""},
      {"olaprun", {"-merges", ""}, "-merges: expected a whole number from 1 to 4096, got \"\""},
      {"olaprun", {"-keep", "2"}, "-keep: expected 1, true, yes or on, or 0, false, no or off, got \"2\""},
      {"olaprun", {"-e", "0,1"}, "-e: expected a number from 0 to 1, got \"0,1\""},
      {"olaprun", {"-K"}, "-K: no value follows"},
      {"olaprun", {"-memory", "12X"},
       "-memory: \"12X\" is not a size (give a whole number of bytes, or one with K, M or G, such as 800M or 12G)"},
      {"olaprun", {"-memory", "1.5G"},
       "-memory: \"1.5G\" is not a size (give a whole number of bytes, or one with K, M or G, such as 800M or 12G)"},
      {"olaprun", {"-memory", "0M"}, "-memory: 0 bytes leave nothing to work in"},
  };
  for (const auto& c : cases) {
    const std::string program = c.program;
    SCOPED_TRACE(program + " " + c.message);
    TempDir dir;
    std::vector<std::string> args = baseArgs(program, dir);
    // The tested words go last for two reasons: they override the good values before them, and a
    // word such as -h with nothing after it really is the end of the line.
    args.insert(args.end(), c.more.begin(), c.more.end());
    RunResult r = runTool(program, args);
    EXPECT_EQ(r.status, 1);
    // No signal means that the program ended by itself with status 1 and did not crash.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "");
    // Compared whole. The input files do not exist, so a program that tried to open one before
    // checking its options would print something else.
    EXPECT_EQ(r.err, program + ": " + c.message + "\n" + program + ": see " + program +
                         " --help for the option words and their values\n");
    // The output prefix lies in this directory too, so an empty listing shows that no output was
    // started.
    EXPECT_TRUE(dir.list().empty());
  }
}

TEST(CommandLine, AnUnknownWordNamesTheProgram) {
  for (const std::string program : kPrograms) {
    TempDir dir;
    std::vector<std::string> args = baseArgs(program, dir);
    args.insert(args.end(), {"-bogus", "1"});
    RunResult r = runTool(program, args);
    EXPECT_EQ(r.status, 1) << program;
    // The first line comes without the program's name and the second one begins with it; both are
    // part of what is checked.
    EXPECT_EQ(r.err, "Unrecognized option: -bogus\n" + program + ": -bogus is not an option word of " +
                         program + "; see " + program + " --help\n");
    // Last on the line it is still an unknown word, not a word without a value.
    r = runTool(program, {"-bogus"});
    // Only the start is compared. It is enough to tell an unknown word from the "no value follows"
    // message that a known word would get in this place.
    EXPECT_EQ(r.err.rfind("Unrecognized option: -bogus\n", 0), 0u) << r.err;
    EXPECT_TRUE(dir.list().empty());
  }
}

TEST(CommandLine, EveryProgramTellsTheSuitesVersion) {
  for (const std::string program : kPrograms) {
    for (const char* word : {"--version", "-V"}) {
      SCOPED_TRACE(program + " " + word);
      RunResult r = runTool(program, {word});
      EXPECT_EQ(r.status, 0);
      // Built from kOlapkitVersion, so a new version number needs no change here.
      EXPECT_EQ(r.out, program + " (olapkit) " + kOlapkitVersion + "\n");
      EXPECT_EQ(r.err, "");
    }
  }
}

// olaprun also takes -version, as tools of its kind do; the core programs
// keep refusing the word.
TEST(CommandLine, OlaprunTellsItsVersionForASingleDash) {
  RunResult r = runTool("olaprun", {"-version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("olaprun (olapkit) ") + kOlapkitVersion + "\n");
  EXPECT_EQ(r.err, "");
  for (const std::string program : {"olapscan", "olaptune", "kmerfuse", "olapfuse"}) {
    r = runTool(program, {"-version"});
    EXPECT_EQ(r.status, 1) << program;
    EXPECT_EQ(r.err.rfind("Unrecognized option: -version\n", 0), 0u) << program << ": " << r.err;
  }
}

TEST(CommandLine, TheSuiteWordsAreAcceptedWhereTheyAreNotRead) {
  // -confMat, -nhash and the like reach no program, but scripts pass them;
  // the missing files are what stops the run.
  for (const std::string program : {"olapscan", "olaptune", "olapfuse", "kmerfuse", "kmerbuild", "readpack",
                                    "olapplan", "olapdump"}) {
    TempDir dir;
    std::vector<std::string> args = baseArgs(program, dir);
    // -blocksize is followed by -1, which has to be taken as its value even though it begins with
    // a dash.
    args.insert(args.end(), {"-confMat", "m", "-nhash", "3", "-blocksize", "-1", "-min_cov", "2", "-cov",
                             "5", "-save_stats", "1", "-h_rate", "0.5", "-st2", "0", "-ed2", "9"});
    RunResult r = runTool(program, args);
    EXPECT_EQ(r.status, 1) << program;
    // Both ways of refusing a command line contain "option", in "Unrecognized option" and in "for
    // the option words", so its absence shows that all words were accepted. The check after it
    // shows that the run got as far as the missing file.
    EXPECT_EQ(r.err.find("option"), std::string::npos) << program << ": " << r.err;
    EXPECT_NE(r.err.find(dir.file("absent")), std::string::npos) << program << ": " << r.err;
  }
}

TEST(CommandLine, UsageShowsTheDefaultsOfTheTable) {
  // The lines are matched with their exact spaces and line breaks, so moving a column in the help
  // text breaks them.
  const struct {
    const char* program;
    const char* line;
  } cases[] = {
      {"olapscan", "  -h N            minimum overlap in bases, at least 1 (default 20)\n"},
      {"olapscan", "  -e X            largest fraction of mismatching bases in the overlap, 0 to 1\n"
                   "                  (default 0.3)\n"},
      {"olaptune", "  -ihash_ed N     end of the range, not included; give it: the default scans\n"
                   "                  one k-mer (default 1)\n"},
      {"olapplan", "  -shards S       olapscan runs (hash-id ranges), 1 or more (default 1)\n"},
      {"olaprun", "  -K N            k-mer length (default 20)\n"},
      {"olaprun", "(default auto)\n"},
      {"olapdump", "  -format FORMAT  tsv, paf, summary, gfa, contained or report (default tsv)\n"},
      {"kmerbuild", "(default 10)"},
  };
  for (const auto& c : cases) {
    RunResult r = runTool(c.program, {"--help"});
    EXPECT_EQ(r.status, 0);
    // A search and not a comparison, so an entry can be just a piece of a line, as "(default
    // auto)" is. It passes wherever in the help text the piece stands.
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.program << ":\n" << r.out;
  }
}

// A small good data set: reads, their k-mer table and a list file.
struct GoodFiles {
  // Members are set up in the order they are declared, so dir has to stay first: the paths are
  // made from it. It is also destroyed last.
  TempDir dir;
  std::vector<std::string> reads = randomReads(7, 6, 30, 30);
  std::string readFile = dir.file("reads.bin"), hash = dir.file("k.hash"), index = dir.file("k.index"),
              list = dir.file("in.list");
  size_t entries = 0;
  GoodFiles() {
    writeBytes(readFile, readFileBytes(reads));
    // Both table files are made from this one table, for k-mers of 8 bases. The hash and index
    // files are read as a pair, so they must not come from different reads or lengths.
    const std::vector<KmerEntry> table = kmerTable(reads, 8);
    entries = table.size();
    HashPairBytes pair = hashPairBytes(table);
    writeBytes(hash, pair.hash);
    writeBytes(index, pair.index);
    writeBytes(list, listFileBytes({{0, {{0, 0, 0}}}, {2, {{2, 0, 0}}}}));
  }
};

TEST(CommandLine, RangesLeftAtTheirDefaultsWarnOnce) {
  GoodFiles g;
  const std::string pre = g.dir.file("o_");
  // The cases work in pairs. Run "a" leaves out -ihash_ed and warns, while run "b" gives the same
  // value, 1, and stays silent; "d" and "e" do this for olapfuse with -ed 0. So the warning
  // depends on whether the word was given and not on its value. In run "c" the default end of 1
  // meets a start of 1, which covers no k-mer.
  const struct {
    const char* program;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"olapscan", {"-input", g.hash, "-input", g.index, "-read", g.readFile, "-fpre", pre, "-fsuf", "a"},
       "olapscan: warning: -ihash_ed not given: scanning hash ids 0 to 1 only (one k-mer); -ihash_ed N sets "
       "the end of the range\n"},
      {"olapscan",
       {"-input", g.hash, "-input", g.index, "-read", g.readFile, "-fpre", pre, "-fsuf", "b", "-ihash_ed", "1"},
       ""},
      {"olaptune",
       {"-input", g.hash, "-input", g.index, "-read", g.readFile, "-fpre", pre, "-fsuf", "c", "-ihash_st", "1",
        "-ed", "3"},
       "olaptune: warning: -ihash_ed not given: scanning hash ids 1 to 1 only (no k-mer); -ihash_ed N sets "
       "the end of the range\n"},
      {"olapfuse", {"-read", g.readFile, "-input", g.list, "-fpre", pre, "-fsuf", "d"},
       "olapfuse: warning: -ed not given: merging read ids 0 to 0 only (no read, so the list file is empty); "
       "-ed N sets the end of the read range\n"},
      {"olapfuse", {"-read", g.readFile, "-input", g.list, "-fpre", pre, "-fsuf", "e", "-ed", "0"}, ""},
  };
  for (const auto& c : cases) {
    RunResult r = runTool(c.program, c.args);
    EXPECT_EQ(r.status, 0) << c.program << ": " << r.err;
    // Full equality also shows that the warning is printed once and that nothing else is.
    EXPECT_EQ(r.err, c.err) << c.program;
  }
  // The defaults themselves stay: one k-mer scanned, no read merged.
  EXPECT_EQ(readBytes(g.dir.file("o_neighbors_a.list")), readBytes(g.dir.file("o_neighbors_b.list")));
  // Ids 0 to 0 cover no read because the end is not included, so the merged list has no bytes even
  // though the input list has entries.
  EXPECT_EQ(readBytes(g.dir.file("o_neighbors_d.list")), "");
}

TEST(CommandLine, SwitchesTakeTheirWords) {
  TempDir dir;
  writeBytes(dir.file("in.fa"), ">a\nACGTACGTAA\n>b\nCCGTACGTAG\n");
  // The mixed spellings show that upper and lower case are treated alike.
  for (const std::string value : {"1", "true", "YES", "on", "0", "false", "No", "OFF"}) {
    const std::string pre = dir.file(value + "_");
    RunResult r = runTool("readpack", {"-input", dir.file("in.fa"), "-fpre", pre, "-revcomp", value});
    ASSERT_EQ(r.status, 0) << value << ": " << r.err;
    // Lists the spellings exactly as the loop has them. A new word for "on" has to be added here
    // too, or it is expected to leave the reads single.
    const bool on = value == "1" || value == "true" || value == "YES" || value == "on";
    // The read count leads the read file: complements double it.
    std::string count;
    // The input has two reads, so the count is 2, or 4 with a complement for each. Only the first
    // eight bytes of the file are compared.
    putU64(count, on ? 4 : 2);
    EXPECT_EQ(readBytes(pre + "reads.bin").substr(0, 8), count) << value;
  }
}

TEST(CommandLine, OlapdumpWritesADashToStandardOutput) {
  GoodFiles g;
  RunResult plain = runTool("olapdump", {"-input", g.list, "-read", g.readFile});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Without this, two empty outputs would count as equal below.
  ASSERT_NE(plain.out, "");
  // A file named "-" may already lie in the working directory. Comparing before and after tests
  // only whether this run made one.
  const bool dashBefore = fileExists("-");
  RunResult dash = runTool("olapdump", {"-input", g.list, "-read", g.readFile, "-o", "-"});
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, plain.out);
  EXPECT_EQ(fileExists("-"), dashBefore);
}

}  // namespace
