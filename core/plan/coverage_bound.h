// The automatic coverage bound: which k-mers the scans skip as repeats,
// taken from the histogram of the k-mers' occurrence counts. olapplan and
// olaprun both choose it here and describe it with the same words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kmers/kmer_counts.h"

// Error k-mers make a spike at the lowest counts that falls to a valley;
// the genome's k-mers make a hill after it around the k-mer coverage. A
// count is on a hill when its entries, averaged over an eighth of the
// count either side (so noise and the gaps of sparse high counts make no
// hill), stand a fifth above the lowest average before it; the hill taken
// is the count of largest mass (count times averaged entries). The peak is
// the count with most entries from the last lowest count before it to twice
// that count (the lowest on a tie), the valley the last count before the
// entries rise from that lowest count. The peak is trusted only when it is
// the genome's: its hill, from the valley to twice the peak, holds a fifth
// of all occurrences and a thousandth of all k-mers, and the k-mers of three
// times the peak or more hold at most half of the occurrences (never most
// of the data). When all but 1% of the k-mers have counts that are
// multiples of p (each read given p times) the histogram is read in steps
// of p. max_cov is the trusted peak, so olapscan skips k-mers of three times
// the coverage or more (repeats). Without a trusted peak only the k-mers
// that cannot be afforded are skipped: from the lowest count of 10,000 or
// more whose pairs alone (count * count) would cost more than the scan of
// every k-mer below it; max_cov is then that count / 3, or 0 when no such
// count exists.
struct CoverageChoice {
  int max_cov = 0;
  uint32_t valley = 0;  // 0 when no peak is trusted
  uint32_t peak = 0;    // 0 when no peak is trusted
  // Every count is a multiple of it (1: no such step).
  uint32_t period = 1;
  // Without a trusted peak: why not, and the lowest count skipped as
  // unaffordable (0: none).
  std::string untrusted;
  uint32_t unaffordable = 0;
};
CoverageChoice autoMaxCov(const std::vector<CountBin>& histogram);

// The choice in words, after "automatic: " or "max_cov auto: ", e.g.
// "coverage peak at 22 occurrences after the valley at 3; k-mers with 66 or
// more occurrences are skipped". withValley: name the valley too.
std::string describeCoverageChoice(const CoverageChoice& choice, bool withValley);
