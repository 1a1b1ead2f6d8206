#include "plan/overlap_guarantee.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int allowedMismatches(int overlap, float e) {
  const float bound = static_cast<float>(overlap) * e;
  return static_cast<int>(std::floor(bound));
}

int certainMismatches(int overlap, int K) { return overlap / K - 1; }

OverlapGuarantee overlapGuarantee(int K, int h, float e) {
  OverlapGuarantee g;
  g.K = K;
  g.h = h;
  g.e = e;
  g.shortest = std::max(h, K);
  g.shortestAllowed = allowedMismatches(g.shortest, e);
  g.shortestCertain = std::min(g.shortestAllowed, certainMismatches(g.shortest, K));
  // Every passing overlap of L bases is certain when floor(L e) <= floor(L / K) - 1.
  // With e K >= 1 that fails at every length (floor(L e) + 1 > L e >= L / K).
  // Below, floor(L e) <= L e gives (floor(L e) + 1) K <= L from K / (1 - e K)
  // on; the walk goes well past that (single-precision rounding of L e) and
  // keeps the last length that fails.
  const double eK = double(e) * K;
  if (eK >= 1) return g;
  const double past = std::min(2.0 * K / (1 - eK) + K + 16, 1e8);
  int lastFailing = h - 1;
  for (int L = h; L <= static_cast<int>(past); ++L)
    if (allowedMismatches(L, e) > certainMismatches(L, K)) lastFailing = L;
  g.allCertainFrom = lastFailing + 1;
  return g;
}

namespace {

std::string decimal(float e) {
  char buf[32];
  // -e -0 is 0 to the test; "-0" would read as a setting of its own.
  std::snprintf(buf, sizeof buf, "%g", e == 0 ? 0.0 : double(e));
  return buf;
}

std::string mismatches(int n) { return std::to_string(n) + (n == 1 ? " mismatch" : " mismatches"); }

}  // namespace

std::string describeGuarantee(const OverlapGuarantee& g) {
  const std::string K = std::to_string(g.K), h = std::to_string(g.h), e = decimal(g.e);
  std::string s = std::string("K ").append(K).append(", h ").append(h).append(", e ").append(e);
  s.append(": an overlap of L >= ").append(h).append(" bases with m mismatches (m <= ").append(e);
  s.append(" L) is certain to be found when L >= ").append(K).append(" (m + 1), an error-free ");
  s.append(K).append("-mer; the shortest: ").append(std::to_string(g.shortest)).append(" bases with at most ");
  s.append(mismatches(g.shortestCertain)).append(" (the test passes ");
  s.append(std::to_string(g.shortestAllowed)).append(")");
  if (g.allCertainFrom)
    s.append("; every overlap the test passes is certain from ")
        .append(std::to_string(*g.allCertainFrom))
        .append(" bases on");
  else
    s.append("; at every length an overlap with as many mismatches as the test passes may be missed (e K >= 1)");
  return s;
}
