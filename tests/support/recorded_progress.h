// A scan listener that keeps every progress report, for the scan tests.
#pragma once

#include <cstdint>
#include <vector>

#include "scan/neighbor_scan.h"

struct RecordedProgress : ScanListener {
  std::vector<uint64_t> done;
  void progress(uint64_t kmersDone) override { done.push_back(kmersDone); }
};
