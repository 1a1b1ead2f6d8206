// Dead ends and bubbles of the string graph: what a read error, a read cut
// short or a variant between copies leaves beside the genome's path.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/read_graph.h"

// A tip: a path of at most maxReads reads from a dead end (a vertex nothing
// leads into) whose last read leads into a vertex that other arcs lead into
// too. The reads of every tip, each tip once.
std::vector<std::vector<uint32_t>> findTips(const ReadGraph& graph, uint32_t maxReads);

// A simple bubble: two arcs out of one vertex v start two paths without
// branches (each of one read at least) that end in arcs into one vertex w,
// each path adding at most maxBases bases past v before w. Per bubble
// (each once, not again from its mirror w- .. v-) the reads of its weaker
// branch: the one of fewer reads, on a tie the one whose first vertex is
// larger.
std::vector<std::vector<uint32_t>> findBubbles(const ReadGraph& graph, uint32_t maxBases);

// Drops, at each vertex with two arcs out or more, those whose overlap is
// below ratio times the longest of them (an overlap much shorter than
// another from the same read end is mostly two places of a repeat, or a
// read that missed its true neighbors), each with its dual. Returns the
// arcs dropped.
uint64_t dropShortArcs(ReadGraph& graph, float ratio);

// Sets the live reads with no arc at either end aside (state Isolated):
// reads whose overlaps the scan did not find (most of them repeat reads
// whose k-mers the coverage bound skipped). Returns how many.
uint64_t setIsolatedAside(ReadGraph& graph);

// Cuts the reads out (their state Cut) and drops their arcs; returns the
// reads cut (a read named twice counts once).
uint64_t cutReads(ReadGraph& graph, const std::vector<std::vector<uint32_t>>& groups);
