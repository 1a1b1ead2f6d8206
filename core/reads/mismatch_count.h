// Counting the mismatching bases of two texts, the inner loop of every
// neighbor test.
#pragma once

// Mismatching bytes between a and b over n positions.
int countMismatches(const char* a, const char* b, int n);

// The same count while it stays at most limit; once it passes limit, some
// value above limit (the rest is not compared). For callers that only need
// to know whether a count is within a bound.
int countMismatchesUpTo(const char* a, const char* b, int n, int limit);
