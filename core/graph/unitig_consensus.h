// A unitig's bases: at each place the base most of its reads there have,
// so that a read error does not stay in the unitig.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "graph/read_graph.h"
#include "graph/unitigs.h"

// A vertex's bases, its read's on its strand; scratch may hold them.
using VertexBases = std::function<std::string_view(Vertex, std::string& scratch)>;

// Per base of the unitig, the base (A, C, G or T) most of the reads placed
// over it have; a tie goes to the first read's base there when it is one of
// the tied, else to the first in the order A, C, G, T; N where no read has
// one of the four.
std::string unitigConsensus(const Unitig& unitig, const VertexBases& bases);
