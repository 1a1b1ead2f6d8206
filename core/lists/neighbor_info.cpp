/*
 * Measures an alignment of two reads: the length of their overlap, its mismatches, and which of
 * two alignments has the lower mismatch rate. isNeighbor and isBetter both rest on get_overlap,
 * which throws when an offset leaves nothing of one read. isNeighbor fills nerr, which isBetter
 * needs.
 */
#include "lists/neighbor_info.h"

#include <algorithm>
#include <cstring>

#include "base/failure.h"
#include "lists/neighbor_test.h"
#include "reads/mismatch_count.h"

template <class Index>
int BasicNeighborInfo<Index>::get_overlap(int seqlen1, int seqlen2) const {
  int len1 = seqlen1 - get_st1();
  if (!(len1 > 0)) throw Failure("overlap precondition len1 > 0 failed");
  int len2 = seqlen2 - get_st2();
  if (!(len2 > 0)) throw Failure("overlap precondition len2 > 0 failed");
  // Reads of 100 and 80 bases at offset 30 overlap by min(70, 80) = 70.
  return std::min(len1, len2);
}

template <class Index>
bool BasicNeighborInfo<Index>::isNeighbor(const DNASeq& read1, const DNASeq& read2, int /*k*/, int h, float e) {
  const int overlap = get_overlap(read1.seq_len, read2.seq_len);
  if (overlap < h) return false;
  // Counted in full: the count is kept, as far as the field holds it,
  // whatever the test says.
  const int count = countMismatches(read1.seq + get_st1(), read2.seq + get_st2(), overlap);
  // Clamped before narrowing: in a signed byte 200 would wrap to -56, so 127 is stored.
  nerr = static_cast<index_t>(std::min(count, static_cast<int>(MaxNErr)));
  return neighborTest(Alignment{get_st1(), get_st2(), overlap}, h, e, MaxNErr, [count](int) { return count; }) >= 0;
}

template <class Index>
bool BasicNeighborInfo<Index>::isBetter(const BasicNeighborInfo& info2, int seqlen1, int seqlen2) const {
  if (!(nerr != -1)) throw Failure("alignment precondition nerr!=-1 failed");
  // Rates decide, not counts: 4 mismatches in 80 bases (0.05) beat 3 in 50 (0.06).
  double r1 = static_cast<double>(nerr) / get_overlap(seqlen1, seqlen2);
  double r2 = static_cast<double>(info2.nerr) / info2.get_overlap(seqlen1, seqlen2);
  return r1 < r2;
}

template class BasicNeighborInfo<int8_t>;
template class BasicNeighborInfo<int16_t>;
