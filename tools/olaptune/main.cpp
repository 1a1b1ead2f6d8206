// olaptune: finds neighbors over one range of hash ids, but only for the
// reads of one read range, and writes them as one neighbor list file.
#include <cstdio>
#include <string>

#include "hash_mmap.h"
#include "mmap_reads.h"
#include "neighbor_scan.h"
#include "neighbor_set.h"
#include "options.h"
#include "program_main.h"
#include "range_warnings.h"

namespace {

const char kUsageHead[] =
    "usage: olaptune -input HASH -input INDEX -read READS -st N -ed N -fpre PREFIX -fsuf SUFFIX\n"
    "                [options]\n"
    "\n"
    "Like olapscan, but only the reads of [st, ed) act as first reads of pairs and\n"
    "only they get neighbor lists, written to PREFIX + \"neighbors_\" + SUFFIX + \".list\".\n"
    "Neighbors with ids below st are not found. There is no coverage filter.\n"
    "\n";

const char kUsageTail[] = "\nThe other option words of the suite are accepted and ignored.\n";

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
  t["-progress"].shows("SECONDS", "a progress line on standard error every SECONDS seconds; 0: none");
  t["-unstored"].shows("FILE", "where the pairs that the list file cannot hold are written");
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
  probeInput(opt.inputFNames[0], "Could not open file 1.");
  probeInput(opt.inputFNames[1], "Could not open file 2.");
  HashMMAP kmer_mmap(opt.inputFNames[0], opt.inputFNames[1], opt.ihash_st, opt.ihash_ed);
  MMAPReads readfile(opt.readFName);
  // Created now so that an output that cannot be written stops the run
  // before the scan rather than after it.
  NeighborSetDumper out(opt.fpre, opt.fsuf);

  ScanParams params;
  params.K = opt.K;
  params.h = opt.h;
  params.e = opt.e;
  params.readRange = true;
  params.read_st = opt.read_st;
  params.read_ed = opt.read_ed;
  NeighborScan scan(readfile, params);
  scan.scan(kmer_mmap, opt.ihash_st);
  scan.write(out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options defaults;
  const std::string usage = kUsageHead + optionTable(defaults).help() + kUsageTail;
  return runProgram("olaptune", usage.c_str(), argc, argv, run);
}
