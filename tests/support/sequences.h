// Sequence helpers shared by the tests: random bases and reads, the reverse
// complement, FASTQ records.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

// length bases drawn as "ACGT"[rng() % 4], one draw per base in order (so
// a test's data stays the same for its seed).
std::string randomBases(std::mt19937& rng, size_t length);

// Random reads over ACGT (deterministic for a seed).
std::vector<std::string> randomReads(uint32_t seed, int count, int minLen, int maxLen);

// The reverse complement of bases over ACGT (any other byte becomes A's
// complement, T).
std::string reverseComplement(const std::string& bases);

// One FASTQ record: "@header", the bases, "+", a quality letter per base.
std::string fastqRecord(const std::string& header, const std::string& bases, char quality = 'I');

}  // namespace testing_support
