/*
 * Formats what a scan reports as whole lines and writes them to the stream it was given. The
 * listener callbacks print while the scan runs and keep the count of huge k-mers, which finish()
 * reads, so finish() has to come after the last of them.
 */
#include "scan/scan_report.h"

#include <utility>

#include "lists/neighbor_list_file.h"

ScanReporter::ScanReporter(std::string program, uint64_t kmersInRange, std::string hugeHint, std::FILE* out)
    : program_(std::move(program)), kmersInRange_(kmersInRange), hugeHint_(std::move(hugeHint)), out_(out) {}

void ScanReporter::line(const std::string& text) {
  const std::string whole = program_ + ": " + text + "\n";
  // One write per line, so that lines of runs side by side do not mix.
  std::fwrite(whole.data(), 1, whole.size(), out_);
  // Flushed at once, so that a line shows while the scan is still running even when the stream is
  // buffered.
  std::fflush(out_);
}

void ScanReporter::progress(uint64_t kmersDone) {
  line("progress: " + std::to_string(kmersDone) + " of " + std::to_string(kmersInRange_) + " k-mers");
}

void ScanReporter::hugeKmer(uint32_t hashId, const std::string& kmer, uint64_t occurrences) {
  // Repetitive data has many such k-mers: the first is named, the rest counted.
  if (hugeKmers_++ > 0) return;
  line("warning: k-mer at hash id " + std::to_string(hashId) + " (" + kmer + ") occurs " +
       std::to_string(occurrences) + " times: its pair loop is quadratic; " + hugeHint_);
}

void ScanReporter::finish(uint64_t unstoredPairs, bool unstoredToFile) {
  // A single huge k-mer was fully told by its own line. With five, that line named the first and
  // this one gives the total of 5, the first included.
  if (hugeKmers_ > 1)
    line("warning: " + std::to_string(hugeKmers_) + " k-mers in all occur " +
         std::to_string(NeighborScan::HugeOccurrences) + " times or more (the first is named above)");
  if (unstoredPairs > 0 && !unstoredToFile)
    line("warning: " + std::to_string(unstoredPairs) +
         " overlapping pairs of reads are left out of the list: their offset or mismatch count does not "
         "fit the list format (reads longer than 127 bases)");
}

void ScanReporter::rangeCap(uint64_t reads) {
  if (reads == 0) return;
  line("warning: " + std::to_string(reads) + " reads of the range reached the cap of " +
       std::to_string(kMaxNeighbors) +
       " neighbors; their lists keep the neighbors found first (each read capped on its own, so a "
       "range's lists do not depend on how the reads are split)");
}
