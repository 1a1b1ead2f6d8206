// olapdump end to end: the table, PAF checked against the reads themselves,
// the summary figures, and every way the inputs or the output can fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/olapkit_version.h"
#include "pipe_reader.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// A final newline gives no extra row. An empty line gives a row with no fields, an empty field
// between two tabs is kept, and a tab at the very end of a line adds no empty field, because
// getline stops at the end of the stream.
std::vector<std::vector<std::string>> rows(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream f(line);
    std::string field;
    while (std::getline(f, field, '\t')) fields.push_back(field);
    out.push_back(fields);
  }
  return out;
}

// A read file, a list file and a names file in a fresh folder.
struct Inputs {
  // Has to stay the first member: the three paths below are initialized from it, and members are
  // initialized in the order of their declaration.
  TempDir dir;
  std::string reads = dir.file("reads.bin");
  std::string list = dir.file("in.list");
  std::string names = dir.file("reads.names");

  // All three files are written even when nameLines is empty, so a test that lists the folder
  // expects exactly these three names. A test that needs a wide, cut or otherwise raw list
  // overwrites the list file after construction.
  Inputs(const std::vector<std::string>& readTexts, const std::vector<ListRecord>& records,
         const std::string& nameLines = "") {
    writeBytes(reads, readFileBytes(readTexts));
    writeBytes(list, listFileBytes(records));
    writeBytes(names, nameLines);
  }
  // The names file is not passed here: a test that wants names adds -names itself. The words in
  // more follow the two inputs, so a second -input given there reaches the tool as a repeated
  // option.
  std::vector<std::string> args(std::vector<std::string> more = {}) const {
    std::vector<std::string> a{"-input", list, "-read", reads};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
};

// Reads of lengths 30, 30, 10 and 25, with entries at positive, negative and
// zero offsets, a contained read and self entries.
const std::vector<std::string> kFourReads = {std::string(30, 'A'), std::string(30, 'C'),
                                             std::string(10, 'G'), std::string(25, 'T')};
// An entry is {neighbor, offset, mismatches}, and the entry seen from the other side has the
// negated offset: 0 lists 1 at 5, so 1 lists 0 at -5. The reads hold one letter each, so counts
// such as 2 in 25 bases are not their true differences. The expected outputs repeat the count
// recorded in the list.
const std::vector<ListRecord> kFourList = {
    {0, {{0, 0, 0}, {1, 5, 2}, {2, 5, 1}, {3, 0, 0}}},
    {1, {{0, -5, 2}}},
    {2, {{0, -5, 1}}},
    {3, {{0, 0, 0}, {3, 0, 0}}},
};

TEST(Olapdump, TableShowsEveryEntryWithItsOverlap) {
  Inputs in(kFourReads, kFourList);
  RunResult r = runTool("olapdump", in.args());
  // A failed run stops the test here and prints the tool's own message, before the output
  // comparison could bury it.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Overlaps from the lengths: offset 5 on 30 and 30 bases leaves 25; on 30
  // and 10 the whole 10; offset -5 mirrors it; offset 0 on 30 and 25 gives 25.
  EXPECT_EQ(r.out,
            "0\t0\t0\t0\t30\n"
            "0\t1\t5\t2\t25\n"
            "0\t2\t5\t1\t10\n"
            "0\t3\t0\t0\t25\n"
            "1\t0\t-5\t2\t25\n"
            "2\t0\t-5\t1\t10\n"
            "3\t0\t0\t0\t25\n"
            "3\t3\t0\t0\t25\n");
  // "-format tsv" is the default, and -o gives the same bytes in a file.
  RunResult named = runTool("olapdump", in.args({"-format", "tsv", "-o", in.dir.file("out.tsv")}));
  // With -o the lines must go to the file alone, so standard output is expected to be empty.
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "");
  EXPECT_EQ(readBytes(in.dir.file("out.tsv")), r.out);
}

TEST(Olapdump, AssemblyViewsOfTheFourReads) {
  // Read 0 (30 bases) dovetails with read 1 at offset 5 and holds reads 2
  // (at 5) and 3 (at 0); the names are valid segment names.
  Inputs in(kFourReads, kFourList, "a\nb\nc\nd\n");
  // The link's 25M is 30 - 5 bases. Read 2 fits whole into read 0 at 5 (5 + 10 <= 30), as does
  // read 3 at 0 (25 <= 30), so both become C lines. The self entries of reads 0 and 3 give no GFA
  // line, but the table with "-pairs once" keeps them and drops only the second view of a pair,
  // such as 3 with 0.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-format", "gfa", "-pairs", "once", "-gfa_seq", "0"},
       "H\tVN:Z:1.0\n"
       "S\ta\t*\tLN:i:30\nS\tb\t*\tLN:i:30\nS\tc\t*\tLN:i:10\nS\td\t*\tLN:i:25\n"
       "L\ta\t+\tb\t+\t25M\tNM:i:2\n"
       "C\ta\t+\tc\t+\t5\t10M\tNM:i:1\n"
       "C\ta\t+\td\t+\t0\t25M\tNM:i:0\n"},
      // From both sides: read 1's entry gives the same link, read 2's and
      // read 3's the same containments.
      {{"-format", "gfa", "-gfa_seq", "0", "-o", "-"},
       "H\tVN:Z:1.0\n"
       "S\ta\t*\tLN:i:30\nS\tb\t*\tLN:i:30\nS\tc\t*\tLN:i:10\nS\td\t*\tLN:i:25\n"
       "L\ta\t+\tb\t+\t25M\tNM:i:2\n"
       "C\ta\t+\tc\t+\t5\t10M\tNM:i:1\n"
       "C\ta\t+\td\t+\t0\t25M\tNM:i:0\n"
       "L\ta\t+\tb\t+\t25M\tNM:i:2\n"
       "C\ta\t+\tc\t+\t5\t10M\tNM:i:1\n"
       "C\ta\t+\td\t+\t0\t25M\tNM:i:0\n"},
      {{"-format", "contained"}, "c\nd\n"},
      {{"-format", "tsv", "-pairs", "once"}, "0\t0\t0\t0\t30\n0\t1\t5\t2\t25\n0\t2\t5\t1\t10\n0\t3\t0\t0\t25\n3\t3\t0\t0\t25\n"},
  };
  for (const auto& c : cases) {
    // Each case gets the names, the tsv one too, whose expected lines still show ids: the table
    // does not use names.
    std::vector<std::string> args = in.args({"-names", in.names});
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = runTool("olapdump", args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The second word of each case is its format, which labels a failure.
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
  // Names that repeat cannot name segments: the run stops, naming the read.
  writeBytes(in.names, "a\nb\na\nd\n");
  // Read ids count from 0, so the third line, the second "a", belongs to read 2.
  RunResult r = runTool("olapdump", in.args({"-names", in.names, "-format", "gfa", "-o", in.dir.file("g.gfa")}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("read 2: its name \"a\" is an earlier read's too"), std::string::npos) << r.err;
  // The refusal must not leave a partial graph under the output name.
  EXPECT_FALSE(fileExists(in.dir.file("g.gfa")));
}

TEST(Olapdump, TableKeepsTheFirstOfARepeatedNeighborAsTheLoaderDoes) {
  // Neighbor 3 comes twice, first as (0, 0) and then as (1, 1), with neighbor 1 between them. The
  // output must hold 3 once, with the first values, and be ordered by neighbor id although the
  // record is not.
  Inputs in(kFourReads, {{0, {{3, 0, 0}, {1, 5, 2}, {3, 1, 1}}}});
  RunResult r = runTool("olapdump", in.args());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\t1\t5\t2\t25\n0\t3\t0\t0\t25\n");
}

TEST(Olapdump, PafOfForwardReads) {
  struct Case {
    const char* name;
    std::string names;  // the names file, empty for none
    std::vector<std::string> expectedNames;
  };
  // The second case also covers line ends: "r2\r" loses its carriage return, "r1 x" keeps its
  // space, and the last name counts although no newline follows it.
  const Case cases[] = {
      {"without names", "", {"0", "1", "2", "3"}},
      {"with names", "r0\nr1 x\nr2\r\nr3", {"r0", "r1 x", "r2", "r3"}},
      {"an empty name line gives the id", "r0\n\nr2\nr3\n", {"r0", "1", "r2", "r3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in(kFourReads, kFourList, c.names);
    std::vector<std::string> args = in.args({"-format", "paf"});
    // Without this condition the first case would pass an empty names file, which is not the same
    // as passing no names.
    if (!c.names.empty()) args.insert(args.end(), {"-names", in.names});
    RunResult r = runTool("olapdump", args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Traced for read 0 with read 1 at offset 5: the query interval is 5..30, the target's 0..25,
    // the block 25 bases and the matches 25 - 2 = 23. The mirrored entry at -5 swaps the two
    // intervals.
    const auto& n = c.expectedNames;
    // Self entries are left out; qstart = max(o, 0), tstart = max(-o, 0).
    const std::vector<std::vector<std::string>> expected = {
        {n[0], "30", "5", "30", "+", n[1], "30", "0", "25", "23", "25", "255", "NM:i:2", "cg:Z:25M"},
        {n[0], "30", "5", "15", "+", n[2], "10", "0", "10", "9", "10", "255", "NM:i:1", "cg:Z:10M"},
        {n[0], "30", "0", "25", "+", n[3], "25", "0", "25", "25", "25", "255", "NM:i:0", "cg:Z:25M"},
        {n[1], "30", "0", "25", "+", n[0], "30", "5", "30", "23", "25", "255", "NM:i:2", "cg:Z:25M"},
        {n[2], "10", "0", "10", "+", n[0], "30", "5", "15", "9", "10", "255", "NM:i:1", "cg:Z:10M"},
        {n[3], "25", "0", "25", "+", n[0], "30", "0", "25", "25", "25", "255", "NM:i:0", "cg:Z:25M"},
    };
    EXPECT_EQ(rows(r.out), expected);
  }
}

TEST(Olapdump, PafMapsComplementNeighborsToTheForwardStrand) {
  // Forward reads f0 (30 bases) and f1 (20 bases); reads 2 and 3 are their
  // complements. Read 0 against read 3 at offset 12: bases 12..30 of f0 lie
  // against bases 0..18 of rc(f1), which are bases 2..20 of f1.
  const std::string f0 = "ACGTTGCAAGCTTCAGGCATCGATCGGATC", f1 = "TTGACCATGGCAATCGTACG";
  // Read 1 at offset -3 starts three bases before read 0, so the overlap is min(30, 20 - 3) = 17
  // bases, of which 17 - 4 = 13 match. The names repeat in the second half because a read and its
  // complement share one.
  Inputs in({f0, f1, reverseComplement(f0), reverseComplement(f1)},
            {{0, {{0, 0, 0}, {1, -3, 4}, {3, 12, 1}}}, {3, {{0, -12, 1}}}}, "f0\nf1\nf0\nf1\n");
  RunResult r = runTool("olapdump", in.args({"-format", "paf", "-revcomp", "1", "-names", in.names}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::vector<std::string>> expected = {
      {"f0", "30", "0", "17", "+", "f1", "20", "3", "20", "13", "17", "255", "NM:i:4", "cg:Z:17M"},
      {"f0", "30", "12", "30", "-", "f1", "20", "2", "20", "17", "18", "255", "NM:i:1", "cg:Z:18M"},
  };
  // The complement read's record mirrors read 0's entry and is not shown.
  EXPECT_EQ(rows(r.out), expected);

  // Without -revcomp read 3 is a read of its own, strand '+', and a query.
  RunResult plain = runTool("olapdump", in.args({"-format", "paf"}));
  // The same files now give three lines: 0 with 1, 0 with 3, and 3 with 0. The self entry is left
  // out here too.
  ASSERT_EQ(plain.status, 0) << plain.err;
  auto got = rows(plain.out);
  ASSERT_EQ(got.size(), 3u);
  // The target interval is 0..18 here and 2..20 above: these are read 3's own coordinates, not
  // those of the forward read it complements.
  EXPECT_EQ(got[1], (std::vector<std::string>{"0", "30", "12", "30", "+", "3", "20", "0", "18",
                                              "17", "18", "255", "NM:i:1", "cg:Z:18M"}));
  EXPECT_EQ(got[2][0], "3");

  // The table is the same with and without -revcomp: the file's own ids.
  RunResult t1 = runTool("olapdump", in.args());
  RunResult t2 = runTool("olapdump", in.args({"-revcomp", "1"}));
  ASSERT_EQ(t1.status, 0);
  EXPECT_EQ(t1.out, t2.out);
  // All four entries are shown: the self entry, 0 with 1, 0 with 3 and the record of read 3.
  EXPECT_EQ(rows(t1.out).size(), 4u);
}

// Reads f0 and f1 packed by readpack, with or without their complements
// (then reads 2 and 3), and a list of the pairs that exist in that file:
// read 0 against read 1, and with the complements read 0 against rc(f1).
struct PackedPair {
  TempDir dir;
  std::string reads = dir.file("reads.bin");
  std::string record = dir.file("reads.bin.pack");
  std::string names = dir.file("reads.names");
  std::string list = dir.file("in.list");

  explicit PackedPair(bool revcomp) {
    const std::string f0 = "ACGTTGCAAGCTTCAGGCATCGATCGGATC", f1 = "TTGACCATGGCAATCGTACG";
    writeBytes(dir.file("in.fq"), fastqRecord("f0 x", f0) + fastqRecord("f1 y", f1));
    std::vector<std::string> pack = {"-input", dir.file("in.fq"), "-fpre", dir.path() + "/"};
    if (revcomp) pack.insert(pack.end(), {"-revcomp", "1"});
    const RunResult r = runTool("readpack", pack);
    EXPECT_EQ(r.status, 0) << r.err;
    writeBytes(list, listFileBytes(revcomp ? std::vector<ListRecord>{{0, {{0, 0, 0}, {1, -3, 4}, {3, 12, 1}}},
                                                                     {3, {{0, -12, 1}}}}
                                           : std::vector<ListRecord>{{0, {{0, 0, 0}, {1, -3, 4}}}, {1, {{0, 3, 4}}}}));
  }
  std::vector<std::string> args(std::vector<std::string> more) const {
    std::vector<std::string> a{"-input", list, "-read", reads, "-names", names};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
};

TEST(Olapdump, TakesTheComplementsFromReadpacksRecord) {
  PackedPair in(true);
  EXPECT_TRUE(fileExists(in.record));
  // Every format as with -revcomp 1: the complements are no reads of their
  // own, so nothing shows twice and no name repeats.
  const std::vector<std::vector<std::string>> formats = {
      {"-format", "paf"},       {"-format", "paf", "-pairs", "once"},     {"-format", "tsv", "-pairs", "once"},
      {"-format", "summary"},   {"-format", "gfa", "-pairs", "once"},     {"-format", "contained"},
      {"-format", "paf", "-threads", "3"}};
  for (const std::vector<std::string>& f : formats) {
    SCOPED_TRACE(f[1] + (f.size() > 2 ? " " + f[2] + " " + f[3] : ""));
    std::vector<std::string> told = f;
    told.insert(told.end(), {"-revcomp", "1"});
    const RunResult given = runTool("olapdump", in.args(told));
    const RunResult taken = runTool("olapdump", in.args(f));
    ASSERT_EQ(given.status, 0) << given.err;
    ASSERT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(taken.err, "");
    EXPECT_EQ(taken.out, given.out);
  }
  // The forward read's two overlaps, one on each strand, once each.
  const RunResult paf = runTool("olapdump", in.args({"-format", "paf"}));
  const std::vector<std::vector<std::string>> lines = rows(paf.out);
  ASSERT_EQ(lines.size(), 2u) << paf.out;
  EXPECT_EQ(lines[0][4], "+");
  EXPECT_EQ(lines[1][4], "-");
  EXPECT_EQ(lines[1][5], "f1");
}

TEST(Olapdump, RefusesARevcompThatTheRecordContradicts) {
  const struct {
    bool packed;
    std::string option;  // the value given to olapdump
    bool refused;
  } cases[] = {
      {true, "0", true}, {true, "off", true}, {false, "1", true}, {false, "yes", true},
      {true, "1", false}, {false, "0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.packed ? "packed with -revcomp 1" : "packed without -revcomp") + ", -revcomp " +
                 c.option);
    PackedPair in(c.packed);
    const std::string out = in.dir.file("out.paf");
    const RunResult r = runTool("olapdump", in.args({"-format", "paf", "-revcomp", c.option, "-o", out}));
    if (!c.refused) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(fileExists(out));
      continue;
    }
    EXPECT_EQ(r.status, 1);
    const std::string given = c.packed ? "-revcomp 0" : "-revcomp 1", recorded = c.packed ? "-revcomp 1" : "-revcomp 0";
    EXPECT_EQ(r.err, "olapdump: " + given + " contradicts " + in.record + ": " + in.reads + " was packed with " +
                         recorded + " (leave out -revcomp to take the record)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fileExists(out));
  }
}

// A read file without a record (an older readpack's, or made by hand) is
// taken as the command line says; a GFA of one holding the complements,
// dumped without -revcomp, stops at the first complement's name, and the
// message says what the repeat means.
TEST(Olapdump, GfaNamesTheComplementsWhenTheirNamesRepeat) {
  const std::string f0 = "ACGTTGCAAGCTTCAGGCATCGATCGGATC", f1 = "TTGACCATGGCAATCGTACG";
  const struct {
    const char* what;
    std::vector<std::string> reads;
    std::string message;
  } cases[] = {
      {"reads 2 and 3 are the complements", {f0, f1, reverseComplement(f0), reverseComplement(f1)},
       "olapdump: read 2: its name \"f0\" is read 0's too, and it is read 0's reverse complement: the read file "
       "looks packed with readpack -revcomp 1 (give -revcomp 1)\n"},
      {"reads 2 and 3 are copies", {f0, f1, f0, f1},
       "olapdump: read 2: its name \"f0\" is an earlier read's too; GFA segment names must differ (leave out "
       "-names to name the reads by their ids)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Inputs in(c.reads, {{0, {{0, 0, 0}}}}, "f0\nf1\nf0\nf1\n");
    const RunResult r = runTool("olapdump", in.args({"-names", in.names, "-format", "gfa"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
  }
}

// ---------------------------------------------------------------------------
// PAF checked against the reads: reads cut from both strands of a genome,
// their list found by trying every offset, and every PAF line's intervals
// compared base by base.

struct Found {
  // Where the first base of y lies on x: positive when y starts inside x, negative when y starts
  // before it.
  int offset;
  int nerr;
};

// The best gapless alignment of y against x (lowest mismatch rate, first
// offset on ties) with an overlap of at least h and at most 10% mismatches.
bool bestAlignment(const std::string& x, const std::string& y, int h, Found& best) {
  // best is written only when an offset qualifies, so a caller may read it only after a true
  // result.
  bool any = false;
  // A rate is at most 1, so the first offset that qualifies beats this start value.
  double bestRate = 2;
  // These are exactly the shifts that leave at least one base in common. For 30 bases against 10
  // they run from -9 to 29.
  for (int o = -static_cast<int>(y.size()) + 1; o < static_cast<int>(x.size()); ++o) {
    // Only one of the two starts can be above zero. At offset 5 with 30 and 10 bases, st1 is 5,
    // st2 is 0 and the overlap is min(25, 10) = 10; at -5 it is min(30, 5) = 5.
    int st1 = std::max(o, 0), st2 = std::max(-o, 0);
    int len = std::min(static_cast<int>(x.size()) - st1, static_cast<int>(y.size()) - st2);
    if (len < h) continue;
    int nerr = 0;
    for (int i = 0; i < len; ++i) nerr += x[st1 + i] != y[st2 + i];
    double rate = static_cast<double>(nerr) / len;
    // The limit is tested in whole numbers, so exactly 10% passes without rounding: 2 mismatches
    // in 20 bases qualify, 3 do not. The strict comparison of rates is what keeps the first offset
    // on a tie.
    if (10 * nerr <= len && rate < bestRate) {
      bestRate = rate;
      best = {o, nerr};
      any = true;
    }
  }
  return any;
}

// With n forward reads, the complement of read i is read i + n of all. The name helpers and the
// -revcomp runs depend on this layout.
struct StrandData {
  std::vector<std::string> forward;  // the reads as sequenced
  std::vector<std::string> all;      // forward reads, then their complements
  std::vector<ListRecord> list;      // every read against every read of all
};

// How strandData cuts its reads: the default makes short reads; reads of
// more than 127 bases overlap at offsets only wide lists hold.
struct StrandShape {
  // The order of these fields matters, since the long-read test fills them by position. genome
  // must be greater than maxLen, or the choice of a start position would divide by zero or wrap
  // around. h is the least overlap that makes an entry.
  int genome = 400, reads = 24, minLen = 30, maxLen = 60, h = 20;
};

// A seed fixes the data: mt19937 gives the same numbers everywhere, and they are reduced with %
// because the standard's distributions may differ between libraries.
StrandData strandData(uint32_t seed, const StrandShape& shape = {}) {
  std::mt19937 rng(seed);
  const std::string genome = randomBases(rng, static_cast<size_t>(shape.genome));
  StrandData d;
  for (int i = 0; i < shape.reads; ++i) {
    // The + 1 makes maxLen reachable: with 30 and 60 the remainder is 0..30, so lengths run from
    // 30 to 60.
    int len = shape.minLen + static_cast<int>(rng() % static_cast<unsigned>(shape.maxLen - shape.minLen + 1));
    // start + len stays below the genome's size, so substr never returns a shorter read than asked
    // for.
    int start = static_cast<int>(rng() % (genome.size() - len));
    std::string read = genome.substr(start, len);
    // About one read in three is touched, and the letter drawn may equal the one it replaces, so
    // some of these leave the read as it was.
    if (rng() % 3 == 0) read[rng() % len] = "ACGT"[rng() % 4];  // a sequencing error
    // Either strand may be the sequenced one. This is what makes some overlaps appear only against
    // a complement, and so as '-' lines in the PAF.
    d.forward.push_back(rng() % 2 ? reverseComplement(read) : read);
  }
  d.all = d.forward;
  for (const std::string& f : d.forward) d.all.push_back(reverseComplement(f));
  // A read is compared with itself too and then matches at offset 0 without mismatches, so no
  // record is empty. Both loops count upwards, which leaves the records ordered by read and the
  // entries by neighbor.
  for (uint32_t x = 0; x < d.all.size(); ++x) {
    ListRecord rec{x, {}};
    for (uint32_t y = 0; y < d.all.size(); ++y) {
      Found f;
      // f has no values unless the search succeeds, hence the use inside the condition only.
      if (bestAlignment(d.all[x], d.all[y], shape.h, f)) rec.entries.push_back({y, f.offset, f.nerr});
    }
    d.list.push_back(rec);
  }
  return d;
}

// The loop is bounded by a alone, so b must be at least as long.
int mismatches(const std::string& a, const std::string& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// Every PAF line of d's list (in the file in.list) against the reads: its
// intervals, NM and matches recomputed base by base, and one line per entry.
void expectPafHoldsTheRecordedMismatches(const StrandData& d, const Inputs& in) {
  {
    // The number of forward reads, which is half of d.all. An id of n or more is a complement.
    const uint32_t n = static_cast<uint32_t>(d.forward.size());

    // The same list is read in both ways: with complements folded onto their forward reads, and
    // with each of the 2n reads standing for itself.
    for (bool rc : {true, false}) {
      SCOPED_TRACE(rc ? "-revcomp 1" : "no -revcomp");
      // With -revcomp a read and its complement share a name; without it
      // every read is a read of its own, named by its id.
      std::vector<std::string> args = in.args({"-format", "paf"});
      if (rc) args.insert(args.end(), {"-revcomp", "1", "-names", in.names});
      // With n = 24 the ids 3 and 27 both become read_3 under -revcomp, and stay "3" and "27"
      // without it.
      auto nameOf = [&](uint32_t id) {
        return rc ? "read_" + std::to_string(id % n) : std::to_string(id);
      };
      // The inverse of nameOf, where 5 is the length of "read_". Under -revcomp it returns the
      // forward id even for a complement neighbor, so the lookups in d.all below fetch the read
      // that the PAF coordinates refer to.
      auto idOf = [&](const std::string& name) {
        return static_cast<uint32_t>(std::stoul(rc ? name.substr(5) : name));
      };
      RunResult r = runTool("olapdump", args);
      // An ASSERT leaves this function only, not the test that called it, and needs a function
      // returning void.
      ASSERT_EQ(r.status, 0) << r.err;

      // What the lines must cover: every entry of a query read but its own.
      std::multiset<std::tuple<std::string, std::string, char>> expected, got;
      for (const ListRecord& rec : d.list) {
        // Under -revcomp only forward reads are queries. The complement's record tells of the same
        // overlaps from the other strand.
        if (rc && rec.read >= n) continue;
        for (const ListEntry& e : rec.entries) {
          if (e.neighbor == rec.read) continue;
          // The strand is part of the key because a read can overlap both a neighbor and its
          // complement, which have the same name. A multiset also catches a line printed twice,
          // which a set would hide.
          bool minus = rc && e.neighbor >= n;
          expected.emplace(nameOf(rec.read), nameOf(e.neighbor), minus ? '-' : '+');
        }
      }
      // Keeps the test from passing on nearly nothing: on average a read must have more than one
      // expected line.
      ASSERT_GT(expected.size(), n);  // the reads do overlap
      int minusLines = 0;
      for (const auto& f : rows(r.out)) {
        // Twelve fixed PAF columns and the NM tag, f[0] to f[12], are read below, so a shorter
        // line has to stop the function here.
        ASSERT_GE(f.size(), 13u);
        const uint32_t q = idOf(f[0]), t = idOf(f[5]);
        const int qlen = std::stoi(f[1]), qs = std::stoi(f[2]), qe = std::stoi(f[3]);
        const int tlen = std::stoi(f[6]), ts = std::stoi(f[7]), te = std::stoi(f[8]);
        const char strand = f[4].at(0);
        const int matches = std::stoi(f[9]), block = std::stoi(f[10]);
        ASSERT_EQ(f[12].substr(0, 5), "NM:i:");
        const int nm = std::stoi(f[12].substr(5));
        got.emplace(f[0], f[5], strand);
        // A '-' target is named by its forward read, on whose strand its
        // coordinates are.
        const std::string& query = d.all[q];
        const std::string& target = d.all[t];
        EXPECT_EQ(qlen, static_cast<int>(query.size()));
        EXPECT_EQ(tlen, static_cast<int>(target.size()));
        // The ends are exclusive and qs < qe, so an empty interval fails too. The target is held
        // to the same rule.
        EXPECT_TRUE(0 <= qs && qs < qe && qe <= qlen) << qs << " " << qe << " " << qlen;
        EXPECT_TRUE(0 <= ts && ts < te && te <= tlen) << ts << " " << te << " " << tlen;
        // The alignments have no gaps, so both intervals and the block have one length, and the
        // matches are what NM leaves of it.
        EXPECT_EQ(qe - qs, te - ts);
        EXPECT_EQ(block, qe - qs);
        EXPECT_EQ(matches, block - nm);
        EXPECT_EQ(f[11], "255");
        std::string tpart = target.substr(ts, te - ts);
        // The interval was cut from the forward read. Its reverse complement puts it in the
        // query's direction, so that the two can be compared position by position.
        if (strand == '-') {
          tpart = reverseComplement(tpart);
          ++minusLines;
        } else {
          ASSERT_EQ(strand, '+');
        }
        // The true check of the coordinates: an interval shifted by one base would nearly always
        // change the number of mismatches.
        EXPECT_EQ(mismatches(query.substr(qs, qe - qs), tpart), nm)
            << "query " << q << " target " << t << " strand " << strand;
      }
      // Compares names and strands only, as multisets, so the order of the lines is not tested
      // here.
      EXPECT_EQ(got, expected);
      // At least one '-' line must appear with -revcomp, otherwise the branch that turns the
      // target round would go untested.
      if (rc) EXPECT_GT(minusLines, 0);
      else EXPECT_EQ(minusLines, 0);
    }
  }
}

// The block of names is written twice, giving a read and its complement the same one: for n = 2
// the lines are read_0, read_1, read_0, read_1.
std::string nameLines(uint32_t n) {
  std::string names;
  for (uint32_t copy = 0; copy < 2; ++copy)
    for (uint32_t i = 0; i < n; ++i) names += "read_" + std::to_string(i) + "\n";
  return names;
}

TEST(Olapdump, PafIntervalsHoldTheRecordedMismatches) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    StrandData d = strandData(seed);
    // The reads file gets all 2n reads, since the list's ids run over forward reads and
    // complements together.
    Inputs in(d.all, d.list, nameLines(static_cast<uint32_t>(d.forward.size())));
    expectPafHoldsTheRecordedMismatches(d, in);
  }
}

TEST(Olapdump, PafOfAWideListHoldsTheRecordedMismatches) {
  // Reads of 150 to 400 bases: offsets beyond 127 and counts of many
  // mismatches, in a wide list; the TSV shows them as they are.
  const StrandShape longReads{1500, 12, 150, 400, 60};
  for (uint32_t seed : {4u, 5u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    StrandData d = strandData(seed, longReads);
    Inputs in(d.all, d.list, nameLines(static_cast<uint32_t>(d.forward.size())));
    // Replaces the list that the constructor wrote in the other format. The reads and names stay
    // as they are.
    writeBytes(in.list, wideListFileBytes(d.list));
    expectPafHoldsTheRecordedMismatches(d, in);
    int largestOffset = 0;
    std::vector<std::vector<std::string>> want;
    for (const ListRecord& rec : d.list)
      for (const ListEntry& e : rec.entries) {
        largestOffset = std::max(largestOffset, std::abs(e.offset));
        // The expected overlap is worked out here again from the offset and the two lengths, so
        // the table's last column is checked against something other than the tool.
        const int st1 = std::max(e.offset, 0), st2 = std::max(-e.offset, 0);
        const int len = std::min(static_cast<int>(d.all[rec.read].size()) - st1,
                                 static_cast<int>(d.all[e.neighbor].size()) - st2);
        want.push_back({std::to_string(rec.read), std::to_string(e.neighbor), std::to_string(e.offset),
                        std::to_string(e.nerr), std::to_string(len)});
      }
    // Shows that the seeds do give an offset past 127. Without one the test would say nothing
    // about wide offsets.
    EXPECT_GT(largestOffset, 127);
    RunResult tsv = runTool("olapdump", in.args());
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    // want was filled in list order, so this compares the order of the rows as well as their
    // values.
    EXPECT_EQ(rows(tsv.out), want);
  }
}

// ---------------------------------------------------------------------------
// The summary.

std::string summaryOf(const Inputs& in, std::vector<std::string> more = {}) {
  // The format goes in front of the caller's words, so these follow it as they were given.
  more.insert(more.begin(), {"-format", "summary"});
  RunResult r = runTool("olapdump", in.args(more));
  // EXPECT and not ASSERT, because this function returns a value. After a failure the caller goes
  // on with whatever was printed.
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

void expectLines(const std::string& text, const std::vector<std::string>& lines) {
  // The newline is part of the search, so an expected "5" at the end of a line is not met by "50"
  // or by a line that goes on. The order of the lines is not checked.
  for (const std::string& l : lines)
    EXPECT_NE(text.find(l + "\n"), std::string::npos) << "missing: " << l << "\nin:\n" << text;
}

TEST(Olapdump, SummaryCountsNeighborsAndMismatchRates) {
  // Five reads of 100 bases. Rates: 0/100, 1/100 (1%), 2/90 (2.2%),
  // 6/50 (12%), 3/50 (6%), 2/100 (2%), the bin edges included in the lower bin.
  const std::vector<std::string> reads(5, std::string(100, 'A'));
  // Eleven entries, three of them self entries (reads 0, 1 and 3), leave eight for the rates, so
  // one entry is 12.50%. The 6/50 comes from read 2 with 4 at offset -50, where 100 - 50 bases
  // overlap. The neighbor counts 1, 2, 2, 3 have median 2.
  Inputs in(reads, {
                       {0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {3, 10, 2}}},
                       {1, {{0, 0, 0}, {1, 0, 0}}},
                       {2, {{0, 0, 1}, {4, -50, 6}}},
                       {3, {{3, 0, 0}}},
                       {4, {{0, 0, 2}, {2, 50, 3}}},
                   });
  const std::string s = summaryOf(in);
  // The suite's version heads it, so a kept summary says what made it.
  EXPECT_EQ(s.rfind(std::string("version:              olapkit ") + kOlapkitVersion + "\nreads:", 0), 0u) << s;
  // Neighbors other than self: read 0 has 3, read 1 has 1, read 2 has 2,
  // read 4 has 2; read 3 only itself.
  expectLines(s, {
                     "reads:                5",
                     "reads with neighbors: 4 (80.00% of the reads)",
                     "neighbors per read:   min 1, median 2, max 3 (over reads with neighbors; "
                     "self entries not counted)",
                     "entries:              11 (3 of them self entries)",
                     "mismatch rate (mismatches / overlap) of the 8 other entries:",
                     "  0                    2   25.00%",
                     "  (0,1%]               2   25.00%",
                     "  (1%,2%]              1   12.50%",
                     "  (2%,5%]              1   12.50%",
                     "  (5%,10%]             1   12.50%",
                     "  >10%                 1   12.50%",
                 });
}

TEST(Olapdump, SummaryWithComplementsCountsForwardReads) {
  // Reads 3..5 are the complements of 0..2 (all of one length).
  const std::vector<std::string> reads(6, std::string(100, 'A'));
  // With -revcomp only the records of reads 0 and 1 count: three entries, one a self entry, and
  // read 2 has no record, so 2 of 3 reads have neighbors. Their neighbors 4 and 3 are complements
  // and still count.
  Inputs in(reads, {
                       {0, {{0, 0, 0}, {4, 0, 0}}},
                       {1, {{3, 0, 0}}},
                       {3, {{1, 0, 0}, {3, 0, 0}}},
                       {4, {{0, 0, 0}}},
                   });
  expectLines(summaryOf(in, {"-revcomp", "1"}),
              {"reads:                3 forward reads (-revcomp 1: their neighbors on both "
               "strands are counted)",
               "reads with neighbors: 2 (66.67% of the reads)",
               "neighbors per read:   min 1, median 1, max 1 (over reads with neighbors; self "
               "entries not counted)",
               "entries:              3 (1 of them self entries)", "  0                    2  100.00%"});
  // Read plainly, the records of 3 and 4 count as well: six entries, two of them self entries, and
  // 4 of 6 reads with neighbors. The percentage is the same 66.67% by chance of the numbers, so
  // the counts are what tells the two runs apart.
  expectLines(summaryOf(in), {"reads:                6", "reads with neighbors: 4 (66.67% of the reads)",
                              "entries:              6 (2 of them self entries)",
                              "  0                    4  100.00%"});
}

TEST(Olapdump, SummaryOfAnEmptyListAndAnEvenMedian) {
  // With no entries there is nothing to divide by, so the rate lines show a dash in place of a
  // percentage and the neighbor line says "none".
  Inputs empty({"ACGT", "ACGT"}, {});
  expectLines(summaryOf(empty), {"reads with neighbors: 0 (0.00% of the reads)",
                                 "neighbors per read:   none", "entries:              0 (0 of them self entries)",
                                 "  0                    0        -"});
  // Read 0 has one neighbor and read 1 has two; reads 2 and 3 have none and are left out. The
  // median of 1 and 2 is 1.5, the mean of the middle pair.
  Inputs even(std::vector<std::string>(4, std::string(50, 'C')),
              {{0, {{1, 0, 0}}}, {1, {{0, 0, 0}, {2, 0, 0}}}});
  expectLines(summaryOf(even), {"neighbors per read:   min 1, median 1.5, max 2 (over reads with "
                                "neighbors; self entries not counted)"});
}

// What the run left out: the coverage filter's share from the plan, and the
// pairs the scans could not store, over all their files.
std::string pairKeys(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  std::string out;
  // The first read fills the upper 32 bits, so comparing keys as numbers orders the pairs by first
  // read and then by second: {1, 2} is below {1, 4}, and both are above {0, 3}.
  for (const auto& [a, b] : pairs) putU64(out, (uint64_t{a} << 32) | b);
  return out;
}

const char kPlanOfFive[] =
    "kmers\t40\nreads\t5\n# max_cov auto: coverage peak at 2 occurrences\nmax_cov\t2\n"
    "skipped_kmers\t3\nskipped_occurrences\t21\nskipped_reads\t2\nscan\t0\t40\nmerge\t0\t5\n";

TEST(Olapdump, SummarySaysWhatTheCoverageFilterSkippedAndWhichPairsAreNotStored) {
  const std::vector<std::string> reads(5, std::string(100, 'A'));
  Inputs in(reads, {{0, {{0, 0, 0}, {1, 0, 0}}}, {1, {{0, 0, 0}, {1, 0, 0}}}});
  writeBytes(in.dir.file("plan.txt"), kPlanOfFive);
  // The files hold five pairs, but {1, 4} is in two of them, so the summary must say 4. The third
  // file is empty, which is valid and adds nothing.
  writeBytes(in.dir.file("u0"), pairKeys({{0, 3}, {1, 4}, {2, 3}}));
  writeBytes(in.dir.file("u1"), pairKeys({{0, 2}, {1, 4}}));
  writeBytes(in.dir.file("u2"), "");
  // Taken without the extra options, this is the prefix that the longer summaries must begin with,
  // and its length is where their added lines start.
  const std::string plain = summaryOf(in);
  const std::string s = summaryOf(in, {"-plan", in.dir.file("plan.txt"), "-unstored", in.dir.file("u0"), "-unstored",
                                       in.dir.file("u1"), "-unstored", in.dir.file("u2")});
  // The lines of the list stay as they were; the new ones follow them.
  EXPECT_EQ(s.rfind(plain, 0), 0u) << s;
  EXPECT_EQ(s.substr(plain.size()),
            "coverage filter:      max_cov 2 skipped 3 k-mers of 6 or more occurrences (21 occurrences)\n"
            "skipped reads:        2 of the 5 reads of the read file (40.00%) occur only in skipped k-mers and "
            "have no neighbors\n"
            "not stored:           4 overlapping pairs not stored: their offset or mismatch count does not fit "
            "the list format\n");
  // Without them the summary is what it always was.
  EXPECT_EQ(plain.find("coverage filter"), std::string::npos);
  EXPECT_EQ(plain.find("not stored"), std::string::npos);

  // No unstored pair is said too; a plan without the filter says it is off.
  writeBytes(in.dir.file("off.txt"), "kmers\t40\nreads\t5\nmax_cov\t0\nskipped_kmers\t0\n"
                                     "skipped_occurrences\t0\nskipped_reads\t0\nscan\t0\t40\nmerge\t0\t5\n");
  // The options come in the other order here, yet the coverage line is still expected before the
  // one on unstored pairs.
  const std::string off = summaryOf(in, {"-unstored", in.dir.file("u2"), "-plan", in.dir.file("off.txt")});
  EXPECT_EQ(off.substr(plain.size()),
            "coverage filter:      off (max_cov 0): no k-mer skipped\n"
            "not stored:           0 overlapping pairs not stored: their offset or mismatch count does not fit "
            "the list format\n");
}

TEST(Olapdump, RefusesAPlanOrUnstoredPairsThatDoNotFitTheReads) {
  const std::vector<std::string> reads(5, std::string(100, 'A'));
  Inputs in(reads, {{0, {{0, 0, 0}}}});
  const std::string plan = in.dir.file("plan.txt"), keys = in.dir.file("keys");
  std::string otherReads = kPlanOfFive;
  // 7 is the length of the text searched for. The first match is the line with the number of
  // reads, as the skipped_reads line has another number.
  otherReads.replace(otherReads.find("reads\t5"), 7, "reads\t6");
  std::string badNumber = kPlanOfFive;
  badNumber.replace(badNumber.find("skipped_reads\t2"), 15, "skipped_reads\t2x");
  std::string noReads = kPlanOfFive;
  // 16 characters take the newline too, so the line is gone and no blank one is left in its place.
  noReads.erase(noReads.find("skipped_reads\t2\n"), 16);
  // The ids of five reads end at 4, which makes {1, 5} a bad pair. A key takes 8 bytes, so the
  // second of the unsorted pairs, {1, 2} after {1, 4}, is the one at byte 8.
  const struct {
    const char* name;
    std::string plan, keys;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"plan of other reads", otherReads, "", {"-plan", plan}, plan + ": a plan of 6 reads, but " + in.reads + " holds 5"},
      {"malformed count", badNumber, "", {"-plan", plan}, plan + ": line 7 (skipped_reads): expected a whole number"},
      {"no skipped reads", noReads, "", {"-plan", plan}, plan + ": no skipped_reads line"},
      {"not a plan", "hello\n", "", {"-plan", plan}, plan + ": no kmers line: not a plan of olapplan"},
      {"missing plan", "", "", {"-plan", in.dir.file("none")}, in.dir.file("none") + ": cannot open the plan"},
      {"pair outside the reads", kPlanOfFive, pairKeys({{1, 5}}), {"-unstored", keys}, keys + ": pair at byte 0 is read 1 with read 5"},
      {"unsorted pairs", kPlanOfFive, pairKeys({{1, 4}, {1, 2}}), {"-unstored", keys}, keys + ": pair at byte 8 is not above the one before it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are rewritten for each case, so nothing carries over from the one before. Only
    // the file that the case's own options name is given to the tool.
    writeBytes(plan, c.plan);
    writeBytes(keys, c.keys);
    std::vector<std::string> args = in.args({"-format", "summary", "-o", in.dir.file("out.txt")});
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = runTool("olapdump", args);
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with the expected text.
    EXPECT_EQ(r.err.rfind("olapdump: " + c.message, 0), 0u) << r.err;
    EXPECT_FALSE(fileExists(in.dir.file("out.txt")));
  }
  // They belong to the summary only.
  writeBytes(plan, kPlanOfFive);
  RunResult paf = runTool("olapdump", in.args({"-format", "paf", "-plan", plan}));
  EXPECT_EQ(paf.status, 1);
  EXPECT_EQ(paf.err.rfind("olapdump: -plan and -unstored add to the summary", 0), 0u) << paf.err;
}

// ---------------------------------------------------------------------------
// Failures.

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;  // the start of the one line on standard error
  bool usage = false;   // whether the usage follows
};

TEST(Olapdump, RefusesBadCommandLines) {
  Inputs in(kFourReads, kFourList);
  const FailureCase cases[] = {
      {"no -input", {"-read", in.reads}, "olapdump: missing -input (the neighbor list file)", true},
      {"no -read", {"-input", in.list}, "olapdump: missing -read (the read file)", true},
      {"two -input", in.args({"-input", in.list}), "olapdump: give one -input", true},
      {"bad -format", in.args({"-format", "sam"}),
       "olapdump: -format: expected tsv, paf, summary, gfa, contained or report, got \"sam\"\nolapdump: see olapdump --help"},
      {"-o without a value", in.args({"-o"}), "olapdump: -o: no value follows\n"},
      {"unknown word", in.args({"-x", "1"}), "Unrecognized option: -x"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = runTool("olapdump", c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << r.err;
    EXPECT_EQ(r.err.find("usage: olapdump") != std::string::npos, c.usage) << r.err;
  }
  RunResult help = runTool("olapdump", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: olapdump", 0), 0u);
  RunResult none = runTool("olapdump", {});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err.rfind("usage: olapdump", 0), 0u);
}

TEST(Olapdump, RefusesMalformedInputsNamingTheFile) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::string list;   // list file bytes
    std::string names;  // names file bytes (given with -names when not empty)
    std::vector<std::string> more;
    std::string file;     // "list", "reads" or "names": the file named
    std::string message;  // after "olapdump: <file>: "
  };
  const std::string good = listFileBytes(kFourList);
  const std::vector<std::string> six(6, std::string(40, 'A'));
  // Byte 14 is where the second record starts after a first one with a single entry. The overlap
  // faults follow from the lengths: read 2 has 10 bases, so offset -10 leaves 10 - 10 = 0, and 11
  // mismatches cannot fit in an overlap of min(30, 10) = 10.
  const Case cases[] = {
      {"list cut inside a record", kFourReads, good.substr(0, good.size() - 3), "", {}, "list",
       "record for read 3 at byte"},
      {"record out of order", kFourReads, listFileBytes({{2, {{0, 0, 0}}}, {1, {{0, 0, 0}}}}), "", {},
       "list", "record for read 1 at byte 14 is out of order"},
      {"neighbor not in the read file", kFourReads, listFileBytes({{1, {{4, 0, 0}}}}), "", {}, "list",
       "record for read 1 at byte 0 lists neighbor 4, which is not a read of the read file (4 reads)"},
      {"read not in the read file", kFourReads, listFileBytes({{0, {{1, 0, 0}}}, {9, {{1, 0, 0}}}}), "",
       {}, "list", "record for read 9 at byte 14: read 9 is not a read of the read file"},
      {"offset past the neighbor", kFourReads, listFileBytes({{0, {{2, -10, 0}}}}), "", {}, "list",
       "record for read 0: neighbor 2 at offset -10 leaves no overlap between read 0 (30 bases) and "
       "read 2 (10 bases)"},
      {"offset past the read", kFourReads, listFileBytes({{2, {{0, 10, 0}}}}), "", {}, "list",
       "record for read 2: neighbor 0 at offset 10 leaves no overlap"},
      {"mismatches not computed", kFourReads, listFileBytes({{0, {{1, 0, -1}}}}), "", {}, "list",
       "record for read 0: neighbor 1 has no mismatch count (nerr -1)"},
      {"more mismatches than overlap", kFourReads, listFileBytes({{0, {{2, 0, 11}}}}), "", {}, "list",
       "record for read 0: neighbor 2 has 11 mismatches in an overlap of 10 bases"},
      {"negative mismatches", kFourReads, listFileBytes({{0, {{2, 0, -3}}}}), "", {}, "list",
       "record for read 0: neighbor 2 has -3 mismatches"},
      {"names file too short", kFourReads, good, "a\nb\nc\n", {}, "names",
       "names file has 3 lines, but the read file"},
      {"names file too long", kFourReads, good, "a\nb\nc\nd\ne\n", {}, "names",
       "names file has 5 lines"},
      {"name with a tab", kFourReads, good, "a\nb\tc\nc\nd\n", {}, "names", "line 2 holds a tab"},
      {"odd read count with -revcomp", {"ACGT", "ACGT", "ACGT"}, listFileBytes({}), "",
       {"-revcomp", "1"}, "reads", "3 reads, an odd number"},
      {"complement of another length", {"ACGTA", "ACG", "TACGT", "CGT "}, listFileBytes({}), "",
       {"-revcomp", "1"}, "reads", "read 3 (4 bases) is not as long as read 1 (3 bases)"},
      {"a complement's record is checked too", six, listFileBytes({{0, {{3, 0, 0}}}, {4, {{5, 45, 0}}}}),
       "", {"-revcomp", "1"}, "list",
       "record for read 4: neighbor 5 at offset 45 leaves no overlap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The inputs are checked alike whatever is printed: the names file, for one, is refused under
    // tsv too, although the table shows no names.
    for (const char* format : {"tsv", "paf", "summary"}) {
      SCOPED_TRACE(format);
      Inputs in(c.reads, {}, c.names);
      // The list is given as bytes, not as records, because a file cut inside a record cannot be
      // described by records.
      writeBytes(in.list, c.list);
      const std::string out = in.dir.file("out.txt");
      std::vector<std::string> args = in.args({"-format", format});
      args.insert(args.end(), c.more.begin(), c.more.end());
      if (!c.names.empty()) args.insert(args.end(), {"-names", in.names});
      args.insert(args.end(), {"-o", out});
      RunResult r = runTool("olapdump", args);
      EXPECT_EQ(r.status, 1);
      const std::string& path = c.file == "list" ? in.list : c.file == "reads" ? in.reads : in.names;
      const std::string expected = "olapdump: " + path + ": " + c.message;
      EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
      // Exactly one line of error: no second message may follow the first fault.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      // Nothing under the output name, no temporary left beside it.
      EXPECT_EQ(in.dir.list(), (std::vector<std::string>{"in.list", "reads.bin", "reads.names"}));
    }
  }
}

TEST(Olapdump, MissingInputsAreNamed) {
  Inputs in(kFourReads, kFourList);
  // Only a path: nothing creates this file. It serves in turn as the list, the reads and the
  // names.
  const std::string absent = in.dir.file("absent");
  RunResult noList = runTool("olapdump", {"-input", absent, "-read", in.reads});
  EXPECT_EQ(noList.status, 1);
  EXPECT_EQ(noList.err, "olapdump: " + absent +
                            ": cannot open the neighbor list file: No such file or directory\n");
  RunResult noReads = runTool("olapdump", {"-input", in.list, "-read", absent});
  EXPECT_EQ(noReads.status, 1);
  EXPECT_NE(noReads.err.find("Could not open file for memory map."), std::string::npos) << noReads.err;
  EXPECT_NE(noReads.err.find(absent), std::string::npos) << noReads.err;
  RunResult noNames = runTool("olapdump", in.args({"-names", absent, "-format", "paf"}));
  EXPECT_EQ(noNames.status, 1);
  EXPECT_NE(noNames.err.find(absent), std::string::npos) << noNames.err;
  for (const RunResult* r : {&noList, &noReads, &noNames}) EXPECT_EQ(r->out, "");
}

TEST(Olapdump, AnOutputThatCannotBeMadeLeavesNothing) {
  Inputs in(kFourReads, kFourList);
  // The folders in this path do not exist, so the output cannot be opened although the inputs are
  // valid.
  const std::string out = in.dir.file("no/such/folder/out.paf");
  RunResult r = runTool("olapdump", in.args({"-format", "paf", "-o", out}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("olapdump: " + out + ": cannot create output file", 0), 0u) << r.err;
  EXPECT_EQ(in.dir.list(), (std::vector<std::string>{"in.list", "reads.bin", "reads.names"}));
}

// -o through a link: to a named pipe, a device or standard output the
// lines go straight through (as with -o -), to a file they replace the file;
// the link itself stays.
TEST(Olapdump, OutputThroughALinkGoesWhereTheLinkLeads) {
  namespace fs = std::filesystem;
  Inputs in(kFourReads, kFourList, "a\nb\nc\nd\n");
  const std::vector<std::string> paf = in.args({"-format", "paf", "-names", in.names});
  const RunResult ref = runTool("olapdump", paf);
  ASSERT_EQ(ref.status, 0) << ref.err;
  ASSERT_NE(ref.out, "");
  const struct {
    const char* what;
    std::string target;  // what the link names
  } cases[] = {
      {"a named pipe", in.dir.file("pipe")},
      {"standard output, a file appended to", "/proc/self/fd/1"},
      {"/dev/null", "/dev/null"},
      {"a file in another folder", in.dir.file("other/old.paf")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir out;
    const std::string link = out.file("out.paf");
    fs::create_symlink(c.target, link);
    std::optional<PipeReader> reader;
    if (c.target == in.dir.file("pipe")) reader.emplace(c.target);
    RunOptions o;
    const std::string captured = out.file("stdout");
    int fd = -1;
    if (c.target == "/proc/self/fd/1") {
      writeBytes(captured, "earlier\n");
      fd = ::open(captured.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      o.stdoutFd = fd;
    }
    if (c.target == in.dir.file("other/old.paf")) {
      fs::create_directories(in.dir.file("other"));
      writeBytes(c.target, "old");
    }
    std::vector<std::string> args = paf;
    args.insert(args.end(), {"-o", link});
    const RunResult r = runTool("olapdump", args, o);
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (reader) {
      EXPECT_EQ(reader->take(), ref.out);
    } else if (fd >= 0) {
      EXPECT_EQ(readBytes(captured), "earlier\n" + ref.out);
    } else if (c.target != "/dev/null") {
      EXPECT_EQ(readBytes(c.target), ref.out);
      std::vector<std::string> beside;  // no temporary left
      for (const auto& e : fs::directory_iterator(in.dir.file("other"))) beside.push_back(e.path().filename().string());
      EXPECT_EQ(beside, std::vector<std::string>{"old.paf"});
    }
    EXPECT_TRUE(fs::is_symlink(link)) << link << " was replaced";
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(link, ec), c.target);
  }
}

// Runs olapdump with standard output on path.
RunResult runWithStdoutOn(const std::vector<std::string>& args, const char* path) {
  RunOptions o;
  o.stdoutPath = path;
  return runTool("olapdump", args, o);
}

TEST(Olapdump, AFailedWriteToStandardOutputFails) {
  // On Linux this device accepts being opened and fails each write with "No space left on device".
  // Systems without it skip the test.
  if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // Small outputs meet the full device only at the final flush, large ones on
  // the way.
  std::vector<ListRecord> many;
  for (uint32_t r = 0; r < 3; ++r) {
    ListRecord rec{r, {}};
    for (uint32_t y = 0; y < 3; ++y) rec.entries.push_back({y, 0, 0});
    many.push_back(rec);
  }
  // 4000 records of 40 entries make 160000 table lines, far more than one would expect an output
  // buffer to hold, against 9 lines for the small list.
  std::vector<ListRecord> big;
  for (uint32_t r = 0; r < 4000; ++r) {
    ListRecord rec{r, {}};
    // The neighbors of a record are distinct, because 39 * 97 = 3783 is below 4000, and y = 0
    // gives the read itself.
    for (uint32_t y = 0; y < 40; ++y) rec.entries.push_back({(r + y * 97) % 4000, 0, 1});
    // The remainder wraps round and breaks the order, so the entries are sorted by neighbor: for
    // read 3990 the second one is (3990 + 97) % 4000 = 87.
    std::sort(rec.entries.begin(), rec.entries.end(),
              [](const ListEntry& a, const ListEntry& b) { return a.neighbor < b.neighbor; });
    big.push_back(rec);
  }
  const Inputs small(std::vector<std::string>(3, std::string(40, 'A')), many);
  const Inputs large(std::vector<std::string>(4000, std::string(40, 'A')), big);
  for (const Inputs* in : {&small, &large}) {
    for (const char* format : {"tsv", "paf", "summary"}) {
      SCOPED_TRACE(format);
      RunResult r = runWithStdoutOn(in->args({"-format", format}), "/dev/full");
      EXPECT_EQ(r.status, 1);
      // The message must be the same whether the write fails early or at the last flush.
      EXPECT_EQ(r.err, "olapdump: standard output: write failed: No space left on device\n");
    }
  }
}

// ---------------------------------------------------------------------------
// -threads: the lines of tsv and paf made by threads, in blocks of records.

// Enough reads and entries for many blocks of the threads' usual size:
// forward reads of 40 to 70 bases and their complements, each read with a
// record of about 12 entries (itself among them) at offsets that overlap.
struct ManyRecords {
  std::vector<std::string> reads;
  std::vector<ListRecord> list;
  std::string names;
};

ManyRecords manyRecords(uint32_t forward) {
  ManyRecords m;
  m.reads = randomReads(21, static_cast<int>(forward), 40, 70);
  for (uint32_t i = 0; i < forward; ++i) m.reads.push_back(reverseComplement(m.reads[i]));
  std::mt19937 rng(22);
  const uint32_t n = 2 * forward;
  for (uint32_t x = 0; x < n; ++x) {
    std::set<uint32_t> ids{x};
    while (ids.size() < 12) ids.insert(static_cast<uint32_t>(rng() % n));
    ListRecord r{x, {}};
    for (uint32_t y : ids) r.entries.push_back({y, static_cast<int>(rng() % 31) - 15, static_cast<int>(rng() % 4)});
    m.list.push_back(r);
  }
  for (uint32_t copy = 0; copy < 2; ++copy)
    for (uint32_t i = 0; i < forward; ++i) {
      // Appended rather than "r" + ...: g++ 12 warns of an overlapping copy
      // in that inlined insert (-Wrestrict, a false alarm).
      if (i % 5) m.names.append("r").append(std::to_string(i));
      m.names += '\n';
    }
  return m;
}

TEST(Olapdump, ThreadsGiveTheBytesOfOneThread) {
  const ManyRecords m = manyRecords(1500);  // 36000 entries: blocks of the usual size and a part
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "wide list" : "classic list");
    Inputs in(m.reads, m.list, m.names);
    if (wide) writeBytes(in.list, wideListFileBytes(m.list));
    const std::vector<std::vector<std::string>> settings = {
        {"-format", "tsv"},
        {"-format", "tsv", "-revcomp", "1", "-pairs", "once"},
        {"-format", "paf"},
        {"-format", "paf", "-revcomp", "1", "-names", in.names},
        {"-format", "paf", "-revcomp", "1", "-pairs", "once", "-cigar", "eqx"},
        {"-format", "paf", "-cigar", "eqx", "-names", in.names},
        // Made by one thread whatever -threads says.
        {"-format", "summary", "-revcomp", "1"},
        {"-format", "contained", "-revcomp", "1"},
        {"-format", "gfa", "-revcomp", "1", "-pairs", "once"},
    };
    for (const std::vector<std::string>& words : settings) {
      SCOPED_TRACE(words[1] + " " + (words.size() > 2 ? words[2] : ""));
      const RunResult one = runTool("olapdump", in.args(words));
      ASSERT_EQ(one.status, 0) << one.err;
      // Two empty outputs would compare equal and prove nothing.
      ASSERT_FALSE(one.out.empty());
      for (const char* threads : {"2", "7"}) {
        std::vector<std::string> args = in.args(words);
        args.insert(args.end(), {"-threads", threads});
        const RunResult many = runTool("olapdump", args);
        EXPECT_EQ(many.status, 0) << many.err;
        // The outputs are compared inside EXPECT_TRUE so that a difference prints two sizes and
        // not tens of thousands of lines.
        EXPECT_TRUE(many.out == one.out) << threads << " threads: " << many.out.size() << " bytes, not "
                                         << one.out.size();
        EXPECT_EQ(many.err, "");
        // Into a file: the same bytes, under the name once complete.
        const std::string out = in.dir.file("threads.out");
        args.insert(args.end(), {"-o", out});
        ASSERT_EQ(runTool("olapdump", args).status, 0);
        EXPECT_TRUE(readBytes(out) == one.out);
      }
    }
  }
}

TEST(Olapdump, ThreadsReportFaultsAsOneThread) {
  const ManyRecords m = manyRecords(2000);
  const std::string good = listFileBytes(m.list);
  const uint32_t n = static_cast<uint32_t>(m.reads.size());
  struct Case {
    const char* name;
    std::string list;
  };
  std::vector<Case> cases = {{"cut near the end", good.substr(0, good.size() - 5)},
                             {"cut in the middle", good.substr(0, good.size() / 2 + 3)}};
  // One fault lies near the start and one at record 2666 of 4000. The second is a complement's
  // record, which -revcomp does not print but must still check.
  for (size_t at : {size_t{5}, m.list.size() * 2 / 3}) {
    std::vector<ListRecord> bad = m.list;
    // 90 is beyond the longest read of 70 bases, so no overlap is left whichever reads are
    // involved.
    bad[at].entries.back().offset = 90;
    cases.push_back({"an offset leaving no overlap", listFileBytes(bad)});
    // Starting again from the good list keeps each case to a single changed value.
    bad = m.list;
    // Changing the last entry keeps the neighbors ascending, so the unknown id is the only thing
    // wrong with the record.
    bad[at].entries.back().neighbor = n + 3;
    cases.push_back({"a neighbor not in the read file", listFileBytes(bad)});
    bad = m.list;
    bad[at].read = n + 3;
    cases.push_back({"a read not in the read file", listFileBytes(bad)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in(m.reads, {});
    writeBytes(in.list, c.list);
    for (const char* format : {"tsv", "paf"}) {
      SCOPED_TRACE(format);
      const std::string out = in.dir.file("out.txt");
      const RunResult one = runTool("olapdump", in.args({"-format", format, "-revcomp", "1", "-o", out}));
      // The one-thread run is the reference. Its own form is checked first, so that two runs
      // failing alike for some other reason do not pass.
      ASSERT_EQ(one.status, 1);
      ASSERT_EQ(one.err.rfind("olapdump: " + in.list + ": ", 0), 0u) << one.err;
      ASSERT_EQ(std::count(one.err.begin(), one.err.end(), '\n'), 1) << one.err;
      const RunResult many =
          runTool("olapdump", in.args({"-format", format, "-revcomp", "1", "-threads", "4", "-o", out}));
      EXPECT_EQ(many.status, one.status);
      // The text must be identical, including which record is named, even if another thread meets
      // a fault in a later block first.
      EXPECT_EQ(many.err, one.err);
      EXPECT_EQ(many.out, "");
      EXPECT_EQ(in.dir.list(), (std::vector<std::string>{"in.list", "reads.bin", "reads.names"}));
    }
  }
}

TEST(Olapdump, ThreadsMustBeAWholeNumberFromOne) {
  Inputs in(kFourReads, kFourList);
  // Zero, a negative number, a word, and a number above the accepted range.
  for (const char* bad : {"0", "-2", "two", "1025"}) {
    SCOPED_TRACE(bad);
    const RunResult r = runTool("olapdump", in.args({"-threads", bad}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("olapdump: -threads: ", 0), 0u) << r.err;
  }
  const RunResult help = runTool("olapdump", {"--help"});
  EXPECT_NE(help.out.find("-threads N"), std::string::npos);
}

}  // namespace
