// Paired-end mates through the programs: readpack names them apart and
// records how they pair, olapdump marks the overlaps between two mates,
// olaprun writes the reads under the PAF's names, and racon takes the PAF
// with those reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bgzf_members.h"
#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Fragments of 150 to 250 bases of a random genome of 4000, each read from
// both ends: mate 1 its first 120 bases, mate 2 the reverse complement of
// its last 120 (so the mates of a short fragment overlap), named as Casava
// names them ("@F 1:N:0", "@F 2:N:0") with qualities of their own.
struct MateFiles {
  std::string first, second, interleaved;
  int fragments = 0;
};

MateFiles mateFiles(uint32_t seed, int fragments) {
  std::mt19937 rng(seed);
  const std::string genome = randomBases(rng, 4000);
  MateFiles m;
  m.fragments = fragments;
  for (int i = 0; i < fragments; ++i) {
    const size_t len = 150 + rng() % 101;
    const std::string frag = genome.substr(rng() % (genome.size() - len), len);
    const std::string r1 = frag.substr(0, 120), r2 = reverseComplement(frag.substr(len - 120));
    const std::string name = "frag" + std::to_string(i);
    const std::string a = fastqRecord(name + " 1:N:0:1", r1, 'F'), b = fastqRecord(name + " 2:N:0:1", r2, ':');
    m.first += a;
    m.second += b;
    m.interleaved += a + b;
  }
  return m;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
  return out;
}

// The FASTQ's names, in order.
std::vector<std::string> fastqNames(const std::string& fq) {
  std::vector<std::string> names;
  const std::vector<std::string> l = lines(fq);
  for (size_t i = 0; i < l.size(); i += 4) names.push_back(l[i].substr(1));
  return names;
}

std::string onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream in(path ? path : "");
  for (std::string dir; std::getline(in, dir, ':');)
    if (!dir.empty() && fileExists(dir + "/" + program)) return dir + "/" + program;
  return "";
}

TEST(Mates, ReadpackNamesThemApartAndRecordsHowTheyPair) {
  const MateFiles m = mateFiles(7, 6);
  const struct {
    const char* what;
    std::vector<std::string> inputs;
    std::string record;  // its mates line
    std::vector<std::string> names;
  } cases[] = {
      {"two mate files", {m.first, m.second}, "mates halves\n",
       {"frag0/1", "frag1/1", "frag2/1", "frag3/1", "frag4/1", "frag5/1", "frag0/2", "frag1/2", "frag2/2", "frag3/2",
        "frag4/2", "frag5/2"}},
      {"one interleaved file", {m.interleaved}, "mates interleaved\n",
       {"frag0/1", "frag0/2", "frag1/1", "frag1/2", "frag2/1", "frag2/2", "frag3/1", "frag3/2", "frag4/1", "frag4/2",
        "frag5/1", "frag5/2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::string> args;
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      writeBytes(dir.file("in" + std::to_string(i) + ".fq"), c.inputs[i]);
      args.insert(args.end(), {"-input", dir.file("in" + std::to_string(i) + ".fq")});
    }
    args.insert(args.end(), {"-fpre", dir.path() + "/", "-revcomp", "1", "-mates_fastq", dir.file("mates.fq.gz")});
    const RunResult r = runTool("readpack", args);
    ASSERT_EQ(r.status, 0) << r.err;
    // No warning of names read twice; a note of the mates.
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("readpack: note: the reads are 6 pairs of mates (", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("6 pairs named alike up to the first space are NAME/1 and NAME/2"), std::string::npos)
        << r.err;
    std::vector<std::string> want = c.names;
    want.insert(want.end(), c.names.begin(), c.names.end());  // the complements' names
    EXPECT_EQ(lines(readBytes(dir.file("reads.names"))), want);
    const std::string record = readBytes(dir.file("reads.bin.pack"));
    EXPECT_NE(record.find("\nrevcomp 1\n" + c.record), std::string::npos) << record;
    // The reads again under those names, bases and qualities as they came.
    const std::string fq = gunzipAll(readBytes(dir.file("mates.fq.gz")));
    EXPECT_EQ(fastqNames(fq), c.names);
    const std::vector<std::string> l = lines(fq);
    ASSERT_GE(l.size(), 8u);
    EXPECT_EQ(l[3], std::string(120, 'F'));
    EXPECT_EQ(l[2], "+");
  }
}

TEST(Mates, ReadsThatAreNoMatesKeepTheirNamesAndTheWarning) {
  const MateFiles m = mateFiles(8, 4);
  {
    // -mates 0: the names as they came, and the warning of names read twice.
    TempDir dir;
    writeBytes(dir.file("a.fq"), m.first);
    writeBytes(dir.file("b.fq"), m.second);
    const RunResult r = runTool("readpack", {"-input", dir.file("a.fq"), "-input", dir.file("b.fq"), "-mates", "0",
                                             "-fpre", dir.path() + "/", "-mates_fastq", dir.file("m.fq")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("readpack: warning: 4 reads have a name that an earlier read already has", 0), 0u) << r.err;
    EXPECT_EQ(readBytes(dir.file("reads.names")), "frag0\nfrag1\nfrag2\nfrag3\nfrag0\nfrag1\nfrag2\nfrag3\n");
    EXPECT_EQ(readBytes(dir.file("reads.bin.pack")).find("mates"), std::string::npos);
    EXPECT_FALSE(fileExists(dir.file("m.fq")));
  }
  // -mates 1 of the two files one after the other in one file: no mates
  // there, so nothing is written.
  TempDir dir;
  writeBytes(dir.file("ab.fq"), m.first + m.second);
  const RunResult r = runTool("readpack", {"-input", dir.file("ab.fq"), "-fpre", dir.path() + "/", "-mates", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("readpack: -mates 1: the reads are no mates", 0), 0u) << r.err;
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"ab.fq"});
}

// olaprun on two mate files, its results, and olapdump of them.
struct MatesRun {
  TempDir dir;
  RunResult run;
  explicit MatesRun(const MateFiles& m, std::vector<std::string> more = {}) {
    writeBytes(dir.file("r_1.fq"), m.first);
    writeBytes(dir.file("r_2.fq"), m.second);
    std::vector<std::string> args{"-input", dir.file("r_1.fq"), "-input", dir.file("r_2.fq"), "-fpre",
                                  dir.file("out/"), "-j", "2", "-keep", "1"};
    args.insert(args.end(), more.begin(), more.end());
    run = runTool("olaprun", args);
  }
  std::string file(const std::string& name) const { return dir.file("out/" + name); }
};

TEST(Mates, OlaprunWritesTheReadsUnderThePafsNamesAndMarksTheMatesOverlaps) {
  const MateFiles m = mateFiles(11, 400);
  const MatesRun r(m);
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  // The report names the reads; olaprun tells of the mates once, in its own line.
  EXPECT_NE(r.run.out.find("\n  reads          " + r.file("overlaps.reads.fq.gz") +
                           " (the reads named as in the PAF: mates NAME/1 and NAME/2)\n"),
            std::string::npos)
      << r.run.out;
  EXPECT_NE(r.run.err.find("olaprun: mates: 400 pairs (one mate in each input)"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.run.err.find("readpack: note"), std::string::npos) << r.run.err;
  EXPECT_EQ(r.run.err.find("an earlier read already has"), std::string::npos) << r.run.err;

  const std::vector<std::string> names = fastqNames(gunzipAll(readBytes(r.file("overlaps.reads.fq.gz"))));
  ASSERT_EQ(names.size(), 800u);
  const std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  EXPECT_EQ(names[0], "frag0/1");
  EXPECT_EQ(names[400], "frag0/2");

  // Every PAF name is a read of the FASTQ, with its length; an overlap of
  // two mates (frag/1 with frag/2) ends in mt:i:1, and no other does.
  std::map<std::string, size_t> length;
  {
    const std::vector<std::string> l = lines(gunzipAll(readBytes(r.file("overlaps.reads.fq.gz"))));
    for (size_t i = 0; i < l.size(); i += 4) length[l[i].substr(1)] = l[i + 1].size();
  }
  size_t mateLines = 0, lineCount = 0;
  for (const std::string& line : lines(readBytes(r.file("overlaps.paf")))) {
    const std::vector<std::string> f = fields(line);
    ASSERT_GE(f.size(), 14u) << line;
    ++lineCount;
    ASSERT_TRUE(length.count(f[0]) && length.count(f[5])) << line;
    EXPECT_EQ(std::to_string(length[f[0]]), f[1]) << line;
    const bool mates = f[0] != f[5] && f[0].substr(0, f[0].size() - 2) == f[5].substr(0, f[5].size() - 2);
    EXPECT_EQ(f.back() == "mt:i:1", mates) << line;
    // Mates face each other: the mate is on the other strand.
    if (mates) {
      EXPECT_EQ(f[4], "-") << line;
    }
    mateLines += mates;
  }
  EXPECT_GT(lineCount, 1000u);
  // Fragments under 240 bases have mates that overlap by 40 or more.
  EXPECT_GT(mateLines, 200u);
  const std::string summary = readBytes(r.file("overlaps.summary.txt"));
  EXPECT_NE(summary.find("mates:                400 pairs (names NAME/1 and NAME/2); " + std::to_string(mateLines) +
                         " of the other entries are between the two mates of a fragment (PAF tag mt:i:1)\n"),
            std::string::npos)
      << summary;

  // olapdump's TSV of the same list: the sixth column marks the same entries.
  const std::string work = [&] {
    for (const std::string& e : folderEntries(r.dir.file("out")))
      if (e.rfind("olaprun-work.", 0) == 0) return r.dir.file("out/" + e);
    return std::string();
  }();
  ASSERT_FALSE(work.empty());
  for (const char* threads : {"1", "3"}) {
    const RunResult tsv = runTool("olapdump", {"-input", r.file("neighbors_overlaps.list"), "-read", work + "/reads.bin",
                                               "-format", "tsv", "-threads", threads});
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    size_t marked = 0;
    for (const std::string& line : lines(tsv.out)) {
      const std::vector<std::string> f = fields(line);
      ASSERT_EQ(f.size(), 6u) << line;
      const uint64_t a = std::stoull(f[0]) % 800, b = std::stoull(f[1]) % 800;
      EXPECT_EQ(f[5], a % 400 == b % 400 && a != b ? "1" : "0") << line;
      // The forward reads' entries, as the PAF shows them.
      marked += f[5] == "1" && std::stoull(f[0]) < 800;
    }
    EXPECT_EQ(marked, mateLines);
  }
}

TEST(Mates, OlaprunOfAnInterleavedFileAndOfReadsThatAreNoMates) {
  const MateFiles m = mateFiles(12, 100);
  {
    TempDir dir;
    writeBytes(dir.file("il.fq"), m.interleaved);
    const RunResult r = runTool("olaprun", {"-input", dir.file("il.fq"), "-fpre", dir.file("o_"), "-j", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("olaprun: mates: 100 pairs (the input interleaved)"), std::string::npos) << r.err;
    const std::vector<std::string> names = fastqNames(gunzipAll(readBytes(dir.file("o_overlaps.reads.fq.gz"))));
    ASSERT_EQ(names.size(), 200u);
    EXPECT_EQ(names[0], "frag0/1");
    EXPECT_EQ(names[1], "frag0/2");
  }
  // -mates 0, and a single file of no mates: no reads written, nothing told.
  for (const bool matesOff : {true, false}) {
    TempDir dir;
    writeBytes(dir.file("a.fq"), m.first);
    std::vector<std::string> args{"-input", dir.file("a.fq"), "-fpre", dir.file("o_"), "-j", "2"};
    if (matesOff) args = {"-input", dir.file("a.fq"), "-input", dir.file("a.fq"), "-fpre", dir.file("o_"), "-j", "2",
                          "-mates", "0"};
    const RunResult r = runTool("olaprun", args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("mates:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("  reads "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\nmates:"), std::string::npos) << r.out;
    EXPECT_FALSE(fileExists(dir.file("o_overlaps.reads.fq.gz")));
    for (const std::string& e : folderEntries(dir.path())) EXPECT_EQ(e.find("reads.fq"), std::string::npos) << e;
    const std::string paf = readBytes(dir.file("o_overlaps.paf"));
    EXPECT_FALSE(paf.empty());
    EXPECT_EQ(paf.find("mt:i:"), std::string::npos);
  }
}

// Mates with the string graph and the report page: every result placed and
// named in the report, in order, and the graph's read paths under the
// mates' names.
TEST(Mates, OlaprunPlacesTheMatesReadsBesideTheGraphAndTheReportPage) {
  const MateFiles m = mateFiles(14, 300);
  TempDir dir;
  writeBytes(dir.file("r_1.fq"), m.first);
  writeBytes(dir.file("r_2.fq"), m.second);
  const std::vector<std::string> inputs{"-input", dir.file("r_1.fq"), "-input", dir.file("r_2.fq"), "-j", "2"};
  auto run = [&](const std::string& fpre, std::vector<std::string> more) {
    std::vector<std::string> args = inputs;
    args.insert(args.end(), {"-fpre", fpre});
    args.insert(args.end(), more.begin(), more.end());
    return runTool("olaprun", args);
  };
  const std::string out = dir.file("out/");
  const RunResult r = run(out, {"-gfa", out + "g.gfa", "-report", out + "r.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n  summary        " + out + "overlaps.summary.txt\n  reads          " + out +
                       "overlaps.reads.fq.gz (the reads named as in the PAF: mates NAME/1 and NAME/2)\n  GFA            " +
                       out + "g.gfa\n  report page    " + out + "r.html\n  for MultiQC    " + out + "r_mqc.json\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(folderEntries(dir.file("out")),
            (std::vector<std::string>{"g.gfa", "neighbors_overlaps.list", "overlaps.paf", "overlaps.reads.fq.gz",
                                      "overlaps.summary.txt", "r.html", "r_mqc.json"}));
  const std::vector<std::string> names = fastqNames(gunzipAll(readBytes(out + "overlaps.reads.fq.gz")));
  const std::set<std::string> known(names.begin(), names.end());
  size_t pathReads = 0;
  for (const std::string& line : lines(readBytes(out + "g.gfa"))) {
    const std::vector<std::string> f = fields(line);
    if (f.empty() || f[0] != "S") continue;
    const auto rd = std::find_if(f.begin(), f.end(), [](const std::string& x) { return x.rfind("rd:Z:", 0) == 0; });
    ASSERT_NE(rd, f.end()) << line;
    std::istringstream path(rd->substr(5));
    for (std::string step; std::getline(path, step, ',');) {
      ++pathReads;
      // NAME/1+ or NAME/2-: a read of the FASTQ and its strand.
      EXPECT_EQ(known.count(step.substr(0, step.size() - 1)), 1u) << step;
    }
  }
  EXPECT_GT(pathReads, 0u);
  EXPECT_NE(readBytes(out + "r.html").find("300 pairs (names NAME/1 and NAME/2)"), std::string::npos);

  // The GFA on standard output: the report with every other result on
  // standard error.
  const std::string dash = dir.file("dash/");
  const RunResult d = run(dash, {"-gfa", "-", "-report", dash + "r.html"});
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(d.out, readBytes(out + "g.gfa"));
  EXPECT_NE(d.err.find("\n  reads          " + dash + "overlaps.reads.fq.gz (the reads named as in the PAF: mates "
                       "NAME/1 and NAME/2)\n  GFA            standard output\n  report page    " + dash + "r.html\n"),
            std::string::npos)
      << d.err;
}

TEST(Mates, PairsIsSaidToBeAboutTheTwoSidesNotAboutMates) {
  for (const char* program : {"olaprun", "olapdump"}) {
    const RunResult r = runTool(program, {"--help"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The -pairs line (its help wrapped over lines joined back).
    std::string text;
    for (const std::string& l : lines(r.out)) {
      std::string t = l;
      t.erase(0, t.find_first_not_of(' '));
      text += t + " ";
    }
    const size_t at = text.find("-pairs both|once ");
    ASSERT_NE(at, std::string::npos) << program;
    const std::string line = text.substr(at, 200);
    EXPECT_NE(line.find("about each overlap's two sides (query and target), not about mates"), std::string::npos)
        << program << ": " << line;
    if (std::string(program) == "olaprun") {
      EXPECT_NE(text.find("-mates auto|0|1 "), std::string::npos);
    }
  }
}

TEST(Mates, RaconTakesThePafWithTheReadsOlaprunWrote) {
  const std::string racon = onPath("racon");
  if (racon.empty()) GTEST_SKIP() << "racon is not installed (apt-get install racon)";
  const MateFiles m = mateFiles(13, 300);
  const MatesRun r(m);
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  const std::string reads = r.file("overlaps.reads.fq.gz"), paf = r.file("overlaps.paf");
  RunOptions o;
  o.timeoutSeconds = 120;
  const RunResult corrected = runProcess(racon, {"-f", "-t", "2", reads, paf, reads}, o);
  ASSERT_EQ(corrected.status, 0) << corrected.err;
  EXPECT_EQ(corrected.err.find("duplicate sequence"), std::string::npos) << corrected.err;
  // racon writes the reads it corrected, FASTA, under their names.
  const std::vector<std::string> l = lines(corrected.out);
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l[0][0], '>');
  size_t named = 0;
  for (const std::string& line : l)
    if (!line.empty() && line[0] == '>') named += line.find("/1") != std::string::npos || line.find("/2") != std::string::npos;
  EXPECT_GT(named, 300u);
}

}  // namespace
