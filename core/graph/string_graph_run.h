// olapgraph's run: the neighbor list, the read file and the names in; the
// string graph out as GFA, with the contained reads apart and a summary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/text_out.h"
#include "lists/neighbor_list_reader.h"
#include "reads/mmap_reads.h"

struct StringGraphRequest {
  const char* list = nullptr;   // the neighbor list file
  const char* reads = nullptr;  // the read file the list was made from
  const char* names = nullptr;  // the names file, or none
  // Whether the read file holds the complements; when not given, as its
  // pack record says (no record: no).
  std::optional<bool> revcomp;
  uint32_t fuzz = 10;          // bases of the transitive reduction's fuzz
  uint32_t tipReads = 4;       // a tip: a dead end of at most this many reads
  uint32_t bubbleBases = 0;    // a bubble's branches: at most this many bases; 0: twice the longest read
  float dropRatio = 0;          // drop an arc below this times the longest overlap of its read end; 0: none
  bool cutTips = false;        // remove the tips (else only counted)
  bool popBubbles = false;     // remove each bubble's weaker branch (else only counted)
  bool keepIsolated = false;    // reads without any edge as unitigs of their own (else left out)
  unsigned threads = 1;
};

// What the run found, for the summary.
struct StringGraphSummary {
  uint64_t reads = 0;         // forward reads
  uint64_t contained = 0;
  uint64_t withoutDual = 0;   // arcs the list gave from one read's side only
  uint64_t edges = 0;         // dovetail edges between reads not contained
  uint64_t reducedEdges = 0;  // of those, left by the transitive reduction
  uint64_t shortDropped = 0;  // edges dropped as much shorter than another of the same read end
  uint64_t tipsFound = 0, tipsCut = 0;
  uint64_t bubblesFound = 0, bubblesPopped = 0;
  uint64_t readsCut = 0;      // reads of the tips and branches removed
  uint64_t finalEdges = 0;    // between the reads left
  uint64_t isolated = 0;      // reads left without any edge
  uint64_t unitigs = 0, links = 0;
  uint64_t bases = 0, n50 = 0, longest = 0;
};

// The summary's lines, each starting with prefix ("olapgraph: ").
std::string summaryText(const StringGraphSummary& s, const std::string& prefix);

// Opening maps the read file, reads its pack record (one of another read
// file, or one the request's revcomp contradicts, is a Failure naming it)
// and opens the list (a Failure naming it when it cannot be opened).
class StringGraphRun {
 public:
  explicit StringGraphRun(const StringGraphRequest& request);

  // Reads the names (a names file of another read count is a Failure naming
  // it) and the whole list (checked record by record), builds the graph and
  // writes the GFA to gfa and, when given, the contained reads' names, one
  // a line in read id order, to contained.
  StringGraphSummary write(TextOut& gfa, TextOut* contained);

 private:
  const StringGraphRequest& request_;
  MMAPReads reads_;
  bool revcomp_;
  NeighborListReader list_;
};
