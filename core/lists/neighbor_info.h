// The alignment of one neighbor, seen from one read: offset and mismatches.
#pragma once

#include <cstdint>
#include <limits>

#include "reads/dna_seq.h"
#include "reads/mismatch_count.h"

// Index is the signed type of both fields: int8_t for the classic list
// entry (NeighborInfo), int16_t for the wide one (WideNeighborInfo). A wide
// info holds every classic one, so the readers of both formats hand out
// wide ones.
template <class Index>
class BasicNeighborInfo {
 public:
  using index_t = Index;

  // Largest mismatch count a record can hold; -1 means "not computed".
  static constexpr int MaxNErr = std::numeric_limits<Index>::max();

  BasicNeighborInfo() = default;
  BasicNeighborInfo(int offset, int nerr)
      : offset(static_cast<index_t>(offset)), nerr(static_cast<index_t>(nerr)) {}
  BasicNeighborInfo(int pos1, int pos2, int nerr)
      : offset(static_cast<index_t>(pos1 - pos2)), nerr(static_cast<index_t>(nerr)) {}
  // A narrower info widens exactly.
  template <class Narrower>
    requires(sizeof(Narrower) < sizeof(Index))
  BasicNeighborInfo(const BasicNeighborInfo<Narrower>& narrow)  // NOLINT: widening is lossless
      : offset(narrow.offset), nerr(narrow.nerr) {}

  // Largest offset a record can hold as seen from both reads of a pair: the
  // entries of a pair carry opposite offsets, and the most negative value
  // (-128 for a signed byte) fits while its mirror does not.
  static constexpr int MaxOffset = std::numeric_limits<Index>::max();

  // Whether the alignment of a k-mer at pos1 in one read and pos2 in the
  // other can be stored on both reads' sides: pos1 - pos2 and pos2 - pos1
  // both fit the offset field. Other alignments are never stored: a
  // wrapped offset would describe another alignment.
  static bool offsetStorable(long long pos1, long long pos2) {
    const long long d = pos1 - pos2;
    return d >= -MaxOffset && d <= MaxOffset;
  }

  void set_offset(int pos1, int pos2) { offset = static_cast<index_t>(pos1 - pos2); }

  int get_st1() const { return offset >= 0 ? offset : 0; }
  int get_st2() const { return offset < 0 ? -offset : 0; }
  int get_offset() const { return offset; }
  int get_nerr() const { return nerr; }

  // Overlap length of the two reads at this offset; a Failure ("len1 > 0",
  // "len2 > 0") when the offset leaves nothing of one read.
  int get_overlap(int seqlen1, int seqlen2) const;

  // The neighbor test (neighbor_test.h) of this alignment of read1 and
  // read2, its mismatches counted in full into nerr when the overlap reaches
  // h. A count above MaxNErr cannot be stored: such an alignment is no
  // neighbor, and nerr holds MaxNErr.
  bool isNeighbor(const DNASeq& read1, const DNASeq& read2, int k, int h, float e);

  // Whether this alignment's mismatch rate is strictly below info2's, both
  // measured on reads of lengths seqlen1 and seqlen2. Requires nerr != -1.
  bool isBetter(const BasicNeighborInfo& info2, int seqlen1, int seqlen2) const;

  bool operator==(const BasicNeighborInfo&) const = default;

  index_t offset = 0;  // position of the k-mer in the first read minus in the second
  index_t nerr = -1;   // mismatches in the overlap; -1 until computed
};

// The classic list entry's fields: one signed byte each.
using NeighborInfo = BasicNeighborInfo<int8_t>;
// The wide list entry's fields: two signed bytes each, for reads of up to
// 32768 bases.
using WideNeighborInfo = BasicNeighborInfo<int16_t>;
extern template class BasicNeighborInfo<int8_t>;
extern template class BasicNeighborInfo<int16_t>;
