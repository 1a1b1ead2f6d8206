/*
 * Decides whether two reads match well enough at one alignment, and which of two alignments is
 * better. isNeighbor() counts the mismatches over the length from get_overlap() and leaves them in
 * nerr, which isBetter() turns into an error rate.
 */
#include "neighbor_info.h"

#include <algorithm>
#include <cstring>

#include "failure.h"

int NeighborInfo::get_overlap(int seqlen1, int seqlen2) const {
  int len1 = seqlen1 - get_st1();
  if (!(len1 > 0)) throw Failure("overlap precondition len1 > 0 failed");
  int len2 = seqlen2 - get_st2();
  if (!(len2 > 0)) throw Failure("overlap precondition len2 > 0 failed");
  return std::min(len1, len2);
}

int countMismatches(const char* a, const char* b, int n) {
  // Eight bytes at a time: a zero byte in the XOR marks an equal base.
  int count = 0;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    uint64_t d = x ^ y;
    // Fold every byte onto its low bit, then count the bytes that differ.
    d |= d >> 4;
    d |= d >> 2;
    d |= d >> 1;
    count += __builtin_popcountll(d & 0x0101010101010101ULL);
  }
  for (; i < n; ++i) count += a[i] != b[i];
  return count;
}

bool NeighborInfo::isNeighbor(const DNASeq& read1, const DNASeq& read2, int /*k*/, int h,
                              float e) {
  int overlap = get_overlap(read1.seq_len, read2.seq_len);
  if (overlap < h) return false;
  int count = countMismatches(read1.seq + get_st1(), read2.seq + get_st2(), overlap);
  bool within = static_cast<float>(count) <= static_cast<float>(overlap) * e;
  // The pair is refused here even where the bound would allow more.
  if (count > MaxNErr) {
    nerr = MaxNErr;
    return false;
  }
  nerr = static_cast<index_t>(count);
  return within;
}

bool NeighborInfo::isBetter(const NeighborInfo& info2, int seqlen1, int seqlen2) const {
  if (!(nerr != -1)) throw Failure("alignment precondition nerr!=-1 failed");
  // get_overlap() throws unless the length is positive, so neither division is by zero. Equal
  // rates return false.
  double r1 = static_cast<double>(nerr) / get_overlap(seqlen1, seqlen2);
  double r2 = static_cast<double>(info2.nerr) / info2.get_overlap(seqlen1, seqlen2);
  return r1 < r2;
}
