/*
 * Makes test sequences and FASTQ text; the random helpers take all their randomness from an
 * mt19937, so a seed fixes the draws.
 */
#include "sequences.h"

namespace testing_support {

std::string randomBases(std::mt19937& rng, size_t length) {
  std::string bases(length, 'A');
  for (char& c : bases) c = "ACGT"[rng() % 4];
  return bases;
}

std::vector<std::string> randomReads(uint32_t seed, int count, int minLen, int maxLen) {
  std::mt19937 rng(seed);
  // Both bounds are inclusive, so minLen must not exceed maxLen.
  std::uniform_int_distribution<int> len(minLen, maxLen), base(0, 3);
  std::vector<std::string> reads;
  for (int i = 0; i < count; ++i) {
    // The length is drawn before the read's bases from the same generator; changing that order
    // changes the data of existing seeds.
    std::string r(static_cast<size_t>(len(rng)), 'A');
    for (char& c : r) c = "ACGT"[base(rng)];
    reads.push_back(r);
  }
  return reads;
}

std::string reverseComplement(const std::string& bases) {
  std::string r(bases.rbegin(), bases.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

std::string fastqRecord(const std::string& header, const std::string& bases, char quality) {
  // Appended piece by piece: g++ 12 warns wrongly about operator+ chains.
  std::string record = "@";
  record += header;
  record += '\n';
  record += bases;
  record += "\n+\n";
  // One letter per base keeps both lines equally long, also for an empty read.
  record.append(bases.size(), quality);
  record += '\n';
  return record;
}

}  // namespace testing_support
