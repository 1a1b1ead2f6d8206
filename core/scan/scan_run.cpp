/*
 * Takes a scan from its options to its committed files. requireScanOptions has to pass first,
 * because the functions that open tables index inputFNames without checking its size. ScanOutputs
 * then feeds the opened tables to the engine and writes what it found.
 */
#include "scan/scan_run.h"

#include <string>

#include "base/failure.h"
#include "base/mmap_file.h"
#include "base/parallel_for.h"
#include "lists/unstored_pairs.h"

void requireScanOptions(const Options& opt) {
  std::string missing;
  // Puts the separator before every item but the first, so one error lists all that is missing.
  auto add = [&](const char* what) { missing += (missing.empty() ? "" : ", ") + std::string(what); };
  if (opt.inputFNames.empty())
    add("-input (the k-mer hash file, then -input again for its index file)");
  else if (opt.inputFNames.size() == 1)
    add("a second -input (the index file)");
  if (!opt.readFName) add("-read (the read file)");
  if (!opt.fpre) add("-fpre (the output name prefix)");
  if (!opt.fsuf) add("-fsuf (the output name suffix)");
  if (!missing.empty()) throw UsageError("missing " + missing);
}

ScanTables openHashRange(const Options& opt) {
  probeMappable(opt.inputFNames[0], "Could not open file 1.");
  probeMappable(opt.inputFNames[1], "Could not open file 2.");
  ScanTables tables;
  tables.push_back(std::make_unique<HashMMAP>(opt.inputFNames[0], opt.inputFNames[1], opt.ihash_st, opt.ihash_ed));
  return tables;
}

ScanTables openWholeTables(const Options& opt) {
  // Every file is probed before any is mapped, as for a single pair.
  for (size_t i = 0; i < opt.inputFNames.size(); ++i)
    probeMappable(opt.inputFNames[i], ("Could not open file " + std::to_string(i + 1) + ".").c_str());
  // Locating a table sums the counts of its whole index: with several
  // tables and threads, side by side (a failure is the first table's in
  // order, as one after another).
  ScanTables tables(opt.inputFNames.size() / 2);
  // Each task fills only its own slot of a vector sized beforehand, so no lock is needed and the
  // tables keep the order of the command line: t = 1 takes inputFNames[2] and [3].
  parallelFor(tables.size(), opt.threads, [&](size_t t) {
    tables[t] = std::make_unique<HashMMAP>(opt.inputFNames[2 * t], opt.inputFNames[2 * t + 1]);
  });
  return tables;
}

uint64_t entriesOf(const ScanTables& tables) {
  uint64_t n = 0;
  for (const auto& t : tables) n += t->entriesInRange();
  return n;
}

ListLayout scanLayout(const Options& opt) { return opt.wide ? ListLayout::Wide : ListLayout::Classic; }

ScanOutputs::ScanOutputs(const Options& opt) : list_(opt.fpre, opt.fsuf, scanLayout(opt)) {
  if (opt.unstoredFName) unstored_.emplace(opt.unstoredFName);
}

void ScanOutputs::run(NeighborScan& scan, const ScanTables& tables, ScanReporter& report) {
  for (const auto& t : tables) scan.scan(*t, t->firstHashId());
  scan.finish();
  // The pairs are written and closed before the list, but committed only once scan.write has
  // returned: an exception while the list is written leaves them without their final name.
  if (unstored_) {
    writeUnstoredPairs(*unstored_, scan.unstoredPairs());
    unstored_->close();
  }
  scan.write(list_);
  if (unstored_) unstored_->commit();
  report.finish(scan.unstoredCount(), unstored_.has_value());
}
