// olaprun's settings and the commands of its stages: which programs each
// stage runs, with which words, for given settings and sizes. Pure: nothing
// here runs or opens anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plan/shard_plan.h"

struct RunSettings {
  std::vector<std::string> inputs;
  std::string fpre;
  std::string fsuf = "overlaps";
  // Passed to the programs as given, so that they read exactly the value
  // the user wrote.
  std::string K = "20", h = "40", e = "0.1";
  int max_cov = -1;  // automatic
  bool revcomp = false;
  // Mates: -1 readpack finds them by the reads' names, 0 none, 1 required.
  int mates = -1;
  bool pairsOnce = false;  // PAF: each pair of reads once
  std::string paf;         // the PAF's name; empty: the default, "-": standard output
  std::string report;      // the report page's name (NAME.html); empty: none
  // The PAF's name is a pipe or a device (or a link to one): written there
  // straight through, with no draft, and never moved.
  bool pafInPlace = false;
  // The string graph's GFA (olapgraph of the list); empty: none, "-":
  // standard output.
  std::string gfa;
  // The GFA's name is a pipe or a device: written there straight through.
  bool gfaInPlace = false;
  bool keep = false;
  // The list layout: -1 chooses wide when the longest read is longer than a
  // classic entry's offset can reach (listsAreWide), 0 classic, 1 wide.
  int wide = -1;
  // Processes at once; k-mer table parts (hash ranges); read-range scans
  // (0: as many as the memory needs, olaprun's plan chooses).
  unsigned j = 1, parts = 0, shards = 0;
  // -parts was given: the k-mer table files are built (no cluster road).
  bool partsGiven = false;
  // Bytes the scan of all reads may take (-memory; 0: about 80% of the
  // available memory).
  uint64_t memory = 0;
};

// A program's path and its words.
using Command = std::vector<std::string>;

// How often each scan says how far it is.
constexpr int kScanProgressSeconds = 2;

// Whether the run writes wide lists: as settings.wide asks, or with -1 when
// a read is longer than 127 bases (its overlaps can have offsets a classic
// entry cannot hold).
bool listsAreWide(const RunSettings& settings, uint64_t longestRead);

class RunStages {
 public:
  // bin: the folder of the programs; work: the work folder, whose files the
  // commands name.
  RunStages(const RunSettings& settings, std::string bin, std::string work);

  // The path of a file in the work folder.
  std::string file(const std::string& name) const { return work_ + "/" + name; }

  Command readpack() const;
  // Whether readpack reads standard input (through any of its names).
  bool readsStandardInput() const;

  // The k-mer table as `parts` pairs of consecutive k-mer hash ranges, each
  // built by one kmerbuild from all reads; walked in order they are the
  // table of all reads.
  size_t tableParts() const;
  // The suffix of part i of n: "kmers" for the only part, else "kmers_part<i>".
  static std::string partName(size_t i, size_t n);
  std::vector<Command> kmerbuild() const;
  // The files of every part, in walk order.
  std::vector<KmerTableFiles> tables() const;

  // One olapscan per read range of the plan (plan.lists), each over the
  // whole table, each writing the final list of its reads.
  // wide: the scans write the wide list layout (-wide 1).
  // threads: each scan splits its work among that many threads (-threads).
  std::vector<Command> scan(const ShardPlan& plan, bool wide = false, unsigned threads = 1) const;
  std::string scanList(size_t shard) const;
  std::string unstoredFile(size_t shard) const;

  // The cluster road (-shards N with k-mers of up to 32 bases and a bound):
  // one count job per hash partition, the plan, one partition job per hash
  // partition writing a list file per read range, one merge job per read
  // range. No k-mer table is written; each job holds its share and the
  // packed reads. `partitions` hash partitions, `ranges` read ranges [cuts[i],
  // cuts[i + 1]).
  // First the reads packed once (packreads), which the count, plan and
  // partition jobs then read instead of the read file.
  Command packReads(unsigned threads) const;
  std::string packedReadsFile() const;
  std::vector<Command> partitionCounts(unsigned partitions, unsigned threads) const;
  std::string partitionCountsFile(size_t partition) const;
  Command partitionPlan(unsigned partitions, unsigned threads) const;
  std::string skippedKmersFile() const { return file("skipped.kmers"); }
  std::vector<Command> partitionPairs(unsigned partitions, unsigned ranges, bool wide, unsigned threads) const;
  std::string partitionList(size_t partition, size_t range) const;
  std::vector<Command> rangeMerges(unsigned partitions, const std::vector<uint32_t>& cuts) const;
  std::string rangeList(size_t range) const;

  // olaprun's dump stage, two jobs run side by side: the summary of the
  // joined list, then its PAF made by one olapdump of `threads` threads,
  // into its draft or, with -paf -, to standard output; with a report, a
  // third job makes its page and MultiQC file.
  std::vector<Command> dumpJoined(const ShardPlan& plan, unsigned threads) const;
  // The k-mer count histogram the report draws, in the work folder.
  std::string histogramFile() const { return file("kmer_histogram.txt"); }

  // With a report: the page (NAME.html) and its MultiQC file beside it
  // (NAME_mqc.json), and their drafts (the work folder's name before the
  // extension, as the other results' drafts); empty without one.
  std::vector<std::string> reportNames() const;
  std::vector<std::string> reportDrafts() const;

  // The string graph of the joined list: one olapgraph of `threads`
  // threads into its draft or, with -gfa -, to standard output.
  Command graph(unsigned threads) const;
  // The GFA's draft: its name with the work folder's tag, "-" for standard
  // output, its own name when written in place.
  std::string gfaDraft() const;
  bool gfaToStandardOutput() const { return s_.gfa == "-"; }
  bool gfaPlaced() const { return !s_.gfa.empty() && s_.gfa != "-" && !s_.gfaInPlace; }

  // The results: the list file, the PAF and the summary. The PAF's name is
  // "-" when it goes to standard output.
  std::vector<std::string> resultNames() const;
  // The results while they are written: beside their final names, each
  // name with the work folder's in it ("." + its name before the file's
  // extension), so that the work folder holds the intermediate files alone
  // and a folder left by a run that died names that run's drafts too. The
  // work folder's name holds the prefix's last part already, so the drafts
  // leave it out in front (a long prefix, held twice, would make names too
  // long for the file system). In the order of resultNames; the PAF's is
  // "-" when it goes to standard output, its own name when it is written in
  // place.
  std::vector<std::string> resultDrafts() const;
  // The list draft's name parts, as olapscan's -fpre and -fsuf: the
  // prefix's folder, and the suffix with the work folder's name.
  std::string draftPrefix() const;
  std::string listDraftSuffix() const;
  // The reads under the names of the PAF (mates renamed NAME/1 and NAME/2),
  // PREFIX + SUFFIX + ".reads.fq.gz", which readpack writes, into its
  // draft, only when the reads are mates.
  std::string matesReads() const;
  std::string matesReadsDraft() const;
  bool pafToStandardOutput() const { return s_.paf == "-"; }
  bool pafInPlace() const { return s_.pafInPlace; }

 private:
  std::string program(const char* name) const { return bin_ + "/" + name; }
  Command dumpOf(const std::string& list, const char* format, const std::string& out) const;
  // olapdump of the joined list in a format that tells what the plan and the
  // scans left out (summary, report).
  Command summaryDump(const ShardPlan& plan, const char* format, const std::string& out) const;

  const RunSettings& s_;
  std::string bin_;
  std::string work_;
};
