// olaptune: finds neighbors over one range of hash ids, but only for the
// reads of one read range, and writes them as one neighbor list file.
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "cli/program_main.h"
#include "cli/range_warnings.h"
#include "cli/scan_words.h"
#include "cli/program_words.h"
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

// After the paragraphs on the list entries.
const char kUsageTail[] =
    "\n"
    "A k-mer with 20000 occurrences or more is named in a warning (its pair loop is\n"
    "quadratic in the count), and the others counted.\n"
    "\n"
    "The other option words of the suite are accepted and ignored.\n";

// Both the parser and the usage text are built from this function, so a word added here is parsed
// and documented alike. The table starts as the one the scan programs share, bound to the fields
// of o.
OptionTable optionTable(Options& o) {
  OptionTable t = scanOptionTable(o);
  showScanWords(t, "olaptune", {"-input", "-read"});
  t["-st"].shows("N", "first read of the read range");
  t["-ed"].shows("N", "end of the read range, not included; the default 0 gives no read");
  showScanWords(t, "olaptune",
                {"-ihash_st", "-ihash_ed", "-h", "-e", "-K", "-progress", "-unstored", "-wide", "-fpre", "-fsuf"});
  t.ordered("-st", "-ed");
  return t;
}

// Settles the command line first, then opens the tables, the read file and the outputs, and only
// then builds the scan.
int run(int argc, char** argv) {
  Options opt;
  const OptionTable table = parseWords(opt, optionTable, argc, argv);
  requireScanOptions(opt);
  // Asks the table, not opt, because a default value and the same value typed look alike in opt.
  // The run goes on after the warning.
  if (!table.given("-ihash_ed"))
    std::fputs(defaultHashEndWarning("olaptune", opt.ihash_st, opt.ihash_ed).c_str(), stderr);
  const ScanTables tables = openHashRange(opt);
  MMAPReads readfile(opt.readFName);
  ScanOutputs outputs(opt);

  ScanParams params;
  params.K = opt.K;
  params.h = opt.h;
  params.e = opt.e;
  // Read-range mode in olapscan sets listRange instead, though both modes keep their bounds in
  // read_st and read_ed.
  params.readRange = true;
  params.read_st = opt.read_st;
  // Taken as given: 0 is not replaced by the read count, as it is for -list_ed.
  params.read_ed = opt.read_ed;
  params.progressSeconds = opt.progress;
  params.layout = scanLayout(opt);
  // Declared before the scan, which is given its address, so that it is destroyed after the scan.
  ScanReporter report("olaptune", entriesOf(tables), "olaptune has no coverage filter; a narrower -st/-ed range pairs fewer reads");
  const std::unique_ptr<NeighborScan> scan = makeNeighborScan(readfile, params, &report);
  outputs.run(*scan, tables, report);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The leading std::string makes the plus signs join text.
  const std::string usage = usageText(kUsageHead, optionTable, std::string("\n") + kListEntryText + kUsageTail);
  return runProgram("olaptune", usage.c_str(), argc, argv, run);
}
