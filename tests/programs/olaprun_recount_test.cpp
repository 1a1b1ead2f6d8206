// olaprun on reads longer than 127 bases: every PAF line must tell the
// alignment the reads really have. Each line's mismatch count (NM) and
// matching bases (column 10) are recounted from the reads themselves.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) out.push_back(f);
  return out;
}

TEST(OlaprunRecount, PafLinesOfLongReadsAgreeWithTheReads) {
  // 250-base reads from both strands of a random genome at about 12x, with
  // a substitution now and then: pairs of reads lie at every offset from
  // -249 to 249, many of them beyond what one byte holds.
  std::mt19937 rng(250);
  const std::string genome = randomBases(rng, 6000);
  std::map<std::string, std::string> reads;  // name -> forward bases
  std::string fq;
  for (int i = 0; i < 300; ++i) {
    std::string r = genome.substr(rng() % (genome.size() - 250), 250);
    if (rng() % 2) r = reverseComplement(r);
    for (char& c : r)
      if (rng() % 150 == 0) c = "ACGT"[(std::string("ACGT").find(c) + 1 + rng() % 3) % 4];
    // Appended piece by piece: g++ 12 warns wrongly about operator+ here.
    std::string name = "r";
    name += std::to_string(i);
    reads[name] = r;
    fq += fastqRecord(name, r);
  }
  TempDir dir;
  writeBytes(dir.file("reads.fq"), fq);
  RunResult run = runTool("olaprun", {"-input", dir.file("reads.fq"), "-fpre", dir.path() + "/", "-revcomp", "1",
                                      "-j", "2", "-max_cov", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string paf = readBytes(dir.file("overlaps.paf"));

  std::istringstream lines(paf);
  size_t checked = 0, minus = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> f = fields(line);
    ASSERT_GE(f.size(), 13u) << line;
    ASSERT_EQ(reads.count(f[0]), 1u) << line;
    ASSERT_EQ(reads.count(f[5]), 1u) << line;
    const std::string& query = reads[f[0]];
    std::string target = reads[f[5]];
    const int qs = std::stoi(f[2]), qe = std::stoi(f[3]), ts = std::stoi(f[7]), te = std::stoi(f[8]);
    const int len = qe - qs;
    ASSERT_EQ(te - ts, len) << line;
    ASSERT_EQ(std::stoi(f[10]), len) << line;
    ASSERT_TRUE(qs >= 0 && qe <= 250 && ts >= 0 && te <= 250 && len > 0) << line;
    std::string tpart = target.substr(static_cast<size_t>(ts), static_cast<size_t>(len));
    if (f[4] == "-") {
      tpart = reverseComplement(tpart);
      ++minus;
    }
    int nm = 0;
    for (int i = 0; i < len; ++i) nm += query[static_cast<size_t>(qs + i)] != tpart[static_cast<size_t>(i)];
    EXPECT_EQ(f[12], "NM:i:" + std::to_string(nm)) << line;
    EXPECT_EQ(std::stoi(f[9]), len - nm) << line;
    ++checked;
  }
  EXPECT_GT(checked, 1000u);
  EXPECT_GT(minus, 0u);
}

}  // namespace
