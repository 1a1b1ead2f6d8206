// K-mers: the text with its 32-bit hash, their order and their equality.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "reads/base_codes.h"

class Kmer {
 public:
  // Raises std::runtime_error "Kmer::updateHash(): Kmer contains non-base
  // character" for a byte other than A, C, G, T, N or Z.
  explicit Kmer(const std::string& seq);
  explicit Kmer(std::string_view seq);

  std::string getKmer() const { return kmer; }
  const std::string& text() const { return kmer; }
  uint32_t getHash() const { return hash; }

  // Two bits per base, first base lowest; from the 17th base on the shifts
  // start over and codes are added with carry, wrapping at 32 bits.
  void updateHash();

  // The same hash without making a Kmer; sets ok to false (and returns 0) on
  // a non-base character instead of raising.
  static uint32_t hashOf(std::string_view seq, bool& ok);

 private:
  friend struct Kmer_less;
  friend struct Kmer_cmp;
  std::string kmer;
  uint32_t hash = 0;
};

// The fixed message of a k-mer with a byte that is no base, followed by the
// byte that is wrong: its place in the file (the k-mer of index entry hashId
// starts at byte fileOffset), its value, and its place in the k-mer.
std::string nonBaseMessage(std::string_view kmer, unsigned long long fileOffset,
                           unsigned long long hashId);

// Hash first, then the text in unsigned byte order (shorter prefix first).
struct Kmer_less {
  bool operator()(const Kmer& kmer1, const Kmer& kmer2) const {
    if (kmer1.hash != kmer2.hash) return kmer1.hash < kmer2.hash;
    return kmer1.kmer < kmer2.kmer;  // char_traits<char> compares as unsigned
  }
};

struct Kmer_cmp {
  bool operator()(const Kmer& kmer1, const Kmer& kmer2) const {
    return kmer1.hash == kmer2.hash && kmer1.kmer == kmer2.kmer;
  }
};

// The ways Kmer::hashOf can take, all giving the same hash (each is
// tested on its own).
namespace kmer_hash {
uint32_t scalar(std::string_view seq, bool& ok);
#if defined(__x86_64__)
// Both need at least 16 bases; ssse3 only where the processor has SSSE3.
uint32_t sse2(std::string_view seq, bool& ok);
uint32_t ssse3(std::string_view seq, bool& ok);
bool haveSsse3();
#endif
}  // namespace kmer_hash

// One occurrence of a k-mer; also the layout of one hash-file record.
struct KmerOccurrence {
  uint32_t readID = 0;
  uint32_t pos = 0;
  KmerOccurrence() = default;
  KmerOccurrence(unsigned int read, unsigned int position) : readID(read), pos(position) {}
  bool operator==(const KmerOccurrence&) const = default;
};
