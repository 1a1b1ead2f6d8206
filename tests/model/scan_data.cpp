#include "scan_data.h"

#include <algorithm>
#include <random>

using testing_support::KmerEntry;

ScanData makeScanData(const ScanDataSpec& spec) {
  std::mt19937 rng(spec.seed);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  const char* bases = "ACGT";

  std::string genome = testing_support::randomReads(spec.seed, 1, spec.genomeLen, spec.genomeLen)[0];
  if (spec.repeatLen > 0 && spec.repeatLen < spec.genomeLen) {
    std::string segment = genome.substr(0, static_cast<size_t>(spec.repeatLen));
    for (int c = 0; c < spec.repeatCopies; ++c)
      genome.replace(static_cast<size_t>(uniform(0, spec.genomeLen - spec.repeatLen)),
                     segment.size(), segment);
  }

  ScanData data;
  for (int i = 0; i < spec.nReads; ++i) {
    int len = std::min(uniform(spec.minLen, spec.maxLen), spec.genomeLen);
    std::string read = genome.substr(static_cast<size_t>(uniform(0, spec.genomeLen - len)),
                                     static_cast<size_t>(len));
    for (char& b : read) {
      if (chance(spec.mutation)) b = bases[uniform(0, 3)];
      if (chance(spec.nRate)) b = 'N';
    }
    data.reads.push_back(read);
  }
  for (int i = 0; i < spec.tandemReads; ++i) {
    std::string unit = genome.substr(static_cast<size_t>(uniform(0, spec.genomeLen - 7)),
                                     static_cast<size_t>(uniform(3, 7)));
    std::string read;
    int len = uniform(spec.minLen, spec.maxLen);
    while (static_cast<int>(read.size()) < len) read += unit;
    read.resize(static_cast<size_t>(len));
    // Spread them among the other reads so ids of both kinds mix.
    data.reads.insert(data.reads.begin() + uniform(0, static_cast<int>(data.reads.size())), read);
  }
  if (!data.reads.empty())
    for (int i = 0; i < spec.copies; ++i) data.reads.push_back(data.reads[0]);

  data.entries = testing_support::kmerTable(data.reads, spec.K);
  if (spec.shuffle)
    for (KmerEntry& e : data.entries) std::shuffle(e.occurrences.begin(), e.occurrences.end(), rng);
  return data;
}

void writeScanData(const ScanData& data, const std::string& folder) {
  testing_support::HashPairBytes pair = testing_support::hashPairBytes(data.entries);
  testing_support::writeBytes(folder + "/reads.bin", testing_support::readFileBytes(data.reads));
  testing_support::writeBytes(folder + "/hash.bin", pair.hash);
  testing_support::writeBytes(folder + "/index.bin", pair.index);
}
