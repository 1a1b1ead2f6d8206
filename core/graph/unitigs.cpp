#include "graph/unitigs.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace {

// The one arc into v comes from its only predecessor: the dual of the one
// arc out of v-.
Vertex onlyPredecessor(const ReadGraph& g, Vertex v) { return flip(g.out(flip(v)).front().to); }

}  // namespace

std::vector<Unitig> buildUnitigs(const ReadGraph& g) {
  std::vector<Unitig> unitigs;
  std::vector<uint8_t> assigned(g.reads(), 0);
  // Reads met on the walk back from the current read, by a stamp per walk.
  std::vector<uint32_t> seen(g.reads(), 0);
  uint32_t walk = 0;
  for (uint32_t r = 0; r < g.reads(); ++r) {
    if (!g.live(r) || assigned[r]) continue;
    ++walk;
    Vertex s = vertexOf(r, false);
    seen[r] = walk;
    while (g.inDegree(s) == 1) {
      const Vertex u = onlyPredecessor(g, s);
      if (g.outDegree(u) != 1 || seen[readOf(u)] == walk || assigned[readOf(u)]) break;
      seen[readOf(u)] = walk;
      s = u;
    }
    Unitig t;
    t.path.push_back(s);
    t.start.push_back(0);
    assigned[readOf(s)] = 1;
    Vertex cur = s;
    while (g.outDegree(cur) == 1) {
      const Arc& a = g.out(cur).front();
      if (g.inDegree(a.to) != 1 || assigned[readOf(a.to)]) break;
      t.start.push_back(t.start.back() + static_cast<uint64_t>(g.lengthOf(cur)) - a.overlap);
      t.overlap.push_back(a.overlap);
      t.path.push_back(a.to);
      assigned[readOf(a.to)] = 1;
      cur = a.to;
    }
    for (size_t i = 0; i < t.path.size(); ++i)
      t.length = std::max(t.length, t.start[i] + static_cast<uint64_t>(g.lengthOf(t.path[i])));
    unitigs.push_back(std::move(t));
  }
  std::sort(unitigs.begin(), unitigs.end(), [](const Unitig& a, const Unitig& b) {
    return a.length != b.length ? a.length > b.length : a.path.front() < b.path.front();
  });
  return unitigs;
}

std::vector<UnitigLink> unitigLinks(const ReadGraph& g, const std::vector<Unitig>& unitigs) {
  // Each vertex where a unitig is entered: unitig * 2 + strand, +1; 0 for
  // none. U+ is entered at its first read, U- at its last read's flip.
  std::vector<uint32_t> entry(g.vertices(), 0);
  for (uint32_t u = 0; u < unitigs.size(); ++u) {
    entry[unitigs[u].path.front()] = u * 2 + 1;
    entry[flip(unitigs[u].path.back())] = u * 2 + 2;
  }
  std::vector<UnitigLink> links;
  for (uint32_t u = 0; u < unitigs.size(); ++u) {
    const Unitig& t = unitigs[u];
    // U+ is left from its last read, U- from its first read's flip.
    for (const bool minus : {false, true}) {
      const Vertex x = minus ? flip(t.path.front()) : t.path.back();
      for (const Arc& a : g.out(x)) {
        const uint32_t e = entry[a.to];
        // None: into a read inside a unitig, which only a path that folds onto
        // its own reads' other strand reaches.
        if (e == 0) continue;
        // Each edge once: from the smaller of the arc and its dual.
        const Vertex dx = flip(a.to), dy = flip(x);
        if (std::tie(dx, dy) < std::tie(x, a.to)) continue;
        links.push_back({u, minus, (e - 1) / 2, (e - 1) % 2 == 1, a.overlap});
      }
    }
  }
  return links;
}

uint64_t n50(std::vector<uint64_t> lengths) {
  std::sort(lengths.begin(), lengths.end(), std::greater<>());
  const uint64_t total = std::accumulate(lengths.begin(), lengths.end(), uint64_t{0});
  uint64_t sum = 0;
  for (uint64_t l : lengths) {
    sum += l;
    if (2 * sum >= total) return l;
  }
  return 0;
}
