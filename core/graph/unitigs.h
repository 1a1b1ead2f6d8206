// Unitigs: the string graph's paths without branches, each merged into one
// sequence, and the links between their ends.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/read_graph.h"

struct Unitig {
  std::vector<Vertex> path;       // the reads in order, each on its strand
  std::vector<uint32_t> overlap;  // overlap[i]: of path[i] with path[i + 1]
  std::vector<uint64_t> start;    // where each read starts in the unitig
  uint64_t length = 0;            // bases, from the first read's start to the farthest end
};

// A link from the end of one unitig (its + strand, or its - strand: then
// from its first read's start) into the start of another (or itself),
// through the arc of overlap bases.
struct UnitigLink {
  uint32_t from;
  bool fromMinus;
  uint32_t to;
  bool toMinus;
  uint32_t overlap;
};

// Every live read in exactly one unitig: walks back from a read while the
// arc into it is the only one and the one before has no other arc out, then
// forward as far. A cycle without branches is one unitig whose last read
// links to its first; a path that meets its own read on the other strand
// stops before it. Unitigs come longest first (then by their first vertex).
std::vector<Unitig> buildUnitigs(const ReadGraph& graph);

// The links between the unitigs' ends, each edge once (not again as its
// dual), in the unitigs' order.
std::vector<UnitigLink> unitigLinks(const ReadGraph& graph, const std::vector<Unitig>& unitigs);

// N50 of the lengths: the largest L such that unitigs of L bases or more
// hold half the bases or more; 0 for none.
uint64_t n50(std::vector<uint64_t> lengths);
