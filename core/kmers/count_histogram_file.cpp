/*
 * Writes a count histogram as text and reads it back strictly. The reader makes one pass over the
 * lines, keeping a running sum that the total line must equal, and whether that line has been met.
 * Each bin is checked against the one before it, so the result ascends without duplicates.
 */
#include "kmers/count_histogram_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "base/failure.h"

std::string formatCountHistogram(const std::vector<CountBin>& histogram) {
  std::string text = "# occurrences\tk-mers\n";
  for (const CountBin& b : histogram)
    text += std::to_string(b.count) + "\t" + std::to_string(b.entries) + "\n";
  uint64_t total = 0;
  for (const CountBin& b : histogram) total += b.entries;
  return text + "total\t" + std::to_string(total) + "\n";
}

namespace {

// A whole number of at most max, all digits; false otherwise.
bool wholeNumber(const std::string& text, uint64_t max, uint64_t& n) {
  // 20 digits are enough for the largest 64-bit value. The digit check comes before strtoull,
  // which would accept leading blanks and a sign.
  if (text.empty() || text.size() > 20) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  errno = 0;
  n = std::strtoull(text.c_str(), nullptr, 10);
  // A 20-digit number can still exceed 64 bits; strtoull then sets errno, which is why it is
  // cleared first.
  return errno == 0 && n <= max;
}

}  // namespace

std::vector<CountBin> readCountHistogramFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(path + ": cannot open the k-mer count histogram: " + std::strerror(errno));
  std::vector<CountBin> bins;
  std::string line;
  uint64_t lineNo = 0, sum = 0;
  bool ended = false;
  while (std::getline(in, line)) {
    ++lineNo;
    // Skipped before the test of ended, so comments may also follow the total line.
    if (!line.empty() && line[0] == '#') continue;
    const std::string where = path + ": line " + std::to_string(lineNo) + ": ";
    if (ended) throw Failure(where + "a line after the total line");
    const size_t tab = line.find('\t');
    uint64_t count = 0, entries = 0;
    if (tab != std::string::npos && line.compare(0, tab, "total") == 0) {
      if (!wholeNumber(line.substr(tab + 1), UINT64_MAX, entries) || entries != sum)
        throw Failure(where + "the total \"" + line.substr(tab + 1, 30) + "\" is not the sum of the k-mers above (" +
                      std::to_string(sum) + ")");
      ended = true;
      continue;
    }
    // An empty line fails here for want of a tab, and a second tab fails as a non-digit in the
    // entry count. The limit on count makes the cast to 32 bits below lossless.
    if (tab == std::string::npos || !wholeNumber(line.substr(0, tab), UINT32_MAX, count) ||
        !wholeNumber(line.substr(tab + 1), UINT64_MAX, entries))
      throw Failure(where + "expected an occurrence count and a k-mer count separated by a tab, not \"" +
                    line.substr(0, 60) + "\"");
    if (entries == 0) throw Failure(where + "a count of 0 k-mers (counts without k-mers are left out)");
    if (!bins.empty() && count <= bins.back().count)
      throw Failure(where + "occurrence count " + std::to_string(count) + " after " +
                    std::to_string(bins.back().count) + ": the counts must ascend");
    // An unsigned sum that wraps comes out smaller than it was.
    if (sum + entries < sum) throw Failure(where + "more k-mers in all than 64 bits count");
    bins.push_back({static_cast<uint32_t>(count), entries});
    sum += entries;
  }
  // getline stops the loop on a read error as well as at the end, so this is told apart before a
  // missing total is blamed on a short file.
  if (in.bad()) throw Failure(path + ": read failed");
  if (!ended) throw Failure(path + ": no total line at the end: the k-mer count histogram is cut short");
  return bins;
}
