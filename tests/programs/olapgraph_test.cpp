// olapgraph end to end: reads of a random genome through readpack and
// olaprun to a list, then the GFA read back by the strict reader (one
// unitig spelling the genome, its read path, the contained reads apart),
// the same bytes on standard output and gzip-compressed, and inputs that are
// cut off or belong to other reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bgzf_members.h"
#include "gfa_reader.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// 24x of 100-base reads on both strands of a 3,000-base random genome, a
// base changed in every fifth read (never in its first or last 20), and
// every tenth read a copy of the one before (contained: the same bases).
struct ReadsRun {
  TempDir dir;
  std::string genome;
  std::string fq = dir.file("reads.fq");
  std::string reads = dir.file("reads.bin");
  std::string names = dir.file("reads.names");
  std::string list = dir.file("out/neighbors_overlaps.list");
  std::set<std::string> copies;  // names of the copies

  ReadsRun() {
    std::mt19937 rng(11);
    genome = randomBases(rng, 3000);
    std::string text;
    std::string last;
    for (int i = 0; i < 720; ++i) {
      std::string r;
      std::string name = "r";
      name += std::to_string(i);
      if (i % 10 == 9) {
        r = last;
        copies.insert(name);
      } else {
        const size_t start = i == 0 ? 0 : i == 1 ? 2900 : rng() % 2901;
        r = genome.substr(start, 100);
        if (rng() % 2) r = reverseComplement(r);
        if (i % 5 == 0) r[20 + rng() % 60] = 'A' == r[50] ? 'C' : 'A';
      }
      last = r;
      text += fastqRecord(name, r);
    }
    writeBytes(fq, text);
    RunResult p = runTool("readpack", {"-input", fq, "-fpre", dir.path() + "/", "-revcomp", "1"});
    EXPECT_EQ(p.status, 0) << p.err;
    RunResult o = runTool("olaprun", {"-input", fq, "-fpre", dir.file("out/"), "-j", "2"});
    EXPECT_EQ(o.status, 0) << o.err;
  }
  std::vector<std::string> args(std::vector<std::string> more = {}) const {
    std::vector<std::string> a{"-input", list, "-read", reads, "-names", names};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
};

const ReadsRun& run() {
  static const ReadsRun* r = new ReadsRun;
  return *r;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::string tagOf(const std::string& sLine, const std::string& tag) {
  for (const std::string& f : [&] {
         std::vector<std::string> v;
         std::istringstream in(sLine);
         std::string x;
         while (std::getline(in, x, '\t')) v.push_back(x);
         return v;
       }())
    if (f.rfind(tag, 0) == 0) return f.substr(tag.size());
  return "";
}

TEST(Olapgraph, TheGenomeAsOneUnitig) {
  const ReadsRun& r = run();
  TempDir out;
  const RunResult g = runTool("olapgraph", r.args({"-o", out.file("g.gfa"), "-contained", out.file("c.txt"), "-tips",
                                                   "1", "-threads", "3"}));
  ASSERT_EQ(g.status, 0) << g.err;
  const std::string text = readBytes(out.file("g.gfa"));
  const Gfa gfa = parseGfa(text);
  EXPECT_EQ(gfa.version, "1.0");
  ASSERT_EQ(gfa.segments.size(), 1u) << g.err;
  const GfaSegment& s = gfa.segments.begin()->second;
  EXPECT_EQ(s.name, "utg1");
  EXPECT_TRUE(s.sequence == r.genome || s.sequence == reverseComplement(r.genome));
  EXPECT_EQ(s.length, 3000);
  // The read path: every read but the contained ones, each once.
  const std::string path = tagOf(lines(text)[1], "rd:Z:");
  std::set<std::string> inPath;
  std::istringstream items(path);
  std::string item;
  while (std::getline(items, item, ',')) {
    ASSERT_TRUE(item.back() == '+' || item.back() == '-') << item;
    EXPECT_TRUE(inPath.insert(item.substr(0, item.size() - 1)).second) << item;
  }
  EXPECT_EQ(tagOf(lines(text)[1], "RC:i:"), std::to_string(inPath.size()));
  std::set<std::string> contained;
  for (const std::string& n : lines(readBytes(out.file("c.txt")))) contained.insert(n);
  for (const std::string& c : r.copies) EXPECT_TRUE(contained.count(c)) << c;
  for (const std::string& c : contained) EXPECT_FALSE(inPath.count(c)) << c;
  EXPECT_NE(g.err.find("olapgraph: unitigs 1, 0 links, total 3000 bases, N50 3000, longest 3000\n"), std::string::npos)
      << g.err;
  EXPECT_NE(g.err.find("olapgraph: reads 720, contained " + std::to_string(contained.size())), std::string::npos)
      << g.err;
}

TEST(Olapgraph, StandardOutputAndGzipHoldTheSameBytes) {
  const ReadsRun& r = run();
  TempDir out;
  const RunResult file = runTool("olapgraph", r.args({"-o", out.file("g.gfa")}));
  ASSERT_EQ(file.status, 0) << file.err;
  const RunResult dash = runTool("olapgraph", r.args({"-o", "-"}));
  ASSERT_EQ(dash.status, 0) << dash.err;
  const RunResult none = runTool("olapgraph", r.args());
  const RunResult gz = runTool("olapgraph", r.args({"-o", out.file("g.gfa.gz"), "-threads", "2"}));
  ASSERT_EQ(gz.status, 0) << gz.err;
  const std::string bytes = readBytes(out.file("g.gfa"));
  EXPECT_EQ(dash.out, bytes);
  EXPECT_EQ(none.out, bytes);
  EXPECT_EQ(gunzipAll(readBytes(out.file("g.gfa.gz"))), bytes);
  // Without the tips cut, the graph still reads as GFA, its links too.
  EXPECT_NO_THROW(parseGfa(bytes));
}

// olaprun -gfa: olapgraph of the run's list, as a result beside the others
// or on standard output.
TEST(Olapgraph, OlaprunWritesTheGraphOnRequest) {
  const ReadsRun& r = run();
  TempDir out;
  const RunResult g = runTool("olapgraph", r.args({"-o", out.file("direct.gfa"), "-threads", "2"}));
  ASSERT_EQ(g.status, 0) << g.err;
  const RunResult o = runTool("olaprun", {"-input", r.fq, "-fpre", out.file("run/"), "-j", "2", "-gfa",
                                          out.file("run.gfa")});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(readBytes(out.file("run.gfa")), readBytes(out.file("direct.gfa")));
  EXPECT_NE(o.out.find("\n  GFA            " + out.file("run.gfa") + "\n"), std::string::npos) << o.out;
  // Standard output carries the GFA alone, the report goes to standard error.
  const RunResult s = runTool("olaprun", {"-input", r.fq, "-fpre", out.file("dash/"), "-j", "2", "-gfa", "-"});
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out, readBytes(out.file("direct.gfa")));
  EXPECT_NE(s.err.find("  GFA            standard output\n"), std::string::npos) << s.err;
  // Both to standard output: refused before any work.
  const RunResult both =
      runTool("olaprun", {"-input", r.fq, "-fpre", out.file("both/"), "-gfa", "-", "-paf", "-"});
  EXPECT_EQ(both.status, 1);
  EXPECT_NE(both.err.find("-paf - and -gfa -"), std::string::npos) << both.err;
  EXPECT_FALSE(fileExists(out.file("both")));
  // A failed graph leaves no result: a -gfa in a folder that is not there.
  const RunResult bad = runTool("olaprun", {"-input", r.fq, "-fpre", out.file("bad/"), "-gfa", out.file("no/g.gfa")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("-gfa " + out.file("no/g.gfa")), std::string::npos) << bad.err;
}

struct BadInput {
  const char* name;
  // Makes the bad files in dir from the good ones and gives the words.
  std::function<std::vector<std::string>(const ReadsRun&, const TempDir&)> words;
  std::string named;  // the file the message names (a name in dir)
};

TEST(Olapgraph, BadInputsStopTheRunNamingTheFile) {
  const ReadsRun& r = run();
  const std::vector<BadInput> cases = {
      {"a list cut off",
       [](const ReadsRun& r, const TempDir& d) {
         std::string list = readBytes(r.list);
         list.resize(list.size() - 3);
         writeBytes(d.file("cut.list"), list);
         return std::vector<std::string>{"-input", d.file("cut.list"), "-read", r.reads};
       },
       "cut.list"},
      {"a read file of other reads",
       [](const ReadsRun& r, const TempDir& d) {
         // The first 100 reads: the list names reads the file does not hold.
         std::string few;
         const std::vector<std::string> all = lines(readBytes(r.fq));
         for (size_t i = 0; i < 400; ++i) few += all[i] + "\n";
         writeBytes(d.file("few.fq"), few);
         const RunResult p = runTool("readpack", {"-input", d.file("few.fq"), "-fpre", d.path() + "/", "-revcomp", "1"});
         EXPECT_EQ(p.status, 0) << p.err;
         return std::vector<std::string>{"-input", r.list, "-read", d.file("reads.bin")};
       },
       "neighbors_overlaps.list"},
      {"a names file of other reads",
       [](const ReadsRun& r, const TempDir& d) {
         writeBytes(d.file("other.names"), "a\nb\n");
         return std::vector<std::string>{"-input", r.list, "-read", r.reads, "-names", d.file("other.names")};
       },
       "other.names"},
      {"a pack record the option contradicts",
       [](const ReadsRun& r, const TempDir&) {
         return std::vector<std::string>{"-input", r.list, "-read", r.reads, "-revcomp", "0"};
       },
       "reads.bin.pack"},
      {"a list that is not there",
       [](const ReadsRun& r, const TempDir& d) {
         return std::vector<std::string>{"-input", d.file("none.list"), "-read", r.reads};
       },
       "none.list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    std::vector<std::string> words = c.words(r, d);
    words.insert(words.end(), {"-o", d.file("g.gfa")});
    const RunResult g = runTool("olapgraph", words);
    EXPECT_EQ(g.status, 1);
    EXPECT_EQ(std::count(g.err.begin(), g.err.end(), '\n'), 1) << g.err;
    EXPECT_EQ(g.err.rfind("olapgraph: ", 0), 0u) << g.err;
    EXPECT_NE(g.err.find(c.named), std::string::npos) << g.err;
    EXPECT_FALSE(fileExists(d.file("g.gfa")));
  }
}

}  // namespace
