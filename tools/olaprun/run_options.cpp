/*
 * Turns the command line into a RunSettings in two steps. The option table ties each word to a
 * field of RunOptions, along with its range and help text, and parseSettings has the words parsed
 * into those fields. It then checks what the table alone cannot, such as empty names, clashing
 * words and the report's ending, and copies the values over with the defaults worked out. Zero, -1
 * or an empty string in a field stands for a word left out or set to auto, so the ranges keep
 * clear of those values.
 */
#include "run_options.h"

#include <sched.h>

#include <algorithm>
#include <climits>

#include "base/failure.h"
#include "cli/program_words.h"
#include "cli/word_checks.h"

namespace {

// Counts the cores in the process's affinity mask, not those of the machine, so a run under
// taskset or in a cpuset does not start more threads than it may use. When the mask cannot be
// read, the answer is 1, which is slow but works anywhere.
unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace

// Reads the leading digits, then at most one unit letter that becomes a shift: "12G" gives n = 12
// and shift 30, so 12884901888 bytes. A sign, a space or a decimal point is refused, as is an
// empty text.
uint64_t parseMemorySize(const std::string& text) {
  auto bad = [&] {
    return OptionError("-memory: \"" + text + "\" is not a size (give a whole number of bytes, or one with K, M or G, "
                       "such as 800M or 12G)");
  };
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // One character at most may follow the digits, so "12GB" is refused here (2 + 1 < 4). The limit
  // of 15 digits, leading zeros included, keeps the number well inside 64 bits, so stoull below
  // cannot throw out of range.
  if (digits == 0 || digits + 1 < text.size() || digits > 15) throw bad();
  unsigned shift = 0;
  if (digits < text.size()) {
    switch (text[digits]) {
      case 'K': case 'k': shift = 10; break;
      case 'M': case 'm': shift = 20; break;
      case 'G': case 'g': shift = 30; break;
      default: throw bad();
    }
  }
  const uint64_t n = std::stoull(text.substr(0, digits));
  if (n == 0) throw OptionError("-memory: 0 bytes leave nothing to work in");
  // Tested before shifting, since the shift would silently drop the high bits. With G the largest
  // n allowed is 17179869183.
  if (n > (UINT64_MAX >> shift)) throw bad();
  return n << shift;
}

// The table is given the addresses of o's fields, so o must stay alive and in place while words
// are parsed into it.
OptionTable optionTable(RunOptions& o) {
  OptionTable t;
  t.texts("-input", &o.inputs)
      .shows("FILE", "FASTA or FASTQ, plain or gzip; repeat for several (readpack)");
  t.text("-fpre", &o.fpre)
      .shows("PREFIX",
             "the results are PREFIX + \"neighbors_\" + SUFFIX + \".list\" (the neighbor list "
             "file), PREFIX + SUFFIX + \".paf\" and PREFIX + SUFFIX + \".summary.txt\"; -fpre "
             "out/ gives out/neighbors_overlaps.list, out/overlaps.paf and "
             "out/overlaps.summary.txt. A missing last folder is made (out/ here; again removed when the run fails), "
             "one missing above it is an error.");
  t.text("-fsuf", &o.fsuf).shows("SUFFIX", "the suffix of the result names, a plain name (not empty)");
  t.whole("-K", &o.K, 1, 1024).shows("N", "k-mer length");
  t.whole("-h", &o.h, 1, INT_MAX).shows("N", "minimum overlap in bases");
  t.decimal("-e", &o.e, 0, 1).shows("X", "largest fraction of mismatching bases in an overlap");
  // The upper limit leaves room for 3*N in an int: 3 * 715827882 is 2147483646, just under
  // INT_MAX. Auto is stored as -1, below the range, so no number typed by the user can be mistaken
  // for it.
  t.whole("-max_cov", &o.max_cov, 0, INT_MAX / 3)
      .orWord("auto", -1)
      .shows("N|auto",
             "olapscan skips k-mers with 3*N or more occurrences; 0: none; \"auto\": N is the "
             "coverage peak of the k-mer counts, or without a trustworthy one only k-mers too costly to "
             "pair are skipped (see olapplan --help); the choice is printed");
  t.flag("-revcomp", &o.revcomp)
      .shows("0|1",
             "also overlap reads of opposite strands (reverse complements); 0, false, no or off turn it off "
             "(forward reads only), 1, true, yes or on keep it on")
      .defaultIs("1");
  t.whole("-mates", &o.mates, 0, 1)
      .orWord("auto", -1)
      .shows("auto|0|1",
             "paired-end mates (two -input files of the two mates, or one interleaved): \"auto\" finds them by the "
             "reads' names, 0 takes no read for a mate, 1 fails unless the reads are mates. Mates named alike are "
             "NAME/1 and NAME/2 in the PAF, the reads are written under those names to PREFIX + SUFFIX + "
             "\".reads.fq.gz\" (for racon), and a PAF line between two mates ends in mt:i:1");
  t.choice("-pairs", &o.pairs, {"both", "once"})
      .shows("both|once",
             "the PAF, about each overlap's two sides (query and target), not about mates: both shows an overlap "
             "from each read's side (for racon -f), once each pair of reads once (about half the bytes; for "
             "assemblers); see olapdump --help");
  t.text("-paf", &o.paf)
      .shows("FILE|-",
             "the PAF's name instead of PREFIX + SUFFIX + \".paf\"; - streams it to standard output (the "
             "report then goes to standard error), as /dev/stdout does; a named pipe or a device (or a link to "
             "one) is written straight through; a name ending in .gz is written gzip-compressed (BGZF, in the -j "
             "threads)");
  t.text("-report", &o.report)
      .shows("FILE.html",
             "also a report page: one HTML file holding everything it shows (the k-mer spectrum with its valley, "
             "coverage peak and max_cov cut, neighbors per read, overlap lengths, mismatch rates, the summary), "
             "and beside it FILE_mqc.json for MultiQC (olapdump -format report); both appear with the other "
             "results");
  t.text("-gfa", &o.gfa)
      .shows("FILE|-",
             "also write the string graph of the reads there as GFA 1.0 (olapgraph of the list: contained reads "
             "out, transitive edges reduced, unitigs with their consensus); - is standard output (the report then "
             "goes to standard error); a name ending in .gz is written gzip-compressed");
  // How many of something the run may use at once or cut into: 1 to 4096,
  // the default worked out when the word is left out (0 until then).
  auto count = [&t](const char* word, unsigned* target, const char* help, const char* byDefault) {
    // Starting at 1 keeps 0 out of the user's reach, which lets parseSettings read 0 as "not
    // given".
    t.whole(word, target, 1, 4096).shows("N", help).defaultIs(byDefault);
  };
  count("-j", &o.j,
        "programs running at once, the threads of the run (-threads N is the same word, as the other programs "
        "take it); fewer when the free memory would not hold them (a line says so)",
        "the usable cores");
  // Not listed: -j's line tells of it.
  t.whole("-threads", &o.threads, 1, 4096);
  count("-parts", &o.parts,
        "parts of the k-mer table (k-mer hash ranges), one kmerbuild each; given, the table files are built", "j");
  count("-shards", &o.shards,
        "jobs per stage, the -j threads shared among those running at once: with k-mers of up to 32 bases and a "
        "bound (and no -parts), N hash partitions of the k-mer table built from the packed reads and N read ranges "
        "merged apart, no table files (the cluster road); else olapscan runs over N read ranges",
        "1, or as many as the free memory needs");
  // The word still has to be a count in range, but parseSettings does not carry it into the
  // settings.
  count("-merges", &o.merges, "accepted for older scripts; no effect (the scans write the final pieces of the list)",
        "j");
  t.text("-memory", &o.memory)
      .shows("SIZE",
             "memory the scan of all reads may take, in bytes or with K, M or G (as sort -S): a k-mer table "
             "larger than its share is built and paired in hash partitions that fit, a partition at a time "
             "(the same list; a line says how many)")
      .defaultIs("80% of the available memory, a Slurm job's or container's limit included");
  t.flag("-keep", &o.keep).shows("0|1", "keep the work folder with every intermediate file");
  t.whole("-wide", &o.wide, 0, 1)
      .orWord("auto", -1)
      .shows("0|1|auto",
             "the neighbor list layout: 1 wide (offsets and mismatch counts up to 32767), 0 classic (up to "
             "127); \"auto\": wide when a read is longer than 127 bases (a line says so)");
  return t;
}

// Checks run in order and the first one that fails throws, so a caller gets either complete
// settings or an exception. Only the words are looked at here; no file is opened or tested.
RunSettings parseSettings(int argc, char** argv) {
  RunOptions o;
  const OptionTable table = parseWords(o, optionTable, argc, argv);
  requireGiven(!o.inputs.empty(), "-input (a FASTA or FASTQ file)");
  requireGiven(!o.fpre.empty(), "-fpre (the prefix of the result names)");
  // PREFIX + ".paf" and the rest: hidden files in a folder prefix.
  if (o.fsuf.empty()) throw OptionError("-fsuf: an empty suffix (give a plain name, such as the default overlaps)");
  // The suffix lands in the middle of a file name, as in PREFIX + "neighbors_" + SUFFIX + ".list",
  // where a slash would turn the first half into a folder.
  if (o.fsuf.find('/') != std::string::npos)
    throw UsageError("-fsuf: a suffix cannot name a folder (\"" + o.fsuf + "\")");
  RunSettings s;
  s.inputs = o.inputs;
  s.fpre = o.fpre;
  s.fsuf = o.fsuf;
  // K and h are whole numbers, so their decimal text is exact. The float e would not survive this:
  // to_string rounds to six decimals, turning 0.00000012 into 0.000000.
  s.K = std::to_string(o.K);
  s.h = std::to_string(o.h);
  // Passed on as written, so that the programs read exactly the user's value.
  if (table.given("-e")) s.e = table.value("-e");
  s.max_cov = o.max_cov;
  s.revcomp = o.revcomp;
  s.mates = o.mates;
  // pairs is a C string, and comparing it directly with a literal would compare addresses, hence
  // the std::string.
  s.pairsOnce = std::string(o.pairs) == "once";
  // An empty paf in the settings means the default name, so an explicit -paf "" (say, from an
  // unset shell variable) has to be caught here or it would pass for a word left out.
  if (table.given("-paf") && o.paf.empty()) throw UsageError("-paf: an empty name (give a file name or -)");
  s.paf = o.paf;
  if (table.given("-report")) {
    const std::string& r = o.report;
    const size_t slash = r.rfind('/');
    const std::string base = slash == std::string::npos ? r : r.substr(slash + 1);
    // The size test comes first because size() - 5 would wrap around for a shorter name. It also
    // refuses a bare ".html", even behind a folder as in "out/.html", since no NAME would be left;
    // "a.html" passes. The ending must be in lower case.
    if (base.size() <= 5 || base.compare(base.size() - 5, 5, ".html") != 0)
      throw UsageError("-report: \"" + r + "\" does not end in .html (give NAME.html: the MultiQC file goes beside "
                       "it as NAME_mqc.json)");
    s.report = r;
  }
  // Empty means no graph at all, so without this test -gfa "" would quietly produce none.
  if (table.given("-gfa") && o.gfa.empty()) throw UsageError("-gfa: an empty name (give a file name or -)");
  s.gfa = o.gfa;
  s.keep = o.keep;
  s.wide = o.wide;
  // Giving both words is fine when they agree, as in -j 8 -threads 8; with only one given, the
  // other is 0 and the test is skipped.
  if (o.j && o.threads && o.j != o.threads)
    throw Failure("-j " + std::to_string(o.j) + " and -threads " + std::to_string(o.threads) +
                  " differ: they are one word, give one count");
  s.j = o.j ? o.j : o.threads ? o.threads : usableCores();
  // Once the default is filled in, parts no longer tells whether the user asked for it, so
  // partsGiven records that separately: -j 8 alone gives parts 8 and partsGiven false. This needs
  // s.j settled first.
  s.parts = o.parts ? o.parts : s.j;
  s.partsGiven = o.parts != 0;
  s.shards = o.shards;  // 0: chosen by the plan, from the memory one scan of all reads needs
  // The text is parsed only when the word was given, because parseMemorySize throws on the empty
  // default.
  if (table.given("-memory")) s.memory = parseMemorySize(o.memory);
  return s;
}
