// Line writers of the text views of a neighbor list file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_out.h"
#include "lists/neighbor_list_file.h"
#include "lists/neighbor_list_reader.h"
#include "plan/shard_plan.h"
#include "reads/mmap_reads.h"
#include "reads/read_mates.h"

using ListEntries = std::vector<NeighborListReader::Entry>;

// The forward read of a read id: with reverse complements (forward = N,
// half the reads) read N + i is read i's complement; otherwise forward is
// the read count and every read is its own.
inline uint64_t forwardRead(uint32_t id, uint64_t forward) { return id >= forward ? id - forward : uint64_t{id}; }

// -pairs once: the entry of read x for neighbor y is shown only from the side
// of the smaller forward read (forwardRead(y) >= x). The finders list every
// overlap on both reads' sides (with complements: x with N + y, and y with
// N + x), so each unordered pair of (forward) reads shows once, on each
// strand it overlaps on.
inline bool shownOnce(uint32_t readid, uint32_t neighbor, uint64_t forward) {
  return forwardRead(neighbor, forward) >= readid;
}

// One line per entry, in file order: read id, neighbor id, offset,
// mismatches, overlap length, tab-separated; with mates (mates->any()) a
// sixth column, 1 when the two reads are the mates of one fragment, else 0.
// overlaps[i] belongs to neighbors[i]. onceForward > 0: -pairs once, only
// the entries that shownOnce(readid, neighbor, onceForward) keeps.
void writeTsv(TextOut& out, uint32_t readid, const ListEntries& neighbors,
              const std::vector<EntryOverlap>& overlaps, uint64_t onceForward = 0,
              const ReadMates* mates = nullptr);

// The tags of a PAF line after NM:i: the gapless alignment as a CIGAR.
struct PafStyle {
  bool once = false;  // -pairs once: each pair of reads from one side only
  // -cigar eqx: cg:Z as runs of = (matching bases) and X (mismatching ones)
  // computed from the reads' bases; otherwise cg:Z:<overlap>M. Needs reads.
  bool eqx = false;
  const MMAPReads* reads = nullptr;
  // A line between the two mates of one fragment ends in mt:i:1.
  ReadMates mates;
};

// Every forward read's "NAME\tLENGTH\t" (the query's two leading columns
// and the target's name and length alike), made once and read by every
// writer, in any thread.
class PafLabels {
 public:
  // nameOf: a read's name, empty for "use the id"; may be empty itself.
  // Called once per read below `forward`.
  PafLabels(const std::vector<int>& lengths, const std::function<std::string_view(uint32_t)>& nameOf,
            uint64_t forward);

  // Where a read's label lies in text(), and the read's length.
  struct Label {
    uint64_t start;
    uint32_t size;
    int32_t length;
  };
  const Label* labels() const { return label_.data(); }
  // The labels' bytes, with room after the last one for copies that run past
  // a label's end.
  const char* text() const { return labels_.data(); }

 private:
  std::vector<char> labels_;
  std::vector<Label> label_;  // of every read below forward
};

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
            const std::function<std::string_view(uint32_t)>& nameOf, uint64_t forward, PafStyle style = {});
  // With labels made already, shared with other writers.
  PafWriter(TextOut& out, std::shared_ptr<const PafLabels> labels, uint64_t forward, PafStyle style = {});

  void read(uint32_t readid, const ListEntries& neighbors, const std::vector<EntryOverlap>& overlaps);

 private:
  // The =/X runs of the overlap o of read with neighbor, in the order of
  // the target's forward strand (reversed for a minus-strand neighbor).
  char* putEqx(char* p, uint32_t readid, uint32_t neighbor, const EntryOverlap& o, bool minus);

  TextOut& out_;
  uint64_t forward_;
  PafStyle style_;
  std::vector<std::pair<int, char>> runs_;  // scratch of putEqx
  std::shared_ptr<const PafLabels> labels_;
};

// The bins of the summary's mismatch rates (mismatches / overlap): 0, up to
// 1%, 2%, 5%, 10%, above; their names as the summary shows them.
inline constexpr size_t kMismatchRateBinCount = 6;
inline constexpr const char* kMismatchRateBins[kMismatchRateBinCount] = {"0",       "(0,1%]",   "(1%,2%]",
                                                                          "(2%,5%]", "(5%,10%]", ">10%"};
size_t mismatchRateBin(int nerr, int len);

// Counts over the records of a list for its summary.
class ListSummary {
 public:
  void read(uint32_t readid, const ListEntries& neighbors, const std::vector<EntryOverlap>& overlaps);
  // With mates the summary counts the entries between mates, and says so.
  void setMates(const ReadMates& mates) { mates_ = mates; }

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
  std::array<uint64_t, kMismatchRateBinCount> rateBins_{};
  std::vector<uint64_t> perRead_;  // neighbors other than itself, per read that has one
  ReadMates mates_;
  uint64_t mateEntries_ = 0;  // entries between the two mates of a fragment
};
