// Line writers of the text views of a neighbor list file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "neighbor_list_file.h"
#include "neighbor_list_reader.h"
#include "shard_plan.h"
#include "text_out.h"

using ListEntries = std::vector<NeighborListReader::Entry>;

// One line per entry, in file order: read id, neighbor id, offset,
// mismatches, overlap length, tab-separated. overlaps[i] belongs to
// neighbors[i].
void writeTsv(TextOut& out, uint32_t readid, const ListEntries& neighbors,
              const std::vector<EntryOverlap>& overlaps);

// PAF lines, query = the read, target = the neighbor; a read's entry for
// itself is left out. A neighbor at or above `forward` is read
// neighbor - forward on the minus strand, its interval given on that read's
// forward strand; its length must be that read's (as strandReadLengths
// checks).
class PafWriter {
 public:
  // nameOf: a read's name, empty for "use the id"; may be empty itself.
  // Called once per read below `forward`, here; lengths must cover every
  // neighbor id given to read().
  PafWriter(TextOut& out, const std::vector<int>& lengths,
            const std::function<std::string_view(uint32_t)>& nameOf, uint64_t forward);

  void read(uint32_t readid, const ListEntries& neighbors, const std::vector<EntryOverlap>& overlaps);

 private:
  // Where a read's "NAME\tLENGTH\t" lies in labels_ (the query's two
  // leading columns and the target's name and length alike), and its length.
  struct Label {
    uint64_t start;
    uint32_t size;
    int32_t length;
  };

  TextOut& out_;
  uint64_t forward_;
  std::vector<char> labels_;
  std::vector<Label> label_;  // of every read below forward_
};

// Counts over the records of a list for its summary.
class ListSummary {
 public:
  void read(uint32_t readid, const ListEntries& neighbors, const std::vector<EntryOverlap>& overlaps);

  // The head line: the suite's version, so a summary kept with the results
  // says which olapkit made them.
  static void writeVersion(TextOut& out);
  // reads: the reads counted (the forward ones with revcomp).
  void write(TextOut& out, uint64_t reads, bool revcomp);
  // What the coverage filter left out, from the plan of the run.
  static void writeSkipped(TextOut& out, const ShardPlan& plan);
  // Overlapping pairs the scans found but the list format cannot hold.
  static void writeUnstored(TextOut& out, uint64_t pairs);

 private:
  uint64_t entries_ = 0;
  uint64_t selfEntries_ = 0;
  std::array<uint64_t, 6> rateBins_{};
  std::vector<uint64_t> perRead_;  // neighbors other than itself, per read that has one
};
