// The assembly views of a neighbor list file (olapdump -format gfa and
// -format contained): how an overlap places two reads, the GFA 1.0 graph of
// the reads and the reads contained in another one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_out.h"
#include "lists/neighbor_list_file.h"
#include "reads/mmap_reads.h"
#include "views/list_text_writers.h"

// How an overlap of read x with neighbor y (x's entry for y) places them.
enum class OverlapPlace {
  Dovetail,           // each read runs past the other at one end
  ReadContained,      // every base of x lies inside y
  NeighborContained,  // every base of y lies inside x
  Self,               // x against itself or its own complement, end to end: no edge
};

// Reads of equal length overlapping end to end contain each other; then the
// one with the larger forward read id counts as contained (forwardRead, so
// that both sides of a pair and both strands agree). xf and yf: the forward
// reads of x and y; l1, l2: their lengths.
OverlapPlace placeOverlap(const EntryOverlap& o, uint64_t xf, uint64_t yf, int l1, int l2);

// The name a read goes by in GFA and in the list of contained reads: its
// name in the names file, or its id when there is none.
using ReadLabel = std::function<std::string_view(uint32_t)>;

// GFA 1.0: the header "H VN:Z:1.0", one S line per (forward) read, then per
// overlap an L line (dovetail) or a C line (containment) with the gapless
// CIGAR <overlap>M and the tag NM:i:<mismatches>. Read x is always taken on
// its forward strand; a neighbor at or above `forward` is read
// neighbor - forward on strand '-'. A C line gives its container on '+'.
class GfaWriter {
 public:
  // nameOf: the names (may be empty: ids name the reads). Names must be
  // valid GFA 1.0 segment names and tell the reads apart: otherwise a Failure
  // naming the read. sequences: S lines carry the bases (else '*', as for
  // a read of no bases); LN:i is always given. Writes the header and the S lines here.
  GfaWriter(TextOut& out, const MMAPReads& reads, const std::vector<int>& lengths, const ReadLabel& nameOf,
            uint64_t forward, bool once, bool sequences);

  void read(uint32_t readid, const ListEntries& neighbors, const std::vector<EntryOverlap>& overlaps);

 private:
  std::string_view name(uint64_t id) const;

  TextOut& out_;
  const std::vector<int>& lengths_;
  ReadLabel nameOf_;
  uint64_t forward_;
  bool once_;
};

// -format contained: the reads contained in a neighbor (placeOverlap), one
// name a line, in read id order, each once, after the whole list is read.
class ContainedReads {
 public:
  ContainedReads(const std::vector<int>& lengths, uint64_t forward);
  void read(uint32_t readid, const ListEntries& neighbors, const std::vector<EntryOverlap>& overlaps);
  void write(TextOut& out, const ReadLabel& nameOf) const;

 private:
  const std::vector<int>& lengths_;
  uint64_t forward_;
  std::vector<bool> contained_;  // of every forward read
};
