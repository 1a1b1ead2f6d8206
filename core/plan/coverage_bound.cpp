#include "plan/coverage_bound.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// Reads given up to this many times are recognised by their counts.
constexpr uint32_t kMaxPeriod = 8;
// Counts past this are never the peak (the histogram is walked densely up
// to it): a coverage of a million is no run the scans could take anyway.
constexpr uint32_t kDenseCounts = 1u << 20;
// How far a hill must stand above the valley before it to be one.
constexpr double kRise = 1.2;
// A k-mer of fewer occurrences costs at most 10^8 pair tests, well under a
// second: always affordable.
constexpr uint32_t kAffordableCount = 10000;

std::string percent(double part, double whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", whole > 0 ? 100.0 * part / whole : 0.0);
  return text;
}

// The largest p (2 to kMaxPeriod) that all but 1% of the k-mers' counts are
// multiples of: each read present p times makes every count a multiple of p,
// and the counts in between empty, which would read as valleys.
uint32_t countPeriod(const std::vector<CountBin>& bins) {
  uint64_t total = 0;
  for (const CountBin& b : bins) total += b.entries;
  for (uint32_t p = kMaxPeriod; p >= 2; --p) {
    uint64_t off = 0;
    for (const CountBin& b : bins)
      if (b.count % p != 0) off += b.entries;
    if (total > 0 && off * 100 <= total) return p;
  }
  return 1;
}

// The histogram in steps of p: count c becomes the nearest whole c / p, at
// least 1.
std::vector<CountBin> inSteps(const std::vector<CountBin>& bins, uint32_t p) {
  std::vector<CountBin> out;
  for (const CountBin& b : bins) {
    const uint32_t c = std::max<uint32_t>(1, static_cast<uint32_t>((uint64_t{b.count} + p / 2) / p));
    if (!out.empty() && out.back().count == c)
      out.back().entries += b.entries;
    else
      out.push_back({c, b.entries});
  }
  return out;
}

struct Hill {
  uint32_t peak = 0;  // 0: no hill
  uint32_t valley = 0;
  std::string untrusted;  // why the hill is not the genome's, in counts of one step
};

// The genome's hill of a histogram (counts >= 1, ascending), in its own
// counts; `step` only scales the numbers of the reason.
Hill findHill(const std::vector<CountBin>& bins, uint32_t step) {
  Hill hill;
  if (bins.empty()) {
    hill.untrusted = "there is no k-mer";
    return hill;
  }
  const uint32_t top = std::min(bins.back().count, kDenseCounts);
  std::vector<uint64_t> entries(top + 1, 0);  // absent counts hold 0
  for (const CountBin& b : bins)
    if (b.count <= top) entries[b.count] = b.entries;
  std::vector<uint64_t> below(top + 2, 0);  // below[c]: entries of counts < c
  for (uint32_t c = 1; c <= top; ++c) below[c + 1] = below[c] + entries[c];

  // Smoothed over an eighth of the count either side: none at the spike,
  // wide enough at high counts that lone bins and the gaps between them
  // make no hill.
  auto smoothed = [&](uint32_t c) {
    const uint32_t w = c / 8;
    const uint32_t lo = c > w ? c - w : 1, hi = std::min(top, c + w);
    return static_cast<double>(below[hi + 1] - below[lo]) / (hi - lo + 1);
  };
  // The hill of largest mass (count times smoothed entries) among the
  // counts standing kRise above the lowest count before them.
  double lowest = smoothed(1), bestMass = 0;
  uint32_t lowestAt = 1, best = 0, bestValley = 0;
  for (uint32_t c = 2; c <= top; ++c) {
    const double s = smoothed(c);
    if (s > 0 && s >= kRise * lowest && c * s > bestMass) {
      bestMass = c * s;
      best = c;
      bestValley = lowestAt;
    }
    if (s <= lowest) {
      lowest = s;
      lowestAt = c;
    }
  }
  if (best == 0) {
    hill.untrusted = "they fall without a valley";
    return hill;
  }
  // The peak: the count with most k-mers on that hill (the lowest on a
  // tie); the valley: from the last lowest smoothed count before it on, the
  // last count before the k-mers rise (an absent count having none).
  uint32_t peak = 0;
  for (uint32_t c = bestValley + 1; c <= std::min<uint64_t>(top, 2ULL * best); ++c)
    if (peak == 0 || entries[c] > entries[peak]) peak = c;
  if (peak == 0 || entries[peak] == 0) {
    hill.untrusted = "they fall without a valley";
    return hill;
  }
  uint32_t valley = bestValley;
  while (valley + 1 < peak && entries[valley + 1] <= entries[valley]) ++valley;

  uint64_t allOcc = 0, allKmers = 0, hillOcc = 0, hillKmers = 0, skippedOcc = 0;
  for (const CountBin& b : bins) {
    const uint64_t occ = uint64_t{b.count} * b.entries;
    allOcc += occ;
    allKmers += b.entries;
    if (b.count >= 3ULL * peak) skippedOcc += occ;
    if (b.count > valley && b.count <= 2ULL * peak) {
      hillOcc += occ;
      hillKmers += b.entries;
    }
  }
  const std::string at = std::to_string(uint64_t{peak} * step);
  const std::string after = " after the valley at " + std::to_string(uint64_t{valley} * step);
  // The genome's k-mers are most of the data: errors and repeats are the
  // smaller part.
  if (hillOcc * 5 < allOcc) {
    hill.untrusted = "the hill at " + at + after + " holds " + percent(double(hillOcc), double(allOcc)) +
                     " of the occurrences, less than a fifth";
    return hill;
  }
  // A genome is many k-mers, not the few of a low-complexity read.
  if (hillKmers * 1000 < allKmers) {
    hill.untrusted = "the hill at " + at + after + " holds " + std::to_string(hillKmers) + " of the " +
                     std::to_string(allKmers) + " k-mers, less than a thousandth";
    return hill;
  }
  // A bound from the coverage skips repeats, never most of the data.
  if (skippedOcc * 2 > allOcc) {
    hill.untrusted = "a bound from the peak at " + at + after + " would skip " +
                     percent(double(skippedOcc), double(allOcc)) + " of the occurrences, more than half";
    return hill;
  }
  hill.peak = peak;
  hill.valley = valley;
  return hill;
}

// The lowest count of kAffordableCount or more whose pairs alone cost more
// than the scan of every k-mer below it (scanWork's 1 + count * count), 0
// when there is none.
uint32_t unaffordableCount(const std::vector<CountBin>& bins) {
  double below = 0;
  for (const CountBin& b : bins) {
    const double c = b.count;
    if (b.count >= kAffordableCount && c * c > below) return b.count;
    below += static_cast<double>(b.entries) * (1.0 + c * c);
  }
  return 0;
}

}  // namespace

CoverageChoice autoMaxCov(const std::vector<CountBin>& histogram) {
  // Entries with count 0 hold no occurrence and take no part.
  std::vector<CountBin> bins;
  for (const CountBin& b : histogram)
    if (b.count > 0 && b.entries > 0) bins.push_back(b);

  CoverageChoice choice;
  choice.period = countPeriod(bins);
  const Hill hill = findHill(choice.period > 1 ? inSteps(bins, choice.period) : bins, choice.period);
  // 3 * max_cov must stay an int for the scans.
  constexpr uint64_t kLargest = INT_MAX / 3;
  if (hill.peak > 0) {
    choice.peak = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{hill.peak} * choice.period, UINT32_MAX));
    choice.valley = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{hill.valley} * choice.period, UINT32_MAX));
    choice.max_cov = static_cast<int>(std::min<uint64_t>(choice.peak, kLargest));
    return choice;
  }
  choice.untrusted = hill.untrusted;
  choice.unaffordable = unaffordableCount(bins);
  // The bound skips from 3 * max_cov on, at or below the unaffordable count.
  choice.max_cov = static_cast<int>(std::min<uint64_t>(choice.unaffordable / 3, kLargest));
  return choice;
}

std::string describeCoverageChoice(const CoverageChoice& choice, bool withValley) {
  const std::string skipped =
      "k-mers with " + std::to_string(3ULL * choice.max_cov) + " or more occurrences are skipped";
  std::string text;
  if (choice.peak > 0) {
    text = "coverage peak at " + std::to_string(choice.peak) + " occurrences";
    if (withValley) text += " after the valley at " + std::to_string(choice.valley);
    text += "; " + skipped;
  } else {
    text = "no trustworthy coverage peak in the k-mer counts: " + choice.untrusted + "; ";
    text += choice.max_cov > 0 ? skipped + ", as the pairs of each would cost more than the rest of the scan"
                               : "no k-mer is skipped";
  }
  if (choice.period > 1)
    text += "; every k-mer count is a multiple of " + std::to_string(choice.period) + ", as when each read is given " +
            std::to_string(choice.period) + " times";
  return text;
}
