// The string graph of a read set: each forward read is two vertices, its
// bases as they are (read+) and reverse complemented (read-), and each
// dovetail overlap two arcs, one the other's dual read from the other
// strand. An arc u -> v says that the end of u overlaps the start of v,
// which runs past it; its dual is v- -> u- (flip of each end).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lists/neighbor_list_file.h"

using Vertex = uint32_t;

inline Vertex vertexOf(uint32_t read, bool minus) { return read * 2 + (minus ? 1 : 0); }
inline uint32_t readOf(Vertex v) { return v >> 1; }
inline bool isMinus(Vertex v) { return (v & 1) != 0; }
// The same read on the other strand.
inline Vertex flip(Vertex v) { return v ^ 1; }

struct Arc {
  Vertex to;
  uint32_t overlap;  // bases the two reads share
};

// What one list entry of forward read x says: an arc out of one of x's
// vertices, one read inside the other, or nothing (x against itself or
// its own complement).
struct PlacedEntry {
  enum class Kind { None, Arc, ReadContained, NeighborContained } kind = Kind::None;
  Vertex from = 0;
  Arc arc{};
  uint32_t neighborRead = 0;  // the neighbor's forward read
};

// x: a forward read (below `forward`); neighbor: the entry's read id, at or
// above `forward` the complement of read neighbor - forward; lengths: of
// the forward reads at least.
PlacedEntry placeEntry(uint32_t x, uint32_t neighbor, const EntryOverlap& o, uint64_t forward,
                       const std::vector<int>& lengths);

// The arcs in one array, those out of a vertex side by side (vertex order),
// and the state of each read. Reads leave the graph (contained, cut as a
// tip or a bubble's branch, or left without any edge) by their state;
// compact() then drops the arcs that touch them.
class ReadGraph {
 public:
  enum class ReadState : uint8_t { Live, Contained, Cut, Isolated };

  // lengths: of the forward reads; arcReserve: the arcs expected, room
  // made at once so that the array does not grow by copies.
  explicit ReadGraph(std::vector<int> lengths, size_t arcReserve = 0);

  uint32_t reads() const { return static_cast<uint32_t>(lengths_.size()); }
  Vertex vertices() const { return reads() * 2; }
  int length(uint32_t read) const { return lengths_[read]; }
  int lengthOf(Vertex v) const { return lengths_[readOf(v)]; }
  // The bases the arc's target adds past its source.
  uint32_t overhang(const Arc& a) const { return static_cast<uint32_t>(lengthOf(a.to)) - a.overlap; }

  // Building: the arcs out of read's two vertices, reads in ascending
  // order (each read once at most), then finishBuild().
  void addRead(uint32_t read, std::span<const Arc> plusArcs, std::span<const Arc> minusArcs);
  // Reads never added get no arcs; each vertex's arcs sorted by overhang
  // (then target), as the transitive reduction walks them.
  void finishBuild(unsigned threads = 1);

  std::span<const Arc> out(Vertex v) const { return {arcs_.data() + first_[v], arcs_.data() + first_[v + 1]}; }
  size_t outDegree(Vertex v) const { return first_[v + 1] - first_[v]; }
  size_t inDegree(Vertex v) const { return outDegree(flip(v)); }
  // The index of arc `from -> to` in the array, or none (SIZE_MAX).
  size_t findArc(Vertex from, Vertex to) const;
  // Index of the first arc out of v (the arcs of v are first(v) ..
  // first(v + 1) - 1).
  size_t first(Vertex v) const { return first_[v]; }
  size_t arcCount() const { return arcs_.size(); }
  const Arc& arc(size_t i) const { return arcs_[i]; }

  ReadState state(uint32_t read) const { return state_[read]; }
  bool live(uint32_t read) const { return state_[read] == ReadState::Live; }
  void setState(uint32_t read, ReadState s) { state_[read] = s; }

  // Keeps the arcs i with keep[i] (all when keep is empty) between live
  // reads, in their order.
  void compact(const std::vector<uint8_t>& keep = {});

 private:
  std::vector<int> lengths_;
  std::vector<uint64_t> first_;  // of every vertex, and the end
  std::vector<Arc> arcs_;
  std::vector<ReadState> state_;
  uint32_t added_ = 0;  // reads whose arcs are in place
};
