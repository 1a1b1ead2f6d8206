// The neighbor scan shared by olapscan and olaptune: every two reads that
// share a k-mer of a hash range are tested for overlap at the k-mer's offset
// (neighbor_test.h), and the passing alignments are kept per read and
// written as a list file. NeighborScan is what every engine offers;
// makeNeighborScan (scan_engines.h) picks the engine of a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kmers/hash_mmap.h"
#include "lists/neighbor_list_file.h"
#include "lists/neighbor_list_writer.h"

struct ScanParams {
  int K = 10;      // k-mer length; no effect on the test
  int h = 20;      // minimum overlap in bases
  float e = 0.3f;  // largest mismatch fraction
  // Skip k-mers with at least 3 * max_cov occurrences; 0 or less: off.
  int max_cov = 0;
  // olaptune: only reads of [read_st, read_ed) are first reads and get maps;
  // second reads are never tested for being full.
  bool readRange = false;
  // olapscan read-range mode: only reads of [read_st, read_ed) get maps, yet
  // every pair with at least one of them is taken as the full scan takes it,
  // and each of the two reads applies the pair to its own map, capped on its
  // own: a read's map does not depend on which other reads the range holds.
  bool listRange = false;
  uint32_t read_st = 0;
  uint32_t read_ed = 0;
  // Seconds between two progress reports to the listener; 0 or less: none.
  double progressSeconds = 0;
  // The layout of the list written, and of the rows kept: its fields bound
  // the offsets and mismatch counts stored (127 classic, 32767 wide).
  ListLayout layout = ListLayout::Classic;
};

// What a scan tells while it runs; it prints nothing itself. The programs
// print it (ScanReporter, scan_report.h).
class ScanListener {
 public:
  virtual ~ScanListener() = default;
  // At most once every ScanParams::progressSeconds, also from inside the
  // pair loop of a huge k-mer: kmersDone k-mers of the range are walked.
  virtual void progress(uint64_t /*kmersDone*/) {}
  // A k-mer with at least NeighborScan::HugeOccurrences occurrences that is
  // about to be paired (no coverage filter): its pair loop alone, quadratic
  // in the count, may take minutes or hours.
  virtual void hugeKmer(uint32_t /*hashId*/, const std::string& /*kmer*/, uint64_t /*occurrences*/) {}
};

// The one interface of the scan engines.
class NeighborScan {
 public:
  // Occurrences of one k-mer from which its pair loop counts as huge.
  static constexpr uint64_t HugeOccurrences = 20000;

  virtual ~NeighborScan() = default;

  // Scans every k-mer of kmers' range, in index-file order. An occurrence
  // whose read is not in the read file, or whose position is not inside its
  // read, is a Failure naming the hash id, the read and the position.
  // ihash_st is the hash id of the range's first entry, for messages.
  // Further calls go on with the maps as they are, as if the ranges followed
  // each other in one table; progress counts the k-mers of all of them.
  virtual void scan(const HashMMAP& kmers, uint32_t ihash_st) = 0;

  // Completes the work after the last scan() (an engine that declines
  // scans again another way); before write() and the counts.
  virtual void finish() {}

  // Writes every non-empty map in ascending read id and closes the file.
  virtual void write(NeighborSetDumper& out) const = 0;

  // The pairs of two different reads that passed the neighbor test at an
  // alignment no list entry of the layout can hold: an offset that does not
  // fit its field as seen from both reads (outside -127..127 classic,
  // -32767..32767 wide), or more mismatches than that (127, 32767). Such
  // alignments are left out of the lists, whether or not the pair is stored
  // at another alignment. Each pair once, as (first read << 32 | second
  // read), first read < second read (olaptune: the first read in its
  // range), ascending.
  virtual std::vector<uint64_t> unstoredPairs() const = 0;
  // Read-range mode: each pair once, as above, when one of its reads is in
  // the range.
  virtual uint64_t unstoredCount() const = 0;

  // The reads whose map holds more than kMaxNeighbors entries.
  virtual uint64_t cappedReads() const = 0;
};
