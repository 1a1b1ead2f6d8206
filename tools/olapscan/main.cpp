// olapscan: finds the neighbors of all reads over one range of hash ids of a
// k-mer hash file pair and writes them as one neighbor list file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "cli/program_main.h"
#include "cli/range_warnings.h"
#include "cli/scan_words.h"
#include "cli/program_words.h"
#include "range_checks.h"
#include "reads/mmap_reads.h"
#include "scan/scan_engines.h"
#include "scan/scan_report.h"
#include "scan/scan_run.h"

namespace {

// As an example of the name, -fpre out/ and -fsuf 3 give out/neighbors_3.list.
const char kUsageHead[] =
    "usage: olapscan -input HASH -input INDEX -read READS -fpre PREFIX -fsuf SUFFIX [options]\n"
    "\n"
    "Tests every two reads that share a k-mer of the hash range for an overlap at\n"
    "the k-mer's offset and writes the neighbors found, per read, to\n"
    "PREFIX + \"neighbors_\" + SUFFIX + \".list\".\n"
    "\n";

// Joined in main() between the option list and kListEntryText; the blank lines at both ends keep
// the parts of the usage text apart.
const char kRunsText[] =
    "\n"
    "Runs over different hash ranges may work side by side, each with its own\n"
    "-fpre or -fsuf; olapfuse merges their list files. The other option words of\n"
    "the suite are accepted and ignored.\n"
    "\n";

// The ranges are half open, so [0, 100) and [100, 200) meet without listing read 100 twice. For
// the packed reads, a read of 64 bases takes 12 + 2 * 8 = 28 bytes.
const char kModesText[] =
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

// Serves both the parser in run() and the usage text in main(), so a word added here is accepted
// and described from one place. The table keeps pointers into o, which must therefore outlive it.
OptionTable optionTable(Options& o) {
  OptionTable t = scanOptionTable(o);
  showScanWords(t, "olapscan", {"-input", "-read", "-ihash_st", "-ihash_ed"});
  // The bounds end at UINT32_MAX, the largest value a 32-bit read number can have.
  t.whole("-list_st", &o.list_st, 0, UINT32_MAX)
      .shows("N", "read-range mode (see below): list the reads from N on");
  t.whole("-list_ed", &o.list_ed, 0, UINT32_MAX)
      .shows("N", "read-range mode: end of the reads listed, not included; 0: the end of the read file");
  showScanWords(t, "olapscan", {"-h", "-e", "-K"});
  // With N = 10, a k-mer found 30 times is skipped and one found 29 times is still paired.
  t["-max_cov"].shows("N", "skip k-mers with at least 3*N occurrences; 0 or less: none");
  t["-st"].shows("N", "start of the first read range (the read ranges select nothing; they need st <= st2 and ed <= ed2)");
  t["-ed"].shows("N", "end of the first read range");
  t["-st2"].shows("N", "start of the second read range");
  t["-ed2"].shows("N", "end of the second read range");
  showScanWords(t, "olapscan", {"-progress", "-unstored", "-wide"});
  t.whole("-threads", &o.threads, 1, 1024)
      .shows("N", "scan in N threads sharing the table and the packed reads; the list is the same as with 1 (see below)");
  showScanWords(t, "olapscan", {"-fpre", "-fsuf"});
  return t;
}

// Checks the options, opens the tables and the reads, then builds one scan and runs it. The order
// matters: it decides which message a command line with several mistakes gets, and later steps use
// what earlier ones opened or filled in.
int run(int argc, char** argv) {
  Options opt;
  const OptionTable table = parseWords(opt, optionTable, argc, argv);
  requireScanOptions(opt);
  // Asks whether the words were given, not what they hold, so an explicit -list_st 0 selects the
  // mode too. Either word alone is enough.
  const bool readRange = table.given("-list_st") || table.given("-list_ed");
  if (readRange)
    requireReadRangeInputs(opt, table);
  else if (!table.given("-ihash_ed"))
    std::fputs(defaultHashEndWarning("olapscan", opt.ihash_st, opt.ihash_ed).c_str(), stderr);
  // A read range needs the tables whole, since a listed read may share k-mers anywhere in them; a
  // plain scan opens only its hash range.
  const ScanTables tables = readRange ? openWholeTables(opt) : openHashRange(opt);
  // After the tables: a command line wrong in both ways keeps its message.
  requireOrderedReadRanges(opt);
  MMAPReads readfile(opt.readFName);
  ScanParams params;
  // Needs the read file open, because a -list_ed of 0 stands for its end. It must also come before
  // the scan is made from params below.
  if (readRange) resolveReadRange(opt, readfile, params);
  // Made only after the checks and the opening of the inputs, so an exception from those leaves
  // before the outputs exist.
  ScanOutputs outputs(opt);

  params.K = opt.K;
  params.h = opt.h;
  params.e = opt.e;
  params.max_cov = opt.max_cov;
  params.progressSeconds = opt.progress;
  params.layout = scanLayout(opt);
  // Declared before the scan, which is handed its address: locals are destroyed in reverse order,
  // so the reporter outlives the scan. The same holds for readfile.
  ScanReporter report("olapscan", entriesOf(tables), "-max_cov skips such k-mers");
  // params must be complete by now, the read range included; a setting added later in this
  // function would come after the scan was made.
  const std::unique_ptr<NeighborScan> scan = makeNeighborScan(readfile, params, &report, opt.threads);
  outputs.run(*scan, tables, report);
  // Asked only after the run, when the whole table has been walked and the count of capped reads
  // is final.
  if (readRange) report.rangeCap(scan->cappedReads());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The first piece is made a std::string because two character arrays cannot be joined with +.
  // The result is kept in a named variable so that the pointer from c_str() stays valid throughout
  // runProgram.
  const std::string usage = usageText(kUsageHead, optionTable, std::string(kRunsText) + kListEntryText + kModesText);
  return runProgram("olapscan", usage.c_str(), argc, argv, run);
}
