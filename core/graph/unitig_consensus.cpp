/*
 * Lays each read of a unitig's path at its start, counts the four bases per place, and then picks
 * the winner of each place. Counting ends before any choice is made, so path order matters only
 * for ties.
 */
#include "graph/unitig_consensus.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

int baseCode(char c) {
  switch (c) {
    case 'A': case 'a': return 0;
    case 'C': case 'c': return 1;
    case 'G': case 'g': return 2;
    case 'T': case 't': return 3;
    default: return -1;
  }
}

}  // namespace

std::string unitigConsensus(const Unitig& t, const VertexBases& bases) {
  // A read has at most kMaxNeighbors neighbors, so no place of a unitig
  // lies under more reads than 16 bits count; saturated all the same.
  std::vector<std::array<uint16_t, 4>> count(t.length, {0, 0, 0, 0});
  std::vector<int8_t> firstCode(t.length, -1);
  std::string scratch;
  for (size_t i = 0; i < t.path.size(); ++i) {
    const std::string_view b = bases(t.path[i], scratch);
    const uint64_t at = t.start[i];
    // Bases past the unitig's end are left out, which keeps the counts in range.
    for (size_t j = 0; j < b.size() && at + j < t.length; ++j) {
      const int c = baseCode(b[j]);
      if (c < 0) continue;
      uint16_t& n = count[at + j][static_cast<size_t>(c)];
      if (n < UINT16_MAX) ++n;
      if (firstCode[at + j] < 0) firstCode[at + j] = static_cast<int8_t>(c);
    }
  }
  static const char kBase[4] = {'A', 'C', 'G', 'T'};
  std::string seq(t.length, 'N');
  for (uint64_t p = 0; p < t.length; ++p) {
    const auto& n = count[p];
    int best = firstCode[p];
    if (best < 0) continue;
    // Only a strictly higher count replaces the first read's base: with G first and A and G at 2
    // each, G stays.
    for (int c = 0; c < 4; ++c)
      if (n[static_cast<size_t>(c)] > n[static_cast<size_t>(best)]) best = c;
    seq[p] = kBase[best];
  }
  return seq;
}
