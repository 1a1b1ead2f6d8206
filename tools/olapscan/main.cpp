// olapscan: finds the neighbors of all reads over one range of hash ids of a
// k-mer hash file pair and writes them as one neighbor list file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/failure.h"
#include "cli/options.h"
#include "cli/program_main.h"
#include "cli/range_warnings.h"
#include "lists/neighbor_set.h"
#include "reads/mmap_reads.h"
#include "scan/scan_engines.h"
#include "scan/scan_report.h"
#include "scan/scan_run.h"

namespace {

const char kUsageHead[] =
    "usage: olapscan -input HASH -input INDEX -read READS -fpre PREFIX -fsuf SUFFIX [options]\n"
    "\n"
    "Tests every two reads that share a k-mer of the hash range for an overlap at\n"
    "the k-mer's offset and writes the neighbors found, per read, to\n"
    "PREFIX + \"neighbors_\" + SUFFIX + \".list\".\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "Runs over different hash ranges may work side by side, each with its own\n"
    "-fpre or -fsuf; olapfuse merges their list files. The other option words of\n"
    "the suite are accepted and ignored.\n"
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
    "Read-range mode (-list_st or -list_ed given): every -input pair (hash file,\n"
    "index file; several pairs in order, walked as one table) is scanned whole,\n"
    "without -ihash_st/-ihash_ed, and only the reads of [list_st, list_ed) get\n"
    "lists, holding every neighbor they share a k-mer with. Each read is capped on\n"
    "its own at 1000 neighbors (the first found), whether its partners are listed\n"
    "or full, so the list files of consecutive ranges, concatenated in order, are\n"
    "the list file of all reads; without a capped read, the same as the plain\n"
    "scan's. A warning at the end counts the reads of the range that were capped.\n"
    "A walk of the table holds every read two bits a base (12 bytes a read and\n"
    "8 per 32 bases), packed from the read file as it starts, whose pages it\n"
    "hands back: a range's memory is its share of the lists and the packed reads.\n"
    "\n"
    "With -threads N the reads are split among N threads in blocks, and each pair\n"
    "of reads is tested by the thread of its smaller read alone, in the order one\n"
    "thread would test it: the list file is the same. A scan of every read with\n"
    "-max_cov above 0 copies the table into memory (four bytes per occurrence,\n"
    "and half as much again while pairing) and takes the pairs read by read, each\n"
    "alignment tested once: much faster, the same bytes; without the memory to\n"
    "spare it walks the table as a range does. A read that passes the cap of 1000\n"
    "neighbors stops the threads, and the scan is done again in one thread, which\n"
    "caps it as above.\n"
    "\n"
    "With -max_cov 0 or less, a k-mer with 20000 occurrences or more is named in a\n"
    "warning (its pair loop is quadratic in the count), and the others counted.\n";

OptionTable optionTable(Options& o) {
  OptionTable t = suiteOptionTable(o);
  addScanOnlyOptions(t, o);
  t["-input"].shows("FILE", "the k-mer hash file, then (a second -input) its index file");
  t["-read"].shows("FILE", "the read file");
  t["-ihash_st"].shows("N", "first hash id of the range");
  t["-ihash_ed"].shows("N", "end of the range, not included; give it: the default scans one k-mer");
  t.whole("-list_st", &o.list_st, 0, UINT32_MAX)
      .shows("N", "read-range mode (see below): list the reads from N on");
  t.whole("-list_ed", &o.list_ed, 0, UINT32_MAX)
      .shows("N", "read-range mode: end of the reads listed, not included; 0: the end of the read file");
  t["-h"].shows("N", "minimum overlap in bases, at least 1");
  t["-e"].shows("X", "largest fraction of mismatching bases in the overlap, 0 to 1");
  t["-K"].shows("N", "k-mer length, at least 1; no effect on the test");
  t["-max_cov"].shows("N", "skip k-mers with at least 3*N occurrences; 0 or less: none");
  t["-st"].shows("N", "start of the first read range (the read ranges select nothing; they need st <= st2 and ed <= ed2)");
  t["-ed"].shows("N", "end of the first read range");
  t["-st2"].shows("N", "start of the second read range");
  t["-ed2"].shows("N", "end of the second read range");
  t["-progress"].shows("SECONDS", "a line \"olapscan: progress: D of N k-mers\" on standard error at most every SECONDS seconds; 0: none");
  t["-unstored"].shows("FILE", "write the pairs of reads that overlap at an alignment the list cannot hold to FILE (see below) instead of warning about them");
  t["-wide"].shows("0|1", "1: write the wide list layout (offsets and mismatch counts up to 32767; see below); 0: the classic one");
  t.whole("-threads", &o.threads, 1, 1024)
      .shows("N", "scan in N threads sharing the table and the packed reads; the list is the same as with 1 (see below)");
  t["-fpre"].shows("TEXT", "output name prefix");
  t["-fsuf"].shows("TEXT", "output name suffix");
  t.ordered("-ihash_st", "-ihash_ed");
  return t;
}

// Read-range mode walks whole tables: a hash range makes no sense there.
void requireReadRangeInputs(const Options& opt, const OptionTable& table) {
  if (opt.list_ed != 0 && opt.list_st > opt.list_ed)
    throw OptionError("-list_st " + std::to_string(opt.list_st) + " -list_ed " + std::to_string(opt.list_ed) +
                      ": the range ends before it starts (-list_st may not exceed -list_ed)");
  if (table.given("-ihash_st") || table.given("-ihash_ed"))
    throw UsageError("-ihash_st and -ihash_ed do not go with -list_st or -list_ed: read-range scans walk whole tables");
  if (opt.inputFNames.size() % 2 != 0)
    throw UsageError("read-range scans take -input in pairs (a hash file, then its index file); " +
                     std::to_string(opt.inputFNames.size()) + " -input files given");
}

// The read range [st, ed) within the read file; -list_ed 0 is its end.
void resolveReadRange(const Options& opt, const MMAPReads& reads, ScanParams& params) {
  const unsigned long long ed = opt.list_ed != 0 ? opt.list_ed : reads.nRead;
  const char* word = opt.list_ed != 0 ? "-list_ed" : "-list_st";
  const unsigned long long past = opt.list_ed != 0 ? opt.list_ed : opt.list_st;
  if (ed > reads.nRead || opt.list_st > ed)
    throw Failure(reads.path() + ": " + word + " " + std::to_string(past) + " lies past the end of the read file (" +
                  std::to_string(reads.nRead) + " reads)");
  params.listRange = true;
  params.read_st = opt.list_st;
  params.read_ed = static_cast<uint32_t>(ed);
}

int run(int argc, char** argv) {
  Options opt;
  OptionTable table = optionTable(opt);
  table.parse(argc, argv);
  requireScanOptions(opt);
  const bool readRange = table.given("-list_st") || table.given("-list_ed");
  if (readRange)
    requireReadRangeInputs(opt, table);
  else if (!table.given("-ihash_ed"))
    std::fputs(defaultHashEndWarning("olapscan", opt.ihash_st, opt.ihash_ed).c_str(), stderr);
  const ScanTables tables = readRange ? openWholeTables(opt) : openHashRange(opt);
  // Made for its test of the read ranges; the scan keeps its own maps.
  [[maybe_unused]] const NeighborSet Neighbors(opt.read_st, opt.read_ed, opt.read_st2, opt.read_ed2);
  MMAPReads readfile(opt.readFName);
  ScanParams params;
  if (readRange) resolveReadRange(opt, readfile, params);
  ScanOutputs outputs(opt);

  params.K = opt.K;
  params.h = opt.h;
  params.e = opt.e;
  params.max_cov = opt.max_cov;
  params.progressSeconds = opt.progress;
  params.layout = scanLayout(opt);
  ScanReporter report("olapscan", entriesOf(tables), "-max_cov skips such k-mers");
  const std::unique_ptr<NeighborScan> scan = makeNeighborScan(readfile, params, &report, opt.threads);
  outputs.run(*scan, tables, report);
  if (readRange) report.rangeCap(scan->cappedReads());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options defaults;
  const std::string usage = kUsageHead + optionTable(defaults).help() + kUsageTail;
  return runProgram("olapscan", usage.c_str(), argc, argv, run);
}
