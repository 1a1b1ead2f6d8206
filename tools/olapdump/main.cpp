// olapdump: shows a neighbor list file as text: a table, PAF, GFA, the
// contained reads or a summary.
#include <unistd.h>

#include <memory>
#include <string>

#include "base/text_out.h"
#include "cli/program_main.h"
#include "cli/program_words.h"
#include "dump_options.h"
#include "views/list_dump.h"

namespace {

// Printed before the option list, which usageText makes from the table. The words in this synopsis
// are typed by hand, so a new option or format has to be added here as well as in optionTable;
// nothing ties the two together. The closing empty line separates the text from the list.
const char kUsageHead[] =
    "usage: olapdump -input LIST -read READS [-names NAMES] [-revcomp 1] [-o OUT|-]\n"
    "                [-format tsv|paf|gfa|contained|summary|report] [-threads N]\n"
    "                [-pairs both|once] [-cigar match|eqx] [-gfa_seq 0|1] [-gzip 0|1]\n"
    "                [-plan PLAN] [-unstored FILE ...]   (with -format summary)\n"
    "                [-histogram FILE] [-sample NAME] [-mqc FILE]  (-format report)\n"
    "\n"
    "Shows a neighbor list file as text, on standard output or in OUT (which\n"
    "appears only when complete).\n"
    "\n";

// Worked numbers for the rules below. With len(x) = 100 and len(y) = 80, offset 30 gives st1 = 30,
// st2 = 0 and min(70, 80) = 70 bases; offset -20 gives st1 = 0, st2 = 20 and min(100, 60) = 60.
// With -revcomp and N = 5, neighbor 7 is read 2 on strand '-'. A record with 3 neighbors takes 8 +
// 3 * 6 = 26 bytes in the classic layout and 8 + 3 * 8 = 32 in the wide one. The limits and
// layouts quoted here are plain text and must be changed together with the code that implements
// them.
const char kUsageTail[] =
    "\n"
    "For read x with neighbor y at offset o, base j of y lies against base j + o\n"
    "of x; the overlap starts at st1 = max(o, 0) in x and st2 = max(-o, 0) in y and\n"
    "is min(len(x) - st1, len(y) - st2) bases long.\n"
    "\n"
    "tsv: one line per list entry, in file order, no header, five columns (six\n"
    "  with mates, see below):\n"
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
    "mates: when readpack took the reads for mates (paired-end reads, its record\n"
    "  READS.pack says so), a PAF line between the two mates of one fragment ends\n"
    "  in the tag mt:i:1, a tsv line has a sixth column, 1 for such a line and 0\n"
    "  for any other, and the summary counts them.\n"
    "\n"
    "-pairs (tsv, paf, gfa) is about each overlap's two sides, not about mates:\n"
    "  both (the default) shows an overlap from each read's side, as the list\n"
    "  holds it; once shows each unordered pair of reads once, from the read with\n"
    "  the smaller id (with -revcomp: each pair of forward reads once per strand\n"
    "  it overlaps on, from the smaller forward id; tsv then shows the forward\n"
    "  reads' records only). racon -f wants both (it corrects each read from the\n"
    "  lines where it is the query: with once, about half the reads get fewer\n"
    "  overlaps); tools that read each pair once (miniasm, string-graph\n"
    "  assemblers, GFA viewers) want once, about half the bytes.\n"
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
    "report: one HTML page that needs nothing else (plots as inline SVG, no\n"
    "  script, style sheet or font fetched from anywhere): the summary's counts\n"
    "  and lines, the reads per number of neighbors (0 too), the entries per\n"
    "  overlap length and per mismatch rate (the summary's bins), counted over\n"
    "  the entries the summary counts; with -histogram, the k-mer spectrum\n"
    "  (k-mers per occurrence count, both axes log) marking the valley and the\n"
    "  coverage peak that max_cov auto finds in it and, with -plan, the cut at\n"
    "  3 * max_cov from which k-mers are skipped. -plan and -unstored add what\n"
    "  they add to the summary. Beside it (-mqc FILE, or by default OUT less\n"
    "  .html + _mqc.json) a JSON file that MultiQC's custom content reads: a\n"
    "  table row of the counts for the sample (-sample) in the section olapkit,\n"
    "  and under the key olapkit every figure the page draws. Both appear only\n"
    "  when complete, the JSON first; a page that fails takes the JSON with it.\n"
    "\n"
    "gzip: OUT ending in .gz (or -gzip 1) is written gzip-compressed, in BGZF\n"
    "  members of at most 64 KiB of text each and the empty member that ends a\n"
    "  BGZF file, compressed by -threads N threads (in every format) and written\n"
    "  in order: gzip -d, zcat and bgzip read it, and it decompresses to the\n"
    "  bytes the plain output holds. -o - stays plain unless -gzip 1.\n"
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

// The steps run in a fixed order: parse, build the dump, open the outputs, write, then finish the
// MultiQC file and last the main output. Each failure travels as an exception out of this
// function, so whatever was constructed by then is destroyed on the way and the later steps do not
// run. The order of the two finish calls decides what remains on disk when one of them fails.
int olapdump(int argc, char** argv) {
  // Held for the whole function because the outputs below are given pointers and values taken from
  // it; it is declared first and so destroyed last.
  const DumpCommand command = parseDumpCommand(argc, argv);
  // Constructed before any output is opened, so a request that its constructor refuses fails
  // without an output having been started.
  ListDump dump(command.request);
  // Both branches are temporaries of the same type, so the chosen one is built directly in out and
  // no copy or move takes place. The thread count goes to the compressor whatever the format is,
  // which is how -threads still matters for a gzip summary. A null command.out selects standard
  // output in either branch.
  TextOut out = command.gzip ? TextOut(command.out, TextOut::Gzip{command.request.threads}) : TextOut(command.out);
  // A pointer, because the second output exists for some commands only; null means that there is
  // none.
  std::unique_ptr<TextOut> mqc;
  // Opened without the Gzip argument even when command.gzip is set, so -gzip 1 compresses the page
  // and leaves the JSON as plain text for MultiQC to read. The name is borrowed from command.mqc.
  if (!command.mqc.empty()) mqc = std::make_unique<TextOut>(command.mqc.c_str());
  // The dump borrows both outputs and owns neither; mqc.get() is null when no MultiQC file is
  // wanted. An exception here skips both finish calls, so neither file has been completed.
  dump.write(out, mqc.get());
  // Finished before the main output. If this throws, out.finish() is not reached, and the page
  // does not appear without its JSON. Swapping the two would need the opposite cleanup, and that
  // is impossible once the page has gone to standard output.
  if (mqc) mqc->finish();
  try {
    // By now the JSON is complete under its final name, and destroying mqc is no longer a way to
    // take it back. That is why a failure of this last step, such as a full disk, has to remove
    // the file by name. The try block covers this call alone, since the earlier steps leave no
    // finished file behind.
    out.finish();
  } catch (...) {
    // Both files of a report or neither.
    if (mqc) ::unlink(command.mqc.c_str());
    // Passes on the same exception with its type unchanged, so runProgram reports the original
    // failure and not one about the cleanup.
    throw;
  }
  // Reached only after every output has been finished.
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // runProgram receives a bare pointer into this string, so the string has to live until it
  // returns. It is built on every run, not just when help is asked for.
  const std::string usage = usageText(kUsageHead, optionTable, kUsageTail);
  return runProgram("olapdump", usage.c_str(), argc, argv, olapdump);
}
