/*
 * Builds the read graph from a neighbor list, then settles it so that both strands agree.
 * loadReadGraph streams the list and turns entries into arcs, containment marks or nothing.
 * finishBuild has to come before settleLoadedGraph, which looks up arcs by their ends. Containment
 * is applied only after the whole list is read, since an entry can mark its neighbor as well as
 * its own read.
 */
#include "graph/graph_load.h"

#include <algorithm>

#include "base/parallel_for.h"

// lengths must cover at least the first forward reads; only these enter the graph.
ReadGraph loadReadGraph(NeighborListReader& list, const std::vector<int>& lengths, uint64_t forward,
                        GraphLoadCounts& counts, unsigned threads, size_t arcReserve) {
  const ListEntryChecks geometry(list.path(), lengths);
  ReadGraph graph(std::vector<int>(lengths.begin(), lengths.begin() + static_cast<ptrdiff_t>(forward)), arcReserve);
  std::vector<bool> contained(forward, false);
  std::vector<NeighborListReader::Entry> entries;
  std::vector<Arc> plus, minus;
  uint32_t readid;
  while (list.next(readid, entries)) {
    // Lists of ids from forward on add no arcs, but their entries are still checked.
    if (readid >= forward) {
      for (const auto& e : entries) geometry.check(readid, e.neighbor, e.info);
      continue;
    }
    plus.clear();
    minus.clear();
    for (const auto& e : entries) {
      // An overlap of a read with itself is checked too, but gives no arc.
      if (e.neighbor == readid) {
        geometry.check(readid, e.neighbor, e.info);
        continue;
      }
      const PlacedEntry p = placeEntry(readid, e.neighbor, geometry.overlap(readid, e.neighbor, e.info), forward, lengths);
      switch (p.kind) {
        case PlacedEntry::Kind::Arc:
          (isMinus(p.from) ? minus : plus).push_back(p.arc);
          break;
        case PlacedEntry::Kind::ReadContained:
          contained[readid] = true;
          break;
        case PlacedEntry::Kind::NeighborContained:
          // Also from this side: a list need not hold the pair on both.
          contained[p.neighborRead] = true;
          break;
        case PlacedEntry::Kind::None:
          break;
      }
    }
    graph.addRead(readid, plus, minus);
  }
  graph.finishBuild(threads);
  settleLoadedGraph(graph, contained, counts, threads);
  return graph;
}

// contained and withoutDual are added to, while arcs and arcsKept are set, so counts should start
// at zero.
void settleLoadedGraph(ReadGraph& graph, const std::vector<bool>& contained, GraphLoadCounts& counts,
                       unsigned threads) {
  counts.arcs = graph.arcCount();
  for (uint32_t r = 0; r < graph.reads(); ++r)
    if (r < contained.size() && contained[r]) {
      graph.setState(r, ReadGraph::ReadState::Contained);
      ++counts.contained;
    }
  // An arc without its dual was seen from one read's side only: dropped, so
  // that every edge reads alike from both strands.
  std::vector<uint8_t> keep(graph.arcCount(), 1);  // bytes: written by threads side by side
  const size_t n = graph.vertices();
  const size_t block = 1 << 16;
  // One counter per block, so no two threads write the same one. The division rounds up: 100000
  // vertices make 2 blocks, the second cut short at n.
  std::vector<uint64_t> missing((n + block - 1) / block, 0);
  parallelFor(missing.size(), threads, [&](size_t b) {
    for (Vertex v = static_cast<Vertex>(b * block); v < std::min(n, (b + 1) * block); ++v)
      for (size_t i = graph.first(v); i < graph.first(v + 1); ++i) {
        const Arc& a = graph.arc(i);
        const size_t d = graph.findArc(flip(a.to), flip(v));
        // The dual must also have the same overlap: with 90 one way and 88 the other, both arcs go
        // and each is counted.
        if (d == SIZE_MAX || graph.arc(d).overlap != a.overlap) {
          keep[i] = 0;
          ++missing[b];
        }
      }
  });
  for (uint64_t m : missing) counts.withoutDual += m;
  graph.compact(keep);
  counts.arcsKept = graph.arcCount();
}
