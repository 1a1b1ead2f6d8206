// The text views of a neighbor list file (olapdump): TSV, PAF, summary.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_out.h"
#include "lists/neighbor_list_reader.h"
#include "plan/shard_plan.h"
#include "reads/mmap_reads.h"
#include "reads/read_mates.h"

enum class ListFormat { Tsv, Paf, Summary, Gfa, Contained, Report };

// The name of a read id; empty when the id stands for it.
using ReadNameOf = std::function<std::string_view(uint32_t)>;

struct ListDumpInputs {
  const std::vector<int>* lengths = nullptr;  // of every read of the read file
  bool revcomp = false;       // the second half of the reads complements the first
  ReadNameOf names;           // for PAF; empty: reads named by their ids
  const ShardPlan* plan = nullptr;        // summary: what the coverage filter skipped
  std::optional<uint64_t> unstoredPairs;  // summary: pairs the list could not hold
  bool pairsOnce = false;     // tsv, paf, gfa: each pair of reads from one side only
  bool eqx = false;           // paf: cg:Z as =/X runs from the reads' bases
  bool gfaSequences = true;   // gfa: S lines with the bases (else '*')
  const MMAPReads* reads = nullptr;  // the bases, for eqx and gfa
  ReadMates mates;  // tsv, paf, summary: which reads are one fragment's mates
  // tsv and paf: threads formatting blocks of records side by side (the
  // same bytes as one); the other formats take one.
  unsigned threads = 1;
  size_t blockEntries = 0;  // entries per block of those threads; 0: the usual
  // report: the k-mers' occurrence counts (none: no spectrum), the sample's
  // name on the page, and where the MultiQC file goes (null: nowhere).
  const std::vector<CountBin>* histogram = nullptr;
  std::string sample;
  TextOut* mqc = nullptr;
};

// Whether a format is made by several threads when asked to.
bool formatUsesThreads(ListFormat format);

// Read lengths of reads, measured once. With revcomp, an odd read count or a
// read N + i not as long as read i is a Failure naming the read file.
std::vector<int> strandReadLengths(const MMAPReads& reads, bool revcomp);

// Reads the whole list (checking every record and entry against the read
// lengths, a Failure at the first fault) and writes it to out in format.
void dumpList(NeighborListReader& list, ListFormat format, const ListDumpInputs& in, TextOut& out);

// What olapdump is asked to show: the files named on its command line.
struct ListDumpRequest {
  const char* list = nullptr;   // the neighbor list file
  const char* reads = nullptr;  // the read file the list was made from
  const char* names = nullptr;  // the names file, or none
  // Whether the read file holds the complements; when not given, as its
  // pack record says (no record: no).
  std::optional<bool> revcomp;
  ListFormat format = ListFormat::Tsv;
  const char* plan = nullptr;         // summary: the run's plan, or none
  std::vector<std::string> unstored;  // summary: the scans' files of unstored pairs
  bool pairsOnce = false;             // -pairs once
  bool eqx = false;                   // -cigar eqx
  bool gfaSequences = true;           // -gfa_seq
  unsigned threads = 1;               // -threads
  const char* histogram = nullptr;    // report: the k-mer count histogram, or none
  std::string sample;                 // report: the sample's name
};

// The dump of one request, from its files. Opening maps the read file (more
// reads than 32-bit ids can name is a Failure), reads its pack record (one
// of another read file, or one the request's revcomp contradicts, is a
// Failure naming it) and opens the list (a list that cannot be opened is a
// Failure naming it); write() then reads the
// names, the plan (a plan of another read count, or one without the
// skipped reads while it filtered by coverage, is a Failure naming it) and
// the unstored pairs and the histogram, all checked before the list, and
// writes the dump; a report's MultiQC file goes to mqc when given.
class ListDump {
 public:
  explicit ListDump(const ListDumpRequest& request);
  void write(TextOut& out, TextOut* mqc = nullptr);

 private:
  const ListDumpRequest& request_;
  MMAPReads reads_;
  bool revcomp_;
  NeighborListReader list_;
};
