#include "graph/transitive_reduction.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/parallel_for.h"

uint64_t reduceTransitiveArcs(ReadGraph& graph, uint32_t fuzz, unsigned threads) {
  const size_t n = graph.vertices();
  // Bytes, written per vertex by the thread that owns it; the arcs
  // themselves are only read while the marks are made.
  std::vector<uint8_t> reduced(graph.arcCount(), 0);
  const size_t block = 1 << 14;
  const size_t blocks = (n + block - 1) / block;
  const unsigned slots = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(blocks)));
  parallelFor(slots, slots, [&](size_t t) {
    // Per vertex of the graph: 1 + the index of v's arc to it, 0 for none
    // (a read has at most kMaxNeighbors neighbors, so arcs out of one vertex
    // fit 16 bits); cleared after each v.
    std::vector<uint16_t> place(n, 0);
    std::vector<uint8_t> eliminated;
    for (size_t b = t; b < blocks; b += slots) {
      for (Vertex v = static_cast<Vertex>(b * block); v < std::min(n, (b + 1) * block); ++v) {
        const auto out = graph.out(v);
        if (out.size() < 2 || out.size() >= UINT16_MAX) continue;
        for (size_t i = 0; i < out.size(); ++i) place[out[i].to] = static_cast<uint16_t>(i + 1);
        eliminated.assign(out.size(), 0);
        const uint32_t longest = graph.overhang(out.back()) + fuzz;
        for (size_t i = 0; i < out.size(); ++i) {
          // Once every longer arc is found transitive, a later w could find
          // a shorter one only by the fuzz: not looked for.
          if (std::find(eliminated.begin() + static_cast<ptrdiff_t>(i + 1), eliminated.end(), 0) == eliminated.end())
            break;
          // Also through a w found transitive itself: the reads of a missed
          // overlap leave only such paths.
          const uint32_t first = graph.overhang(out[i]);
          for (const Arc& a : graph.out(out[i].to)) {
            const uint32_t path = first + graph.overhang(a);
            if (path > longest) break;  // sorted by overhang
            const uint16_t j = place[a.to];
            if (j == 0 || eliminated[j - 1]) continue;
            // v -> w -> x spells v -> x's string when its length is
            // v -> x's, up to the fuzz.
            const uint32_t direct = graph.overhang(out[j - 1]);
            if (path <= direct + fuzz && direct <= path + fuzz) eliminated[j - 1] = 1;
          }
        }
        const size_t base = graph.first(v);
        for (size_t i = 0; i < out.size(); ++i) {
          reduced[base + i] = eliminated[i];
          place[out[i].to] = 0;
        }
      }
    }
  });
  // An arc stays when neither it nor its dual was found transitive.
  std::vector<uint8_t> keep(graph.arcCount(), 1);
  std::vector<uint64_t> dropped(blocks, 0);
  parallelFor(blocks, threads, [&](size_t b) {
    for (Vertex v = static_cast<Vertex>(b * block); v < std::min(n, (b + 1) * block); ++v)
      for (size_t i = graph.first(v); i < graph.first(v + 1); ++i) {
        if (!reduced[i]) {
          const Arc& a = graph.arc(i);
          const size_t d = graph.findArc(flip(a.to), flip(v));
          if (d == SIZE_MAX || !reduced[d]) continue;
        }
        keep[i] = 0;
        ++dropped[b];
      }
  });
  graph.compact(keep);
  uint64_t all = 0;
  for (uint64_t d : dropped) all += d;
  return all;
}
