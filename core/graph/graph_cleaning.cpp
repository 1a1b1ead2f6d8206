#include "graph/graph_cleaning.h"

#include <algorithm>

namespace {

// The one arc out of v, which has exactly one.
const Arc& onlyArc(const ReadGraph& g, Vertex v) { return g.out(v).front(); }

// A non-branching path from the arc out of v to `start`: its vertices and
// where it ends. Stops at a vertex with other arcs into it (not taken), one
// with no arc or more than one out of it, a read met already, or after
// `limit` vertices.
struct Branch {
  std::vector<Vertex> path;
  Vertex next = 0;     // the vertex the path's last arc leads into
  bool ends = false;   // the last vertex has exactly one arc out, into next
  uint64_t bases = 0;  // bases added past the vertex before the path, up to next
};

Branch walkBranch(const ReadGraph& g, const Arc& first, size_t limit) {
  Branch b;
  Arc a = first;
  while (b.path.size() < limit) {
    const Vertex v = a.to;
    if (g.inDegree(v) != 1) {
      b.next = v;
      b.ends = true;
      return b;
    }
    for (Vertex u : b.path)
      if (readOf(u) == readOf(v)) return b;
    b.path.push_back(v);
    b.bases += g.overhang(a);
    if (g.outDegree(v) != 1) return b;
    a = onlyArc(g, v);
  }
  // Over the limit: the end must come right after the last vertex.
  if (g.inDegree(a.to) != 1) {
    b.next = a.to;
    b.ends = true;
  }
  return b;
}

std::vector<uint32_t> readsOf(const std::vector<Vertex>& path) {
  std::vector<uint32_t> r;
  r.reserve(path.size());
  for (Vertex v : path) r.push_back(readOf(v));
  return r;
}

}  // namespace

std::vector<std::vector<uint32_t>> findTips(const ReadGraph& g, uint32_t maxReads) {
  std::vector<std::vector<uint32_t>> tips;
  if (maxReads == 0) return tips;
  for (Vertex s = 0; s < g.vertices(); ++s) {
    if (!g.live(readOf(s)) || g.inDegree(s) != 0) continue;
    std::vector<Vertex> path{s};
    Vertex cur = s;
    bool tip = false;
    while (g.outDegree(cur) == 1) {
      const Vertex next = onlyArc(g, cur).to;
      if (g.inDegree(next) != 1) {
        tip = true;
        break;
      }
      if (path.size() == maxReads || std::any_of(path.begin(), path.end(), [&](Vertex u) { return readOf(u) == readOf(next); }))
        break;
      path.push_back(next);
      cur = next;
    }
    if (tip) tips.push_back(readsOf(path));
  }
  return tips;
}

std::vector<std::vector<uint32_t>> findBubbles(const ReadGraph& g, uint32_t maxBases) {
  std::vector<std::vector<uint32_t>> weaker;
  for (Vertex v = 0; v < g.vertices(); ++v) {
    if (!g.live(readOf(v)) || g.outDegree(v) != 2) continue;
    const auto out = g.out(v);
    // A branch of maxBases bases holds at most that many reads.
    const size_t limit = static_cast<size_t>(maxBases) + 1;
    const Branch a = walkBranch(g, out[0], limit);
    const Branch b = walkBranch(g, out[1], limit);
    if (!a.ends || !b.ends || a.next != b.next || a.path.empty() || b.path.empty()) continue;
    const Vertex w = a.next;
    if (g.inDegree(w) != 2 || readOf(w) == readOf(v)) continue;
    const uint64_t aBases = a.bases + g.overhang(g.out(a.path.back()).front());
    const uint64_t bBases = b.bases + g.overhang(g.out(b.path.back()).front());
    if (aBases > maxBases || bBases > maxBases) continue;
    // The same bubble read from the other strand starts at w- and ends at v-.
    if (flip(w) < v) continue;
    bool shared = false;
    for (Vertex x : a.path)
      for (Vertex y : b.path) shared = shared || readOf(x) == readOf(y);
    if (shared) continue;
    const bool aWeaker = a.path.size() != b.path.size() ? a.path.size() < b.path.size() : a.path[0] > b.path[0];
    weaker.push_back(readsOf(aWeaker ? a.path : b.path));
  }
  return weaker;
}

uint64_t dropShortArcs(ReadGraph& g, float ratio) {
  std::vector<uint8_t> keep(g.arcCount(), 1);
  for (Vertex v = 0; v < g.vertices(); ++v) {
    if (g.outDegree(v) < 2) continue;
    uint32_t longest = 0;
    for (const Arc& a : g.out(v)) longest = std::max(longest, a.overlap);
    for (size_t i = g.first(v); i < g.first(v + 1); ++i) {
      const Arc& a = g.arc(i);
      if (static_cast<float>(a.overlap) >= ratio * static_cast<float>(longest)) continue;
      keep[i] = 0;
      const size_t d = g.findArc(flip(a.to), flip(v));
      if (d != SIZE_MAX) keep[d] = 0;
    }
  }
  uint64_t dropped = 0;
  for (uint8_t k : keep) dropped += k == 0;
  g.compact(keep);
  return dropped;
}

uint64_t setIsolatedAside(ReadGraph& g) {
  uint64_t n = 0;
  for (uint32_t r = 0; r < g.reads(); ++r)
    if (g.live(r) && g.outDegree(vertexOf(r, false)) == 0 && g.outDegree(vertexOf(r, true)) == 0) {
      g.setState(r, ReadGraph::ReadState::Isolated);
      ++n;
    }
  return n;
}

uint64_t cutReads(ReadGraph& g, const std::vector<std::vector<uint32_t>>& groups) {
  uint64_t cut = 0;
  for (const auto& group : groups)
    for (uint32_t r : group)
      if (g.live(r)) {
        g.setState(r, ReadGraph::ReadState::Cut);
        ++cut;
      }
  g.compact();
  return cut;
}
