// The automatic coverage bound on k-mer spectra of the kinds that mislead a
// plain "first rise, then the highest count" rule: every read given twice,
// poly-G reads on a low-coverage sample, a low coverage with a bump of noise.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "plan/shard_plan.h"
#include "test_support.h"

namespace {

// Entries per occurrence count.
using Spectrum = std::map<uint32_t, uint64_t>;

// `kmers` k-mers whose counts follow a Poisson law of mean `coverage`, as
// the k-mers of a genome read at that k-mer coverage.
void addGenome(Spectrum& s, double kmers, double coverage) {
  for (uint32_t c = 1; c < 4 * coverage + 40; ++c) {
    const double p = std::exp(-coverage + c * std::log(coverage) - std::lgamma(c + 1.0));
    const auto n = static_cast<uint64_t>(std::llround(kmers * p));
    if (n > 0) s[c] += n;
  }
}

std::vector<CountBin> binsOf(const Spectrum& s) {
  std::vector<CountBin> bins;
  for (const auto& [c, n] : s) bins.push_back({c, n});
  return bins;
}

// Every count times f: the spectrum of the same reads each given f times.
Spectrum eachReadTimes(const Spectrum& s, uint32_t f) {
  Spectrum out;
  for (const auto& [c, n] : s) out[c * f] = n;
  return out;
}

// The lambda phage at about 22x, as bowtie2's example reads give it: error
// k-mers falling from count 1, the genome's hill at 14 and a few two-copy
// repeats at 28.
Spectrum phageSpectrum() {
  Spectrum s = {{1, 120000}, {2, 900}, {3, 80}};
  addGenome(s, 100000, 14);
  addGenome(s, 1500, 28);
  return s;
}

// A sample at about 2.5x read coverage: the counts fall from 1 without a
// valley.
Spectrum lowCoverageSpectrum() {
  Spectrum s = {{1, 40000}, {2, 2000}};
  addGenome(s, 60000, 2.0);
  return s;
}

// About 2x of E. coli (both strands): errors and the genome fall together
// from count 1, repeats make a falling tail, and noise makes count 21 hold
// 234 k-mers against 230 at 20.
Spectrum lowCoverageWithNoise() {
  Spectrum s = {{1, 3000000}, {2, 60000}};
  addGenome(s, 9.2e6, 1.7);
  for (uint32_t c = 5; c <= 80; ++c) s[c] += static_cast<uint64_t>(std::llround(230 * std::pow(0.88, c - 20.0)));
  s[20] = 230;
  s[21] = 234;
  return s;
}

// Occurrences of the k-mers the bound skips, and of all.
struct Skipped {
  uint64_t occurrences = 0, all = 0;
};
Skipped skippedBy(const Spectrum& s, int max_cov) {
  Skipped k;
  for (const auto& [c, n] : s) {
    k.all += c * n;
    if (coverageSkips(c, max_cov)) k.occurrences += c * n;
  }
  return k;
}

TEST(AutoMaxCov, ReadsGivenSeveralTimesKeepTheirCoveragePeak) {
  const Spectrum once = phageSpectrum();
  const CoverageChoice single = autoMaxCov(binsOf(once));
  ASSERT_EQ(single.peak, 14u);
  ASSERT_EQ(single.valley, 3u);
  // Given twice (the same file twice, or reads with their reverse
  // complements under -revcomp 1) every count is even and the odd ones are
  // empty; the empty count 1 is no valley before a peak at 2.
  for (uint32_t f : {2u, 3u, 5u}) {
    SCOPED_TRACE(f);
    const Spectrum given = eachReadTimes(once, f);
    const CoverageChoice choice = autoMaxCov(binsOf(given));
    EXPECT_EQ(choice.peak, 14 * f);
    EXPECT_EQ(choice.valley, 3 * f);
    EXPECT_EQ(choice.max_cov, static_cast<int>(14 * f));
    // Only the repeats are skipped, as for the reads given once.
    const Skipped skipped = skippedBy(given, choice.max_cov);
    EXPECT_EQ(skipped.occurrences, f * skippedBy(once, single.max_cov).occurrences);
    EXPECT_LT(skipped.occurrences * 100, skipped.all);
  }
  // A few k-mers off the step (a read given once among reads given twice)
  // leave the step as it is.
  Spectrum mostlyTwice = eachReadTimes(once, 2);
  mostlyTwice[1] += 900;
  mostlyTwice[27] += 40;
  EXPECT_EQ(autoMaxCov(binsOf(mostlyTwice)).max_cov, 28);
}

TEST(AutoMaxCov, PolyGReadsAreSkippedAndNeverTakenForThePeak) {
  // n reads of 150 Gs make one k-mer of 131 n occurrences on each strand.
  const struct {
    uint32_t polyGReads;
    bool unaffordable;  // its pairs cost more than the rest of the scan
  } cases[] = {{50, false}, {100, true}, {200, true}, {400, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.polyGReads);
    const uint32_t count = 131 * c.polyGReads;
    // On a sample without a coverage peak: no peak, and only what cannot be
    // afforded is skipped (a k-mer of 6550 costs about 4 10^7 pair tests).
    Spectrum low = lowCoverageSpectrum();
    low[count] += 2;
    const CoverageChoice choice = autoMaxCov(binsOf(low));
    EXPECT_EQ(choice.peak, 0u);
    EXPECT_EQ(choice.unaffordable, c.unaffordable ? count : 0u);
    EXPECT_EQ(coverageSkips(count, choice.max_cov), c.unaffordable);
    EXPECT_EQ(skippedBy(low, choice.max_cov).occurrences, c.unaffordable ? 2ULL * count : 0u);
    // On a sample with one, the peak stays where it is and skips them.
    Spectrum phage = phageSpectrum();
    phage[count] += 2;
    EXPECT_EQ(autoMaxCov(binsOf(phage)).max_cov, 14);
  }
}

TEST(AutoMaxCov, ABumpOfNoiseAtLowCoverageIsNoPeak) {
  const Spectrum noisy = lowCoverageWithNoise();
  const CoverageChoice choice = autoMaxCov(binsOf(noisy));
  EXPECT_EQ(choice.peak, 0u);
  EXPECT_EQ(choice.max_cov, 0);
  EXPECT_EQ(choice.unaffordable, 0u);
  // The same without the bump, and a rise of a tenth instead: no peak
  // either; a rise of a half on a hill of the sample's mass is one.
  Spectrum smooth = noisy;
  smooth[21] = 202;
  EXPECT_EQ(autoMaxCov(binsOf(smooth)).peak, 0u);
  Spectrum low = lowCoverageSpectrum();
  for (const double rise : {1.1, 1.5}) {
    Spectrum s = low;
    s[4] = s[3] = static_cast<uint64_t>(s[2] * rise);
    EXPECT_EQ(autoMaxCov(binsOf(s)).peak, rise > 1.2 ? 3u : 0u) << rise;
  }
}

// Each test a trusted peak must pass, failed on its own, says why.
TEST(AutoMaxCov, SaysWhyAPeakIsNotTrusted) {
  // A hill at 3 after a valley at 2, then a long tail of repeats that a
  // bound of 9 would skip, most of the occurrences.
  Spectrum repeats = {{1, 20000}, {2, 3000}, {3, 10000}, {4, 8000}, {5, 6000}, {6, 4000}};
  for (uint32_t c = 7; c < 200; ++c) repeats[c] += static_cast<uint64_t>(std::llround(2500 * std::pow(0.88, c - 7.0)));
  // A hill of few occurrences past a sea of errors.
  Spectrum errors = {{1, 5000000}, {2, 1000}, {3, 2000}, {4, 1000}};
  // One k-mer of huge count on a sample of some: most of the occurrences,
  // but not a genome.
  Spectrum lone = lowCoverageSpectrum();
  lone[500000] = 1;
  const struct {
    const char* name;
    Spectrum spectrum;
    std::string why;
  } cases[] = {
      {"falling", lowCoverageSpectrum(), "they fall without a valley"},
      {"empty", {}, "there is no k-mer"},
      {"repeats", repeats,
       "a bound from the peak at 3 after the valley at 2 would skip 59.8% of the occurrences, more than half"},
      {"errors", errors, "the hill at 3 after the valley at 2 holds 0.2% of the occurrences, less than a fifth"},
      {"lone k-mer", lone,
       "the hill at 500000 after the valley at 499999 holds 1 of the 93879 k-mers, less than a thousandth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CoverageChoice choice = autoMaxCov(binsOf(c.spectrum));
    EXPECT_EQ(choice.peak, 0u);
    EXPECT_EQ(choice.untrusted, c.why);
  }
}

TEST(AutoMaxCov, TheChoiceInWordsAndInThePlan) {
  Spectrum polyG = lowCoverageSpectrum();
  polyG[52400] = 2;
  const struct {
    const char* name;
    Spectrum spectrum;
    int max_cov;
    std::string text;  // without, then with the valley
    std::string withValley;
  } cases[] = {
      {"peak", phageSpectrum(), 14, "coverage peak at 14 occurrences; k-mers with 42 or more occurrences are skipped",
       "coverage peak at 14 occurrences after the valley at 3; k-mers with 42 or more occurrences are skipped"},
      {"each read twice", eachReadTimes(phageSpectrum(), 2), 28,
       "coverage peak at 28 occurrences; k-mers with 84 or more occurrences are skipped; every k-mer count is a "
       "multiple of 2, as when each read is given 2 times",
       "coverage peak at 28 occurrences after the valley at 6; k-mers with 84 or more occurrences are skipped; every "
       "k-mer count is a multiple of 2, as when each read is given 2 times"},
      {"poly-G", polyG, 17466,
       "no trustworthy coverage peak in the k-mer counts: the hill at 52400 after the valley at 52399 holds 2 of the "
       "93880 k-mers, less than a thousandth; k-mers with 52398 or more occurrences are skipped, as the pairs of each "
       "would cost more than the rest of the scan",
       ""},
      {"noise", lowCoverageWithNoise(), 0,
       "no trustworthy coverage peak in the k-mer counts: they fall without a valley; no k-mer is skipped", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CoverageChoice choice = autoMaxCov(binsOf(c.spectrum));
    EXPECT_EQ(choice.max_cov, c.max_cov);
    EXPECT_EQ(describeCoverageChoice(choice, false), c.text);
    const std::string withValley = c.withValley.empty() ? c.text : c.withValley;
    EXPECT_EQ(describeCoverageChoice(choice, true), withValley);
    // The plan says it on a comment line, which its reader passes over.
    ShardPlan plan;
    plan.kmers = 4;
    plan.reads = 2;
    plan.autoCov = true;
    plan.coverage = choice;
    plan.max_cov = choice.max_cov;
    const std::string text = formatPlan(plan);
    EXPECT_EQ(text, "kmers\t4\nreads\t2\n# max_cov auto: " + withValley + "\nmax_cov\t" + std::to_string(c.max_cov) +
                        "\nskipped_kmers\t0\nskipped_occurrences\t0\n");
    const testing_support::TempDir dir;
    testing_support::writeBytes(dir.file("plan.txt"), text);
    EXPECT_EQ(readPlanFile(dir.file("plan.txt")).max_cov, c.max_cov);
  }
}

}  // namespace
