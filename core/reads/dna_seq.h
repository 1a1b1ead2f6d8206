// A non-owning view of one read's bases inside the mapped read file.
#pragma once

#include <array>

struct DNASeq {
  const char* seq = nullptr;  // first base; points into a mapping, not owned
  int seq_len = 0;            // number of bases

  DNASeq() = default;
  explicit DNASeq(const char* s) { setSeq(s); }
  DNASeq(const char* s, int len) : seq(s), seq_len(len) {}

  // seq_len becomes the length of the NUL-terminated text at s (0 for null).
  void setSeq(const char* s);

  // A to T, C to G, G to C, T to A; other bytes map to themselves.
  static const std::array<char, 256> ComplementBase;
};
