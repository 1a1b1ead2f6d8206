// The string graph's first form, read from a neighbor list: the dovetail
// arcs of the forward reads, the contained reads out, and only the arcs
// whose dual the list holds too.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/read_graph.h"
#include "lists/neighbor_list_reader.h"

struct GraphLoadCounts {
  uint64_t contained = 0;      // reads inside another read
  uint64_t arcs = 0;           // dovetail arcs the list gave (each overlap's two, from both reads' records)
  uint64_t withoutDual = 0;    // arcs dropped: the list gave their dual nowhere
  uint64_t arcsKept = 0;       // between reads that are not contained, with their dual
};

// Reads the whole list, every record and entry checked against lengths (of
// every read of the read file; a Failure naming the list at the first
// fault). forward: the forward reads (half the reads with complements,
// whose records mirror the forward reads' and are checked but not used).
// arcReserve: the arcs expected, 0 when unknown.
ReadGraph loadReadGraph(NeighborListReader& list, const std::vector<int>& lengths, uint64_t forward,
                        GraphLoadCounts& counts, unsigned threads = 1, size_t arcReserve = 0);

// Marks contained reads, then keeps the arcs between the others whose dual
// is there as well (graphs built in code go through it too).
void settleLoadedGraph(ReadGraph& graph, const std::vector<bool>& contained, GraphLoadCounts& counts,
                       unsigned threads = 1);
