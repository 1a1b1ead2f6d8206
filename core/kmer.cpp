/*
 * Turns a k-mer's text into its 32-bit hash through a table of base codes. Both constructors go
 * through updateHash, which throws on a byte that is no base, while hashOf reports it through ok.
 */
#include "kmer.h"

#include <array>
#include <stdexcept>

namespace {

// Base codes; -1 marks a byte that is no base. N and Z hash like A.
constexpr std::array<int8_t, 256> makeCodes() {
  std::array<int8_t, 256> codes{};
  for (auto& c : codes) c = -1;
  codes['A'] = 0;
  codes['C'] = 1;
  codes['G'] = 2;
  codes['T'] = 3;
  codes['N'] = 0;
  codes['Z'] = 0;
  return codes;
}
constexpr std::array<int8_t, 256> kCodes = makeCodes();
constexpr unsigned hash_basegroup = 16;

}  // namespace

Kmer::Kmer(const std::string& seq) : kmer(seq) { updateHash(); }
Kmer::Kmer(std::string_view seq) : kmer(seq) { updateHash(); }

uint32_t Kmer::hashOf(std::string_view seq, bool& ok) {
  uint32_t h = 0;
  for (size_t i = 0; i < seq.size(); ++i) {
    int code = kCodes[static_cast<unsigned char>(seq[i])];
    if (code < 0) {
      ok = false;
      return 0;
    }
    // The first base takes the lowest bits: "CA" gives 1, "AC" gives 4. From the 17th base on,
    // codes are added onto the earlier groups, wrapping modulo 2^32.
    h += static_cast<uint32_t>(code) << (2 * (i % hash_basegroup));
  }
  ok = true;
  return h;
}

void Kmer::updateHash() {
  bool ok;
  uint32_t h = hashOf(kmer, ok);
  if (!ok) throw std::runtime_error("Kmer::updateHash(): Kmer contains non-base character");
  hash = h;
}
