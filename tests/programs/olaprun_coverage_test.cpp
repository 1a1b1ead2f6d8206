// The automatic coverage bound on whole runs: reads given twice keep their
// neighbors, and poly-G reads on a sample without a coverage peak are
// skipped rather than paired with each other.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "process_runner.h"
#include "sequences.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// Reads of 100 bases cut from a random genome at the given read coverage,
// half of them from the reverse strand, with one substitution in 200 bases.
std::string sampleFastq(uint32_t seed, size_t genomeLength, double coverage) {
  std::mt19937 rng(seed);
  const std::string genome = randomBases(rng, genomeLength);
  std::string fq;
  const auto reads = static_cast<size_t>(coverage * static_cast<double>(genomeLength) / 100);
  for (size_t i = 0; i < reads; ++i) {
    std::string r = genome.substr(rng() % (genome.size() - 100), 100);
    if (rng() % 2) r = reverseComplement(r);
    for (char& c : r)
      if (rng() % 200 == 0) c = "ACGT"[rng() % 4];
    fq += fastqRecord("read" + std::to_string(i), r);
  }
  return fq;
}

// The number after `key` in text, -1 when key is not there.
long numberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::stol(text.substr(at + key.size()));
}

RunResult olaprun(const std::vector<std::string>& inputs, const std::string& out,
                  const std::vector<std::string>& more = {}) {
  std::vector<std::string> args;
  for (const std::string& in : inputs) args.insert(args.end(), {"-input", in});
  args.insert(args.end(), {"-fpre", out + "/", "-j", "2"});
  args.insert(args.end(), more.begin(), more.end());
  return runTool("olaprun", args);
}

TEST(OlaprunCoverage, ReadsGivenTwiceKeepTheirNeighbors) {
  TempDir data, once, twice, fixed, hand;
  const std::string fq = data.file("reads.fq");
  writeBytes(fq, sampleFastq(3, 5000, 24));

  const RunResult single = olaprun({fq}, once.path());
  ASSERT_EQ(single.status, 0) << single.err;
  const long peak = numberAfter(single.err, "(automatic: coverage peak at ");
  ASSERT_GT(peak, 10) << single.err;

  // The same file twice (as reads with their reverse complements under
  // -revcomp 1): every count doubles, and so does the bound.
  const RunResult doubled = olaprun({fq, fq}, twice.path());
  ASSERT_EQ(doubled.status, 0) << doubled.err;
  const std::string bound = std::to_string(2 * peak);
  EXPECT_NE(doubled.err.find("max_cov " + bound + " (automatic: coverage peak at " + bound + " occurrences; "),
            std::string::npos)
      << doubled.err;
  EXPECT_NE(doubled.err.find("; every k-mer count is a multiple of 2, as when each read is given 2 times)"),
            std::string::npos)
      << doubled.err;
  const long reads = 1200;  // in the file; the read file holds them twice, each with its complement
  EXPECT_NE(doubled.err.find("; 0 of the " + std::to_string(4 * reads) + " reads occur only in skipped k-mers"),
            std::string::npos)
      << doubled.err;
  // The list is the one of that bound given by hand, and every read has a
  // neighbor besides itself: at least its copy.
  const RunResult given = olaprun({fq, fq}, fixed.path(), {"-max_cov", bound});
  ASSERT_EQ(given.status, 0) << given.err;
  const std::string list = readBytes(twice.file("neighbors_overlaps.list"));
  const std::string byHand = readBytes(fixed.file("neighbors_overlaps.list"));
  EXPECT_TRUE(list == byHand) << "the list has " << list.size() << " bytes, with -max_cov " << bound << " "
                              << byHand.size();
  size_t alone = 0;
  for (const ListRecord& r : parseListFile(list)) {
    bool other = false;
    for (const ListEntry& e : r.entries) other = other || e.neighbor != r.read;
    alone += other ? 0 : 1;
  }
  EXPECT_EQ(parseListFile(list).size(), static_cast<size_t>(4 * reads));
  EXPECT_EQ(alone, 0u);

  // olapplan chooses and says the same.
  const std::string d = hand.path() + "/";
  ASSERT_EQ(runTool("readpack", {"-input", fq, "-input", fq, "-fpre", d, "-revcomp", "1"}).status, 0);
  ASSERT_EQ(runTool("kmerbuild", {"-read", d + "reads.bin", "-K", "20", "-fpre", d, "-fsuf", "kmers"}).status, 0);
  const RunResult plan =
      runTool("olapplan", {"-input", d + "kmers.hash", "-input", d + "kmers.index", "-read", d + "reads.bin"});
  ASSERT_EQ(plan.status, 0) << plan.err;
  EXPECT_NE(plan.out.find("\n# max_cov auto: coverage peak at " + bound + " occurrences after the valley at "),
            std::string::npos)
      << plan.out;
  EXPECT_NE(plan.out.find("; every k-mer count is a multiple of 2, as when each read is given 2 times\nmax_cov\t" +
                          bound + "\n"),
            std::string::npos)
      << plan.out;
}

TEST(OlaprunCoverage, PolyGReadsOnASampleWithoutPeakAreSkipped) {
  TempDir data, automatic, fixed;
  // 2x of a genome of 20,000 bases: its counts fall without a valley; 200
  // reads of 150 Gs make one k-mer of 26,200 occurrences per strand.
  std::string fq = sampleFastq(5, 20000, 2);
  for (int i = 0; i < 200; ++i) fq += fastqRecord("nosignal" + std::to_string(i), std::string(150, 'G'));
  writeBytes(data.file("reads.fq"), fq);

  const RunResult run = olaprun({data.file("reads.fq")}, automatic.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("(automatic: no trustworthy coverage peak in the k-mer counts: "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("; k-mers with 26199 or more occurrences are skipped, as the pairs of each would cost more "
                         "than the rest of the scan)"),
            std::string::npos)
      << run.err;
  // Only the poly-G k-mers, so only the poly-G reads and their complements
  // are left without a k-mer.
  EXPECT_NE(run.err.find("coverage filter: skips 2 k-mers (52400 occurrences); 400 of the "), std::string::npos)
      << run.err;
  // The sample's list is the one of a bound that skips the poly-G k-mers
  // and nothing else.
  const RunResult given = olaprun({data.file("reads.fq")}, fixed.path(), {"-max_cov", "100"});
  ASSERT_EQ(given.status, 0) << given.err;
  const std::string list = readBytes(automatic.file("neighbors_overlaps.list"));
  const std::string byHand = readBytes(fixed.file("neighbors_overlaps.list"));
  EXPECT_TRUE(list == byHand) << "the list has " << list.size() << " bytes, with -max_cov 100 " << byHand.size();
}

}  // namespace
