/*
 * Reads the words of the string graph program into a GraphOptions and turns them into a
 * GraphCommand. The table binds each word to a field with its permitted range; parseGraphCommand
 * then requires the list and the read file, copies the settings into the request and settles where
 * the output goes. Defaults that depend on something else are resolved after parsing, by asking
 * the table whether the word was given.
 */
#include "graph_options.h"

#include <cstring>
#include <string>

#include "base/bgzf_out.h"
#include "base/failure.h"
#include "cli/program_words.h"
#include "cli/word_checks.h"

OptionTable optionTable(GraphOptions& o) {
  // Starts empty instead of from the suite's table, so this program's words are just the ones
  // bound below.
  OptionTable t;
  t.text("-input", &o.input).shows("LIST", "the neighbor list file");
  t.text("-read", &o.read).shows("READS", "the read file the list was made from");
  t.text("-names", &o.names)
      .shows("NAMES", "the names file (line i + 1 naming read i), for the read paths; without it reads are named "
                      "by their ids");
  t.flag("-revcomp", &o.revcomp)
      .shows("0|1",
             "1: the read file holds N reads and then their reverse complements (readpack -revcomp 1): read N + i "
             "is read i's other strand, not another read. A value READS.pack contradicts stops the run")
      .defaultIs("as READS.pack says; off without it");
  t.text("-o", &o.out).shows("OUT", "the GFA's name; - is standard output (also when left out)");
  t.text("-contained", &o.contained)
      .shows("FILE", "also write the names of the contained reads (left out of the graph) there, one a line");
  t.whole("-fuzz", &o.fuzz, 0, 1000)
      .shows("N", "transitive reduction: bases by which two overlaps' path may differ from the direct one");
  // With X = 0.6 and a longest overlap of 1000 bases at a read end, an edge of 599 is dropped and
  // one of 600 stays.
  t.decimal("-short", &o.dropRatio, 0, 1)
      .shows("X", "after the reduction, drop an edge whose overlap is below X times the longest overlap at the same "
                  "read end (0: none)");
  t.flag("-tips", &o.tips).shows("0|1", "1: remove the tips (else they are only counted)");
  t.whole("-tip_reads", &o.tipReads, 1, 1000).shows("N", "a tip: a dead end of at most N reads");
  t.flag("-bubbles", &o.bubbles)
      .shows("0|1", "1: remove each bubble's branch of fewer reads (else bubbles are only counted)");
  // parseGraphCommand copies this field without asking whether the word was given, so the field's
  // initial value has to stand for the default described here.
  t.whole("-bubble_bases", &o.bubbleBases, 0, 1000000)
      .shows("N", "a bubble: two branches of at most N bases each between the same two reads")
      .defaultIs("twice the longest read");
  t.flag("-isolated", &o.isolated)
      .shows("0|1", "1: a read left without any edge is a unitig of its own (else it is left out and counted)");
  t.whole("-threads", &o.threads, 1, 1024).shows("N", "threads of the reduction, the consensus and a gzip output");
  t.flag("-gzip", &o.gzip)
      .shows("0|1", "1: the GFA gzip-compressed in BGZF members, for gzip -d, zcat, bgzip")
      .defaultIs("1 when OUT ends in .gz, else 0");
  return t;
}

GraphCommand parseGraphCommand(int argc, char** argv) {
  GraphOptions o;
  const OptionTable table = parseWords(o, optionTable, argc, argv);
  requireGiven(o.input, "-input (the neighbor list file)");
  requireGiven(o.read, "-read (the read file)");
  GraphCommand c;
  StringGraphRequest& r = c.request;
  r.list = o.input;
  r.reads = o.read;
  r.names = o.names;
  // Left unset when the word is missing, which keeps "not said" apart from an explicit 0.
  if (table.given("-revcomp")) r.revcomp = o.revcomp;
  r.fuzz = o.fuzz;
  r.dropRatio = o.dropRatio;
  r.cutTips = o.tips;
  r.tipReads = o.tipReads;
  r.popBubbles = o.bubbles;
  r.bubbleBases = o.bubbleBases;
  r.keepIsolated = o.isolated;
  r.threads = o.threads;
  // "-" is the usual name for standard output, never a file of that name.
  c.out = o.out && std::strcmp(o.out, "-") == 0 ? nullptr : o.out;
  // The name decides only when -gzip is missing: -o g.gz -gzip 0 stays plain.
  c.gzip = table.given("-gzip") ? o.gzip : endsWithGz(c.out);
  c.contained = o.contained;
  // c.out is null both for -o - and for no -o, so either one clashes with -contained -. With -o
  // g.gfa the contained names may go to standard output.
  if (c.contained && std::strcmp(c.contained, "-") == 0 && !c.out)
    throw UsageError("-contained - and the GFA would both go to standard output: name a file for one of them");
  return c;
}
