// The engine a scan runs, picked from its settings.
#pragma once

#include <memory>

#include "reads/mmap_reads.h"
#include "scan/neighbor_scan.h"

// For params' layout and mode: with threads above 1 an olapscan scan (not
// olaptune's) runs the read-by-read pairing (read_by_read_scan.h), which
// gives the one-thread lists; else the one-thread walk of the table
// (table_walk.h), or of a read range (range_walk.h). listener, when given,
// hears progress and huge k-mers.
std::unique_ptr<NeighborScan> makeNeighborScan(const MMAPReads& reads, const ScanParams& params,
                                               ScanListener* listener = nullptr, unsigned threads = 1);
