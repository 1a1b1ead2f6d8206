// Transitive edge reduction of the string graph (Myers 2005): an arc
// v -> x is dropped when a path v -> w -> x spells the same string, up to a
// fuzz in bases for overlaps whose places are not exact.
#pragma once

#include <cstdint>

#include "graph/read_graph.h"

// Drops the transitive arcs, and with each its dual, so that every edge
// stays readable from both strands. fuzz: bases a two-arc path may run past
// the direct arc. Returns the arcs dropped. The arcs out of each vertex must
// be sorted by overhang (ReadGraph::finishBuild).
uint64_t reduceTransitiveArcs(ReadGraph& graph, uint32_t fuzz, unsigned threads = 1);
