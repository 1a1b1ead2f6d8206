// What the neighbor test is certain to find. Two reads become neighbors only
// through a k-mer they share, so an overlap that passes the test (at least h
// bases, at most a fraction e of them mismatching) is found for sure only
// when it holds an error-free K-mer. An overlap of L bases with m mismatches
// splits into m + 1 runs of matching bases, L - m bases in all; when every
// run is shorter than K, L - m <= (m + 1)(K - 1), so L >= (m + 1) K leaves
// one run of K or more: such an overlap is certain to be found (the bound is
// tight: m mismatches every K bases leave no error-free K-mer in
// (m + 1) K - 1 bases). K-mers that the coverage filter skips aside.
#pragma once

#include <optional>
#include <string>

// The most mismatches the neighbor test passes in an overlap of L bases:
// L * e in single precision, rounded down, as the scan computes it.
int allowedMismatches(int overlap, float e);

// The most mismatches an overlap of L bases can have and still surely hold
// an error-free K-mer: floor(L / K) - 1 (-1 when L < K: none).
int certainMismatches(int overlap, int K);

struct OverlapGuarantee {
  int K = 0, h = 0;
  float e = 0;
  // The shortest overlap certain to be found (max(h, K) bases), the most
  // mismatches it may have to be certain, and the most the test passes there.
  int shortest = 0, shortestCertain = 0, shortestAllowed = 0;
  // The length from which on every overlap that passes the test is certain
  // to be found; none when some overlap of every length may be missed (when
  // e * K >= 1).
  std::optional<int> allCertainFrom;
};

// K and h at least 1, e from 0 to 1.
OverlapGuarantee overlapGuarantee(int K, int h, float e);

// The guarantee in one line of text (no line end), e.g. for K 20, h 40,
// e 0.1: "K 20, h 40, e 0.1: an overlap of L >= 40 bases with m mismatches
// (m <= 0.1 L) is certain to be found when L >= 20 (m + 1); the shortest:
// 40 bases with at most 1 mismatch (the test passes 4); ...".
std::string describeGuarantee(const OverlapGuarantee& g);
