// olaptune: finds neighbors over one range of hash ids, but only for the
// reads of one read range, and writes them as one neighbor list file.
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "cli/program_main.h"
#include "cli/range_warnings.h"
#include "reads/mmap_reads.h"
#include "scan/scan_engines.h"
#include "scan/scan_report.h"
#include "scan/scan_run.h"

namespace {

const char kUsageHead[] =
    "usage: olaptune -input HASH -input INDEX -read READS -st N -ed N -fpre PREFIX -fsuf SUFFIX\n"
    "                [options]\n"
    "\n"
    "Like olapscan, but only the reads of [st, ed) act as first reads of pairs and\n"
    "only they get neighbor lists, written to PREFIX + \"neighbors_\" + SUFFIX + \".list\".\n"
    "Neighbors with ids below st are not found. There is no coverage filter.\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "A list entry holds an offset in -127..127 (as seen from both reads) and at\n"
    "most 127 mismatches. Reads longer than 127 bases can overlap at other\n"
    "alignments: they are left out of the list, and a warning at the end counts\n"
    "the pairs of reads that passed the test at such an alignment. With -unstored\n"
    "they go to FILE instead: one 8-byte little-endian key per pair, (smaller read\n"
    "id << 32) | larger read id, ascending, each pair once.\n"
    "\n"
    "With -wide 1 the list has the wide layout (olapdump --help describes both):\n"
    "entries hold offsets in -32767..32767 and up to 32767 mismatches, so that\n"
    "reads of up to 32768 bases lose no alignment to the list's fields.\n"
    "\n"
    "A k-mer with 20000 occurrences or more is named in a warning (its pair loop is\n"
    "quadratic in the count), and the others counted.\n"
    "\n"
    "The other option words of the suite are accepted and ignored.\n";

OptionTable optionTable(Options& o) {
  OptionTable t = suiteOptionTable(o);
  addScanOnlyOptions(t, o);
  t["-input"].shows("FILE", "the k-mer hash file, then (a second -input) its index file");
  t["-read"].shows("FILE", "the read file");
  t["-st"].shows("N", "first read of the read range");
  t["-ed"].shows("N", "end of the read range, not included; the default 0 gives no read");
  t["-ihash_st"].shows("N", "first hash id of the range");
  t["-ihash_ed"].shows("N", "end of the range, not included; give it: the default scans one k-mer");
  t["-h"].shows("N", "minimum overlap in bases, at least 1");
  t["-e"].shows("X", "largest fraction of mismatching bases in the overlap, 0 to 1");
  t["-K"].shows("N", "k-mer length, at least 1; no effect on the test");
  t["-progress"].shows("SECONDS", "a line \"olaptune: progress: D of N k-mers\" on standard error at most every SECONDS seconds; 0: none");
  t["-unstored"].shows("FILE", "write the pairs of reads that overlap at an alignment the list cannot hold to FILE (see below) instead of warning about them");
  t["-wide"].shows("0|1", "1: write the wide list layout (offsets and mismatch counts up to 32767; see below); 0: the classic one");
  t["-fpre"].shows("TEXT", "output name prefix");
  t["-fsuf"].shows("TEXT", "output name suffix");
  t.ordered("-ihash_st", "-ihash_ed");
  t.ordered("-st", "-ed");
  return t;
}

int run(int argc, char** argv) {
  Options opt;
  OptionTable table = optionTable(opt);
  table.parse(argc, argv);
  requireScanOptions(opt);
  if (!table.given("-ihash_ed"))
    std::fputs(defaultHashEndWarning("olaptune", opt.ihash_st, opt.ihash_ed).c_str(), stderr);
  const ScanTables tables = openHashRange(opt);
  MMAPReads readfile(opt.readFName);
  ScanOutputs outputs(opt);

  ScanParams params;
  params.K = opt.K;
  params.h = opt.h;
  params.e = opt.e;
  params.readRange = true;
  params.read_st = opt.read_st;
  params.read_ed = opt.read_ed;
  params.progressSeconds = opt.progress;
  params.layout = scanLayout(opt);
  ScanReporter report("olaptune", entriesOf(tables), "olaptune has no coverage filter; a narrower -st/-ed range pairs fewer reads");
  const std::unique_ptr<NeighborScan> scan = makeNeighborScan(readfile, params, &report);
  outputs.run(*scan, tables, report);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options defaults;
  const std::string usage = kUsageHead + optionTable(defaults).help() + kUsageTail;
  return runProgram("olaptune", usage.c_str(), argc, argv, run);
}
