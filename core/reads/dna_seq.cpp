/*
 * Scans for the length once, in setSeq, and fills the complement table at startup; index it by
 * unsigned char, since char may be negative.
 */
#include "reads/dna_seq.h"

#include <cstring>

void DNASeq::setSeq(const char* s) {
  seq = s;
  seq_len = s ? static_cast<int>(std::strlen(s)) : 0;
}

namespace {
std::array<char, 256> makeComplementTable() {
  std::array<char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<char>(c);
  t['A'] = 'T';
  t['C'] = 'G';
  t['G'] = 'C';
  t['T'] = 'A';
  return t;
}
}  // namespace

const std::array<char, 256> DNASeq::ComplementBase = makeComplementTable();
