// Running a neighbor scan over its k-mer tables and committing its outputs:
// the part olapscan and olaptune share after their command lines.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "base/output_file.h"
#include "cli/options.h"
#include "kmers/hash_mmap.h"
#include "lists/neighbor_list_writer.h"
#include "scan/neighbor_scan.h"
#include "scan/scan_report.h"

using ScanTables = std::vector<std::unique_ptr<HashMMAP>>;

// Checks what both scans need on the command line: two -input files, -read,
// -fpre and -fsuf. A UsageError names everything that is missing.
void requireScanOptions(const Options& opt);

// The hash range [-ihash_st, -ihash_ed) of the first two -input files (hash
// file, index file), each probed first: "Could not open file 1." / "2.".
ScanTables openHashRange(const Options& opt);

// Every -input pair (hash file, index file) as a whole table, in the order
// given, each file probed first: "Could not open file N." for the N-th
// -input. Requires an even number of -input files.
ScanTables openWholeTables(const Options& opt);

// The entries of all tables, summed.
uint64_t entriesOf(const ScanTables& tables);

// The list layout -wide asks for (classic without it).
ListLayout scanLayout(const Options& opt);

// The outputs of a scan: the list file (-fpre, -fsuf) and, with -unstored,
// the file of the pairs no list entry can hold.
class ScanOutputs {
 public:
  // Creates both now, so that an output that cannot be written stops the
  // run before the scan rather than after it.
  explicit ScanOutputs(const Options& opt);

  // Walks the tables in order with scan, then writes both outputs, complete
  // before either takes its final name, and lets report tell its end lines.
  void run(NeighborScan& scan, const ScanTables& tables, ScanReporter& report);

 private:
  NeighborSetDumper list_;
  std::optional<OutputFile> unstored_;
};
