/*
 * Turns olapdump's argument words into one DumpCommand, in two stages. The option table writes the
 * words into a DumpOptions, and parseDumpCommand then checks how they combine and fills the
 * request, the output name, the compression choice and the MultiQC name. Some defaults depend on
 * other words or on files, so the table is kept after parsing to ask whether a word was given at
 * all. A null output name stands for standard output throughout, and a combination that cannot run
 * ends in a UsageError before any request is returned.
 */
#include "dump_options.h"

#include <cstring>

#include "base/bgzf_out.h"
#include "base/failure.h"
#include "cli/program_words.h"
#include "cli/word_checks.h"
#include "views/report_mqc.h"

// The table holds addresses of o's fields, so o must stay in place until parsing is over. The
// suite's words are bound to o.suite, which is why -input and -read only get new help here and are
// read back from there.
OptionTable optionTable(DumpOptions& o) {
  OptionTable t = suiteOptionTable(o.suite);
  t["-input"].shows("LIST", "the neighbor list file");
  t["-read"].shows("READS", "the read file the list was made from (read lengths)");
  t.text("-names", &o.names)
      .shows("NAMES",
             "the names file (one read name a line, line i + 1 naming read i), for the names in PAF, GFA and "
             "the contained list; without it, each read is named by its id");
  // The field's initial false is not the real default: when the word is missing, the request's
  // revcomp is left unset. The help therefore states its own default.
  t.flag("-revcomp", &o.revcomp)
      .shows("0|1",
             "1: the read file holds N reads and then their reverse complements (read N + i is read i reversed "
             "and complemented), as packed with -revcomp 1; 1, true, yes or on turn it on, 0, false, no or off "
             "leave it off. A value that readpack's record beside the read file (READS.pack) contradicts stops "
             "the run")
      .defaultIs("as READS.pack says; off without it");
  // A word added to this list also needs a branch in parseDumpCommand, where a word without one
  // falls through to tsv.
  t.choice("-format", &o.format, {"tsv", "paf", "summary", "gfa", "contained", "report"})
      .shows("FORMAT", "tsv, paf, summary, gfa, contained or report");
  t.choice("-pairs", &o.pairs, {"both", "once"})
      .shows("both|once",
             "tsv, paf, gfa: about each overlap's two sides (query and target), not about mates: both shows an "
             "overlap from each read's side (for racon -f), once each pair of reads once (for assemblers and GFA)");
  t.choice("-cigar", &o.cigar, {"match", "eqx"})
      .shows("match|eqx", "paf: cg:Z:<overlap>M, or =/X runs computed from the reads' bases");
  t.flag("-gfa_seq", &o.gfaSeq).shows("0|1", "gfa: S lines hold the reads' bases (1) or * (0)");
  t.whole("-threads", &o.threads, 1, 1024)
      .shows("N",
             "tsv, paf: format blocks of records in N threads, written in list order (the same bytes as 1); "
             "summary, gfa and contained are made in one thread (a gzip output is compressed in N in every format)");
  t.text("-o", &o.out).shows("OUT", "write to OUT instead of standard output; - is standard output");
  t.flag("-gzip", &o.gzip)
      .shows("0|1", "1: the output gzip-compressed in BGZF members (in -threads threads), for gzip -d, zcat, bgzip")
      .defaultIs("1 when OUT ends in .gz, else 0");
  t.text("-plan", &o.plan)
      .shows("PLAN",
             "with -format summary: the plan of the run (olapplan's output); the summary then says what the "
             "coverage filter skipped");
  t.texts("-unstored", &o.unstored)
      .shows("FILE",
             "with -format summary: a file of pairs a scan could not store (olapscan -unstored); repeat it for "
             "every scan: the summary then counts the pairs");
  t.text("-histogram", &o.histogram)
      .shows("FILE",
             "with -format report: the k-mer count histogram (olapplan -histogram), drawn as the k-mer spectrum "
             "with its valley, coverage peak and the -plan's max_cov cut");
  t.text("-sample", &o.sample)
      .shows("NAME", "with -format report: the sample's name on the page and in the MultiQC file")
      .defaultIs("OUT's name less its folder and .html; else the list's");
  t.text("-mqc", &o.mqc)
      .shows("FILE",
             "with -format report: the MultiQC custom content file (its name must end in _mqc.json for MultiQC "
             "to find it)")
      .defaultIs("beside OUT: OUT less .html + _mqc.json; none on standard output");
  return t;
}

DumpCommand parseDumpCommand(int argc, char** argv) {
  DumpOptions o;
  // Kept because the field alone cannot tell an explicit -revcomp 0 or -gzip 0 from a word that
  // was left out.
  const OptionTable table = parseWords(o, optionTable, argc, argv);
  const Options& opt = o.suite;
  requireGiven(!opt.inputFNames.empty(), "-input (the neighbor list file)");
  // The suite's -input collects repeated values, so a second list parses without complaint and has
  // to be refused here.
  if (opt.inputFNames.size() > 1) throw UsageError("give one -input (the neighbor list file)");
  requireGiven(opt.readFName, "-read (the read file)");
  DumpCommand c;
  ListDumpRequest& d = c.request;
  d.list = opt.inputFNames[0];
  d.reads = opt.readFName;
  d.names = o.names;
  // Left out, the read file's pack record says it.
  if (table.given("-revcomp")) d.revcomp = o.revcomp;
  d.format = std::strcmp(o.format, "paf") == 0         ? ListFormat::Paf
             : std::strcmp(o.format, "summary") == 0   ? ListFormat::Summary
             : std::strcmp(o.format, "gfa") == 0       ? ListFormat::Gfa
             : std::strcmp(o.format, "contained") == 0 ? ListFormat::Contained
             : std::strcmp(o.format, "report") == 0    ? ListFormat::Report
                                                      : ListFormat::Tsv;
  d.pairsOnce = std::strcmp(o.pairs, "once") == 0;
  d.eqx = std::strcmp(o.cigar, "eqx") == 0;
  d.gfaSequences = o.gfaSeq;
  d.threads = o.threads;
  d.plan = o.plan;
  d.unstored = o.unstored;
  const bool report = d.format == ListFormat::Report;
  // A report includes the summary's figures, so both words pass with either format; -format paf
  // -plan P stops here.
  if ((d.plan || !d.unstored.empty()) && d.format != ListFormat::Summary && !report)
    throw UsageError("-plan and -unstored add to the summary: give them with -format summary or report");
  if ((o.histogram || o.sample || o.mqc) && !report)
    throw UsageError("-histogram, -sample and -mqc make the report: give them with -format report");
  // "-" is the usual name for standard output, never a file of that name.
  c.out = o.out && std::strcmp(o.out, "-") == 0 ? nullptr : o.out;
  // An explicit -gzip beats the name: -o x.gz -gzip 0 writes plain text. For standard output c.out
  // is null, and endsWithGz is called with that null.
  c.gzip = table.given("-gzip") ? o.gzip : endsWithGz(c.out);
  if (report) {
    // These fields are filled for a report only; in the other formats c.mqc stays empty, which
    // main takes as no second file.
    d.histogram = o.histogram;
    if (o.mqc && std::strcmp(o.mqc, "-") == 0) throw UsageError("-mqc: give a file name (the page may go to standard output)");
    // A named file wins, then a name made from OUT; a page on standard output without -mqc has no
    // name to build on and gets no MultiQC file.
    c.mqc = o.mqc ? o.mqc : c.out ? mqcNameBeside(c.out) : "";
    if (o.sample) {
      d.sample = o.sample;
    } else {
      // Used only when the page goes to standard output. If this gives run1.list, 9 characters,
      // the last five match and the sample becomes run1. A bare .list has just 5, fails the size
      // test and is kept whole, so cutting the ending cannot leave an empty name.
      const std::string list = sampleOfPage(d.list);
      d.sample = c.out ? sampleOfPage(c.out) : list.size() > 5 && list.compare(list.size() - 5, 5, ".list") == 0
                                                   ? list.substr(0, list.size() - 5)
                                                   : list;
    }
    // Catches an empty -sample value as well as an empty name derived from OUT or the list.
    if (d.sample.empty()) throw UsageError("-sample: an empty name");
  }
  return c;
}
