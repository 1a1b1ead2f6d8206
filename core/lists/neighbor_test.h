// The neighbor test: two reads that share a k-mer are neighbors at the
// offset it implies when they overlap there by at least h bases and at most
// overlap * e of those bases mismatch (the product in single precision).
// Every scan engine, the model's NeighborInfo::isNeighbor and the tests
// decide it here.
#pragma once

#include <algorithm>

// The overlap of two reads of lengths len1 and len2 when a k-mer lies
// `offset` bases further into the first than into the second: it starts at
// st1 in the first read and st2 in the second, and is `length` bases long.
struct Alignment {
  int st1 = 0, st2 = 0, length = 0;
};
inline Alignment alignmentAt(long long offset, int len1, int len2) {
  const int st1 = offset > 0 ? static_cast<int>(offset) : 0;
  const int st2 = offset < 0 ? static_cast<int>(-offset) : 0;
  return {st1, st2, std::min(len1 - st1, len2 - st2)};
}

// What the test says when the alignment is no neighbor.
constexpr int kNotNeighbor = -1;
// More mismatches than maxNErr where the bound allows more: no list entry
// holds the count, and only a count without maxNErr tells whether the
// alignment passes.
constexpr int kNeighborPastEntry = -2;

// The test of one alignment: its mismatches (0 or more) when the reads are
// neighbors there and an entry can hold the count, else kNotNeighbor or
// kNeighborPastEntry. countUpTo(limit) counts the overlap's mismatches,
// exact up to limit and any value above it once passed; it is not called
// for an overlap shorter than h. maxNErr is the most mismatches an entry
// holds (the overlap's length when no entry bounds the count).
template <class CountUpTo>
[[gnu::always_inline]] inline int neighborTest(const Alignment& at, int h, float e, int maxNErr,
                                               CountUpTo&& countUpTo) {
  if (at.length < h) return kNotNeighbor;
  const float bound = static_cast<float>(at.length) * e;
  if (!(bound >= 0)) return kNotNeighbor;
  // Past the largest count that passes the pair fails whatever the rest of
  // the overlap holds, so counting stops there.
  const int limit = bound >= static_cast<float>(maxNErr) ? maxNErr : static_cast<int>(bound);
  const int nerr = countUpTo(limit);
  if (nerr <= limit) return nerr;
  return bound > static_cast<float>(maxNErr) ? kNeighborPastEntry : kNotNeighbor;
}
