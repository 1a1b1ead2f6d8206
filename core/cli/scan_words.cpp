/*
 * Builds the option table of the scans and fills in its usage lines. The table starts from the
 * suite's words, gains the scans' own and then the order rule on the hash range; a program
 * afterwards picks which words its usage lists. The table keeps pointers into the options record,
 * so that record must outlive any parse.
 */
#include "cli/scan_words.h"

#include <stdexcept>
#include <string>

// Reads 3 and 5 give the -unstored key (3 << 32) | 5 = 12884901893. The wide limit follows from
// the read length: two reads of 32768 bases that still share one base are at most 32767 apart.
const char kListEntryText[] =
    "A list entry holds an offset in -127..127 (as seen from both reads) and at\n"
    "most 127 mismatches. Reads longer than 127 bases can overlap at other\n"
    "alignments: they are left out of the list, and a warning at the end counts\n"
    "the pairs of reads that passed the test at such an alignment. With -unstored\n"
    "they go to FILE instead: one 8-byte little-endian key per pair, (smaller read\n"
    "id << 32) | larger read id, ascending, each pair once.\n"
    "\n"
    "With -wide 1 the list has the wide layout (olapdump --help describes both):\n"
    "entries hold offsets in -32767..32767 and up to 32767 mismatches, so that\n"
    "reads of up to 32768 bases lose no alignment to the list's fields.\n";

namespace {

struct WordLine {
  const char* word;
  const char* value;
  const char* help;
};

// Fixed text only; -progress is missing because its line contains the program's name.
const WordLine kLines[] = {
    {"-input", "FILE", "the k-mer hash file, then (a second -input) its index file"},
    {"-read", "FILE", "the read file"},
    {"-ihash_st", "N", "first hash id of the range"},
    {"-ihash_ed", "N", "end of the range, not included; give it: the default scans one k-mer"},
    {"-h", "N", "minimum overlap in bases, at least 1"},
    {"-e", "X", "largest fraction of mismatching bases in the overlap, 0 to 1"},
    {"-K", "N", "k-mer length, at least 1; no effect on the test"},
    {"-unstored", "FILE",
     "write the pairs of reads that overlap at an alignment the list cannot hold to FILE (see below) instead "
     "of warning about them"},
    {"-wide", "0|1",
     "1: write the wide list layout (offsets and mismatch counts up to 32767; see below); 0: the classic one"},
    {"-fpre", "TEXT", "output name prefix"},
    {"-fsuf", "TEXT", "output name suffix"},
};

}  // namespace

OptionTable scanOptionTable(Options& o) {
  OptionTable t = suiteOptionTable(o);
  addScanOnlyOptions(t, o);
  t.ordered("-ihash_st", "-ihash_ed");
  return t;
}

void showScanWords(OptionTable& t, const char* program, std::initializer_list<const char*> words) {
  for (const std::string word : words) {
    // Handled before the lookup, which would find no line for this word and throw.
    if (word == "-progress") {
      t[word].shows("SECONDS", "a line \"" + std::string(program) +
                                   ": progress: D of N k-mers\" on standard error at most every SECONDS "
                                   "seconds; 0: none");
      continue;
    }
    const WordLine* line = nullptr;
    for (const WordLine& l : kLines)
      if (word == l.word) line = &l;
    // Thrown before the table is touched for this word, but the words ahead of it are already
    // listed. A new shared word therefore needs its line in kLines before a program may name it
    // here.
    if (!line) throw std::logic_error("showScanWords: " + word + " has no shared line");
    t[word].shows(line->value, line->help);
  }
}
