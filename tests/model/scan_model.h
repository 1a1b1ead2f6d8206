// The neighbor scans written the plain way: ordered maps of ordered maps, a
// hash map of read views per k-mer, two occurrence lists and every pair step
// in its own line. Slow and obviously right; olapscan and olaptune are
// checked against it byte for byte.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/options.h"

// Runs olapscan (tune false) or olaptune (tune true) as a whole on the parsed
// options: probes, mappings, scan and the list file. Failures are thrown as
// the programs throw them. When visited is given, it receives the number of
// pairs of occurrences that got past the id order test (the work of the pair
// loop), for benchmarks. When unstored is given, it receives the pairs of
// two different reads that passed the neighbor test at an alignment a list cannot hold (an offset
// outside -127..127 or more than 127 mismatches; with -wide 1, outside
// -32767..32767 or more than 32767), as (first read << 32 | second read),
// ascending, each once. -wide 1 writes the wide layout.
void runScanModel(bool tune, const Options& opt, uint64_t* visited = nullptr,
                  std::vector<uint64_t>* unstored = nullptr);
