// olapdump: shows a neighbor list file as text: a table, PAF, GFA, the
// contained reads or a summary.
#include <cstring>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/text_out.h"
#include "cli/options.h"
#include "cli/program_main.h"
#include "cli/program_words.h"
#include "views/list_dump.h"

namespace {

const char kUsageHead[] =
    "usage: olapdump -input LIST -read READS [-names NAMES] [-revcomp 1]\n"
    "                [-format tsv|paf|gfa|contained|summary] [-o OUT|-] [-threads N]\n"
    "                [-pairs both|once] [-cigar match|eqx] [-gfa_seq 0|1]\n"
    "                [-plan PLAN] [-unstored FILE ...]   (with -format summary)\n"
    "\n"
    "Shows a neighbor list file as text, on standard output or in OUT (which\n"
    "appears only when complete).\n"
    "\n";

const char kUsageTail[] =
    "\n"
    "For read x with neighbor y at offset o, base j of y lies against base j + o\n"
    "of x; the overlap starts at st1 = max(o, 0) in x and st2 = max(-o, 0) in y and\n"
    "is min(len(x) - st1, len(y) - st2) bases long.\n"
    "\n"
    "tsv: one line per list entry, in file order, no header, five columns:\n"
    "  read id, neighbor id, offset, mismatches, overlap length\n"
    "  Every entry is shown, a read's entry for itself too; -revcomp changes\n"
    "  nothing here (ids are the read file's).\n"
    "\n"
    "paf: one line per overlap, query = the read, target = the neighbor:\n"
    "  query name, query length, query start, query end, strand, target name,\n"
    "  target length, target start, target end, matches (overlap - mismatches),\n"
    "  overlap length, mapping quality 255, then the tags NM:i:<mismatches> and\n"
    "  cg:Z:<overlap>M (the gapless alignment); with -cigar eqx cg:Z holds runs\n"
    "  of = (same base) and X (mismatch) read from the reads' bases, along the\n"
    "  target's forward strand (on strand '-' the query's overlap backwards).\n"
    "  Coordinates are 0-based, ends excluded. A read's entry for itself is left\n"
    "  out; an overlap listed on both reads' sides shows once from each side.\n"
    "  With -revcomp only reads x < N are queries (the complements' entries\n"
    "  mirror theirs); a neighbor N + i is read i on strand '-', its coordinates\n"
    "  given on read i's forward strand. An empty name line gives the read id.\n"
    "\n"
    "-pairs (tsv, paf, gfa): both (the default) shows an overlap from each read's\n"
    "  side, as the list holds it; once shows each unordered pair of reads once,\n"
    "  from the read with the smaller id (with -revcomp: each pair of forward\n"
    "  reads once per strand it overlaps on, from the smaller forward id; tsv\n"
    "  then shows the forward reads' records only). racon -f wants both (it\n"
    "  corrects each read from the lines where it is the query: with once, about\n"
    "  half the reads get fewer overlaps); tools that read each pair once\n"
    "  (miniasm, string-graph assemblers, GFA viewers) want once, about half the\n"
    "  bytes.\n"
    "\n"
    "gfa: GFA 1.0: the header H VN:Z:1.0; one S line per (forward) read: its\n"
    "  name, its bases (* with -gfa_seq 0) and LN:i:<length>; then per overlap an\n"
    "  L line when the reads dovetail (each runs past the other at one end) or a\n"
    "  C line when every base of one lies inside the other (container on '+',\n"
    "  the contained read's start on it), each with the CIGAR <overlap>M and\n"
    "  NM:i:<mismatches>; the read is on '+', the neighbor on its strand. Names\n"
    "  must be valid segment names and differ (otherwise leave out -names); a\n"
    "  read file holding the complements, read without -revcomp 1, repeats its\n"
    "  names from read N on, and the message says so.\n"
    "\n"
    "contained: the names of the reads every base of which lies inside a\n"
    "  neighbor (what assemblers drop before building a graph), one a line, in\n"
    "  read id order. Two reads of equal length overlapping end to end contain\n"
    "  each other: the one with the larger (forward) read id counts as contained.\n"
    "  With -revcomp only forward reads are named, on either strand.\n"
    "\n"
    "summary: the number of reads, the reads with a neighbor other than\n"
    "  themselves, neighbors per such read (min, median, max; the entry for the\n"
    "  read itself not counted), the number of entries, and how the mismatch\n"
    "  rate (mismatches / overlap) of the entries other than self entries is\n"
    "  spread over 0, (0,1%], (1%,2%], (2%,5%], (5%,10%] and above 10%. With\n"
    "  -revcomp the reads counted are the N forward reads, with their neighbors\n"
    "  on both strands. With -plan, what the coverage filter skipped: k-mers,\n"
    "  their occurrences, and the reads (of the read file, complements too) that\n"
    "  occur only in skipped k-mers and so have no neighbor. With -unstored, the\n"
    "  distinct pairs of reads (read file ids) over all the files that overlap\n"
    "  but are not in the list: their offset or mismatch count does not fit the\n"
    "  list format (reads longer than 127 bases).\n"
    "\n"
    "-threads N (tsv, paf): one thread reads the list in blocks of consecutive\n"
    "  records, N threads turn blocks into lines, and the blocks are written in\n"
    "  list order, each in one write, a few blocks per thread held at a time. The\n"
    "  output, the messages and the exit status are those of one thread. summary,\n"
    "  gfa and contained are made in one thread whatever N is.\n"
    "\n"
    "The whole list file is read and checked in every format: a record cut off,\n"
    "records not in ascending read id, a read or neighbor id that is no read of\n"
    "the read file, an offset that leaves no overlap, or a mismatch count below\n"
    "0 or above the overlap stops the run with a message naming the file and the\n"
    "record, and exit status 1. So does a names file whose line count is not the\n"
    "number of reads, and with -revcomp a read file with an odd number of reads\n"
    "or a read N + i not as long as read i. Output already sent to standard\n"
    "output stays there; OUT is not left behind.\n"
    "\n"
    "readpack leaves a record of how it packed the reads beside the read file\n"
    "(READS.pack: its read count, its size and whether it holds the complements).\n"
    "Without -revcomp, olapdump takes the setting from it; a -revcomp it\n"
    "contradicts, a record of another read file (count or size differ) or a\n"
    "malformed one stops the run before any output, naming the record. A read\n"
    "file without one (an older readpack's, or made by hand) is taken as\n"
    "-revcomp says, off when it is left out.\n"
    "\n"
    "List files come in two layouts, told apart by their first bytes; both are\n"
    "read alike. Records: read id (4 bytes), neighbor count n (4), then n\n"
    "entries in ascending neighbor id; integers little-endian.\n"
    "  classic: no file header; entries of 6 bytes: neighbor id (4), offset (1,\n"
    "    signed), mismatch count (1, signed): offsets -127..127, counts up to 127.\n"
    "  wide (olapscan -wide 1; olaprun for reads longer than 127 bases): a\n"
    "    12-byte file header FF FF FF FF, \"WIDE\", version (4, = 1), then entries\n"
    "    of 8 bytes: neighbor id (4), offset (2, signed), mismatch count (2,\n"
    "    signed): offsets -32767..32767, counts up to 32767. A wide header cut\n"
    "    short or of another version stops the run like a cut record.\n"
    "\n"
    "The other option words of the suite are accepted and ignored.\n";

struct DumpCommandLine {
  Options suite;
  bool revcomp = false;
  const char* format = "tsv";
  const char* pairs = "both";
  const char* cigar = "match";
  bool gfaSeq = true;
  unsigned threads = 1;
  char* out = nullptr;
  char* names = nullptr;
  char* plan = nullptr;
  std::vector<std::string> unstored;
};

OptionTable optionTable(DumpCommandLine& c) {
  OptionTable t = suiteOptionTable(c.suite);
  t.text("-names", &c.names);
  t.flag("-revcomp", &c.revcomp);
  t.choice("-format", &c.format, {"tsv", "paf", "summary", "gfa", "contained"});
  t.choice("-pairs", &c.pairs, {"both", "once"});
  t.choice("-cigar", &c.cigar, {"match", "eqx"});
  t.flag("-gfa_seq", &c.gfaSeq);
  t.whole("-threads", &c.threads, 1, 1024);
  t.text("-o", &c.out);
  t.text("-plan", &c.plan);
  t.texts("-unstored", &c.unstored);
  t["-input"].shows("LIST", "the neighbor list file");
  t["-read"].shows("READS", "the read file the list was made from (read lengths)");
  t["-names"].shows("NAMES",
                    "the names file (one read name a line, line i + 1 naming read i), for the "
                    "names in PAF, GFA and the contained list; without it, each read is named by its id");
  t["-revcomp"].shows("0|1",
                      "1: the read file holds N reads and then their reverse complements (read "
                      "N + i is read i reversed and complemented), as packed with -revcomp 1; 1, "
                      "true, yes or on turn it on, 0, false, no or off leave it off. A value that "
                      "readpack's record beside the read file (READS.pack) contradicts stops the run")
      .defaultIs("as READS.pack says; off without it");
  t["-format"].shows("FORMAT", "tsv, paf, summary, gfa or contained");
  t["-pairs"].shows("both|once",
                    "tsv, paf, gfa: both shows an overlap from each read's side (for racon -f), once "
                    "each pair of reads once (for assemblers and GFA)");
  t["-cigar"].shows("match|eqx", "paf: cg:Z:<overlap>M, or =/X runs computed from the reads' bases");
  t["-gfa_seq"].shows("0|1", "gfa: S lines hold the reads' bases (1) or * (0)");
  t["-threads"].shows("N",
                      "tsv, paf: format blocks of records in N threads, written in list order (the "
                      "same bytes as 1); summary, gfa and contained take one thread");
  t["-o"].shows("OUT", "write to OUT instead of standard output; - is standard output");
  t["-plan"].shows("PLAN",
                   "with -format summary: the plan of the run (olapplan's output); the summary "
                   "then says what the coverage filter skipped");
  t["-unstored"].shows("FILE",
                       "with -format summary: a file of pairs a scan could not store (olapscan "
                       "-unstored); repeat it for every scan: the summary then counts the pairs");
  return t;
}

ListDumpRequest parseCommandLine(int argc, char** argv, const char*& out) {
  DumpCommandLine c;
  const OptionTable table = parseWords(c, optionTable, argc, argv);
  const Options& opt = c.suite;
  if (opt.inputFNames.empty()) throw UsageError("missing -input (the neighbor list file)");
  if (opt.inputFNames.size() > 1) throw UsageError("give one -input (the neighbor list file)");
  if (!opt.readFName) throw UsageError("missing -read (the read file)");
  ListDumpRequest d;
  d.list = opt.inputFNames[0];
  d.reads = opt.readFName;
  d.names = c.names;
  // Left out, the read file's pack record says it.
  if (table.given("-revcomp")) d.revcomp = c.revcomp;
  d.format = std::strcmp(c.format, "paf") == 0         ? ListFormat::Paf
             : std::strcmp(c.format, "summary") == 0   ? ListFormat::Summary
             : std::strcmp(c.format, "gfa") == 0       ? ListFormat::Gfa
             : std::strcmp(c.format, "contained") == 0 ? ListFormat::Contained
                                                      : ListFormat::Tsv;
  d.pairsOnce = std::strcmp(c.pairs, "once") == 0;
  d.eqx = std::strcmp(c.cigar, "eqx") == 0;
  d.gfaSequences = c.gfaSeq;
  d.threads = c.threads;
  d.plan = c.plan;
  d.unstored = c.unstored;
  if ((d.plan || !d.unstored.empty()) && d.format != ListFormat::Summary)
    throw UsageError("-plan and -unstored add to the summary: give them with -format summary");
  // "-" is the usual name for standard output, never a file of that name.
  out = c.out && std::strcmp(c.out, "-") == 0 ? nullptr : c.out;
  return d;
}

int olapdump(int argc, char** argv) {
  const char* outPath = nullptr;
  const ListDumpRequest request = parseCommandLine(argc, argv, outPath);
  ListDump dump(request);
  TextOut out(outPath);
  dump.write(out);
  out.finish();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  DumpCommandLine defaults;
  const std::string usage = kUsageHead + optionTable(defaults).help() + kUsageTail;
  return runProgram("olapdump", usage.c_str(), argc, argv, olapdump);
}
