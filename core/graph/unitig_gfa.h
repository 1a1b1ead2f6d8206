// The string graph as GFA 1.0: one S line per unitig, its bases, length,
// read count and read path; one L line per link between unitigs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_out.h"
#include "graph/unitigs.h"
#include "views/list_graph_writers.h"

// The segment name of the unitig at index i (longest first): utg1, utg2, ...
std::string unitigName(size_t i);

// "H VN:Z:1.0"; per unitig "S utgN BASES LN:i:<bases> RC:i:<reads>
// rd:Z:<read><strand>,<read><strand>,..." (the reads in path order, each
// named by nameOf or, when it gives nothing, by its read id; strand + or -);
// then per link "L utgA +|- utgB +|- <overlap>M NM:i:<mismatches>" (the
// unitigs' bases there, as the consensus made them). A name that is no GFA text
// (a byte outside space to ~) is a Failure naming the read.
void writeUnitigGfa(TextOut& out, const std::vector<Unitig>& unitigs, const std::vector<std::string>& sequences,
                    const std::vector<UnitigLink>& links, const ReadLabel& nameOf);
