/*
 * Builds a whole data set in memory and writes it out separately. One random genome gets its
 * repeats first, ordinary reads are cut from it and altered, and tandem and copied reads join the
 * list. The k-mer table comes last because it must describe the final reads, and writing turns
 * that same table into both hash files.
 */
#include "scan_data.h"

#include <algorithm>
#include <random>

#include "sequences.h"

using testing_support::KmerEntry;

ScanData makeScanData(const ScanDataShape& shape) {
  // One engine feeds the random choices below, so adding or moving a draw changes what follows for
  // the same seed.
  std::mt19937 rng(shape.seed);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  const char* bases = "ACGT";

  std::string genome = testing_support::randomReads(shape.seed, 1, shape.genomeLen, shape.genomeLen)[0];
  if (shape.repeatLen > 0 && shape.repeatLen < shape.genomeLen) {
    // Taken before the loop, so a copy landing on the segment's own place cannot alter later
    // copies; the genome's length stays the same.
    std::string segment = genome.substr(0, static_cast<size_t>(shape.repeatLen));
    for (int c = 0; c < shape.repeatCopies; ++c)
      genome.replace(static_cast<size_t>(uniform(0, shape.genomeLen - shape.repeatLen)),
                     segment.size(), segment);
  }

  ScanData data;
  for (int i = 0; i < shape.nReads; ++i) {
    int len = std::min(uniform(shape.minLen, shape.maxLen), shape.genomeLen);
    std::string read = genome.substr(static_cast<size_t>(uniform(0, shape.genomeLen - len)),
                                     static_cast<size_t>(len));
    for (char& b : read) {
      // The new base is drawn from all four, so one draw in four leaves a plain base as it was.
      if (chance(shape.mutation)) b = bases[uniform(0, 3)];
      if (chance(shape.nRate)) b = 'N';
    }
    data.reads.push_back(read);
  }
  for (int i = 0; i < shape.tandemReads; ++i) {
    // The start stops 7 short of the end, so even the longest unit fits.
    std::string unit = genome.substr(static_cast<size_t>(uniform(0, shape.genomeLen - 7)),
                                     static_cast<size_t>(uniform(3, 7)));
    std::string read;
    int len = uniform(shape.minLen, shape.maxLen);
    while (static_cast<int>(read.size()) < len) read += unit;
    read.resize(static_cast<size_t>(len));
    // Spread them among the other reads so ids of both kinds mix.
    data.reads.insert(data.reads.begin() + uniform(0, static_cast<int>(data.reads.size())), read);
  }
  // Runs after the tandem inserts, which may have put a new read at index 0.
  if (!data.reads.empty())
    for (int i = 0; i < shape.copies; ++i) data.reads.push_back(data.reads[0]);

  data.entries = testing_support::kmerTable(data.reads, shape.K);
  if (shape.shuffle)
    for (KmerEntry& e : data.entries) std::shuffle(e.occurrences.begin(), e.occurrences.end(), rng);
  return data;
}

void writeScanData(const ScanData& data, const std::string& folder) {
  testing_support::HashPairBytes pair = testing_support::hashPairBytes(data.entries);
  testing_support::writeBytes(folder + "/reads.bin", testing_support::readFileBytes(data.reads));
  testing_support::writeBytes(folder + "/hash.bin", pair.hash);
  testing_support::writeBytes(folder + "/index.bin", pair.index);
}
