// What olapscan and olaptune tell on standard error beside their list:
// progress, k-mers whose pair loop is huge, and the pairs a list cannot hold.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "scan/neighbor_scan.h"

// Prints a scan's reports as lines of their own, each starting with the
// program's name:
//   "P: progress: D of N k-mers"
//   "P: warning: k-mer at hash id H (TEXT) occurs C times: its pair loop is
//    quadratic; HINT" (for the first huge k-mer of the run only)
// and, from finish(), how many huge k-mers there were in all (when more than
// one) and, unless the pairs go to a file, how many overlapping pairs of
// reads are left out of the list.
class ScanReporter : public ScanListener {
 public:
  // kmersInRange: N of the progress lines. hugeHint: what the user can do
  // about a huge k-mer.
  ScanReporter(std::string program, uint64_t kmersInRange, std::string hugeHint, std::FILE* out = stderr);

  void progress(uint64_t kmersDone) override;
  void hugeKmer(uint32_t hashId, const std::string& kmer, uint64_t occurrences) override;

  // After a successful scan. unstoredToFile: the pairs were written to the
  // file of -unstored, whose reader reports them.
  void finish(uint64_t unstoredPairs, bool unstoredToFile);

  // After a read-range scan: when reads > 0, "P: warning: N reads of the
  // range reached the cap of 1000 neighbors; ..." (N right after "warning: ",
  // for callers that sum it over runs).
  void rangeCap(uint64_t reads);

 private:
  void line(const std::string& text);

  std::string program_;
  uint64_t kmersInRange_;
  std::string hugeHint_;
  std::FILE* out_;
  uint64_t hugeKmers_ = 0;
};
