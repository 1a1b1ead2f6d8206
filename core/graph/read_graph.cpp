/*
 * Judges single list entries and keeps the arcs of the whole graph in one array, cut into vertices
 * by a table of offsets. placeEntry turns an overlap into an arc or a containment without touching
 * a graph. addRead then appends arcs and offsets in ascending read order, and finishBuild closes
 * the table for the reads that never came and sorts each vertex's arcs. findArc and compact read
 * the offset after a vertex's own, so they need the finished table.
 */
#include "graph/read_graph.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/parallel_for.h"
#include "views/list_graph_writers.h"
#include "views/list_text_writers.h"

PlacedEntry placeEntry(uint32_t x, uint32_t neighbor, const EntryOverlap& o, uint64_t forward,
                       const std::vector<int>& lengths) {
  PlacedEntry p;
  const uint64_t yf = forwardRead(neighbor, forward);
  // A read against its own complement is a palindrome, not an overlap of
  // two places.
  if (yf == x) return p;
  p.neighborRead = static_cast<uint32_t>(yf);
  const bool minus = neighbor >= forward;
  switch (placeOverlap(o, x, yf, lengths[x], lengths[yf])) {
    case OverlapPlace::ReadContained:
      p.kind = PlacedEntry::Kind::ReadContained;
      return p;
    case OverlapPlace::NeighborContained:
      p.kind = PlacedEntry::Kind::NeighborContained;
      return p;
    case OverlapPlace::Self:
      return p;
    case OverlapPlace::Dovetail:
      break;
  }
  p.kind = PlacedEntry::Kind::Arc;
  p.arc.overlap = static_cast<uint32_t>(o.len);
  if (o.st1 > 0) {
    // x first: its end overlaps the neighbor's start.
    p.from = vertexOf(x, false);
    p.arc.to = vertexOf(p.neighborRead, minus);
  } else {
    // The neighbor first: neighbor -> x+, whose dual leaves x-.
    p.from = vertexOf(x, true);
    // The arc is turned over to leave x: y+ -> x+ has the dual x- -> y-, so the neighbor's strand
    // is the opposite of the one listed.
    p.arc.to = vertexOf(p.neighborRead, !minus);
  }
  return p;
}

// state_ takes its size from lengths_, which is declared before it and so already filled; the
// parameter has been moved from by then.
ReadGraph::ReadGraph(std::vector<int> lengths, size_t arcReserve)
    : lengths_(std::move(lengths)), state_(lengths_.size(), ReadState::Live) {
  // One offset per vertex and one for the end: the arcs of v lie from first_[v] up to, not
  // including, first_[v + 1].
  first_.reserve(static_cast<size_t>(vertices()) + 1);
  first_.push_back(0);
  arcs_.reserve(arcReserve);
}

void ReadGraph::addRead(uint32_t read, std::span<const Arc> plusArcs, std::span<const Arc> minusArcs) {
  // Reads without a record have no arcs.
  while (added_ < read) {
    first_.push_back(arcs_.size());
    first_.push_back(arcs_.size());
    ++added_;
  }
  arcs_.insert(arcs_.end(), plusArcs.begin(), plusArcs.end());
  first_.push_back(arcs_.size());
  arcs_.insert(arcs_.end(), minusArcs.begin(), minusArcs.end());
  first_.push_back(arcs_.size());
  ++added_;
}

void ReadGraph::finishBuild(unsigned threads) {
  while (added_ < reads()) addRead(added_, {}, {});
  const size_t n = vertices();
  const size_t block = 1 << 16;
  // A vertex's arcs are a range of their own, so blocks sort side by side without locks. The count
  // rounds up: 70000 vertices make 2 blocks.
  parallelFor((n + block - 1) / block, threads, [&](size_t b) {
    for (size_t v = b * block; v < std::min(n, (b + 1) * block); ++v)
      std::sort(arcs_.begin() + static_cast<ptrdiff_t>(first_[v]), arcs_.begin() + static_cast<ptrdiff_t>(first_[v + 1]),
                [this](const Arc& a, const Arc& b) {
                  const uint32_t oa = overhang(a), ob = overhang(b);
                  return oa != ob ? oa < ob : a.to < b.to;
                });
  });
}

size_t ReadGraph::findArc(Vertex from, Vertex to) const {
  for (size_t i = first_[from]; i < first_[from + 1]; ++i)
    if (arcs_[i].to == to) return i;
  return SIZE_MAX;
}

void ReadGraph::compact(const std::vector<uint8_t>& keep) {
  // Arcs move down in place; w never passes i, so no arc is overwritten before it is read. Since
  // first_[v] already holds the new offset, start carries the old one: offsets 0, 3, 5 with one
  // arc of vertex 0 dropped become 0, 2, 4, yet vertex 1 is still read from 3.
  size_t w = 0;
  size_t start = 0;
  for (Vertex v = 0; v < vertices(); ++v) {
    const size_t end = first_[v + 1];
    const bool from = live(readOf(v));
    for (size_t i = start; i < end; ++i)
      if (from && live(readOf(arcs_[i].to)) && (keep.empty() || keep[i] != 0)) arcs_[w++] = arcs_[i];
    start = end;
    first_[v + 1] = w;
  }
  arcs_.resize(w);
}
