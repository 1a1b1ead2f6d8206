// Merges neighbor list files read by read: the heart of olapfuse.
#pragma once

#include <cstdint>
#include <vector>

#include "lists/neighbor_list_file.h"
#include "lists/neighbor_list_writer.h"
#include "lists/neighbor_set_loader.h"

// Merges, read by read, the records that several list files hold for it.
// A neighbor found in several inputs keeps the earliest input's alignment,
// unless a later input has it at another offset with a strictly lower
// mismatch rate (NeighborInfo::isBetter). Every entry read is checked
// against the read lengths (ListEntryChecks); the first malformed entry in
// input order is the Failure reported. The merge is wide when one input is
// (classic entries widened as they come), else classic.
class ListMerger {
 public:
  // lengths: of every read of the read file (kept by reference), bounding
  // every id. inputs: in order of precedence, kept by reference; a loader
  // that is not open contributes nothing.
  ListMerger(const std::vector<int>& lengths, const std::vector<NeighborSetLoader*>& inputs);

  // The merged entries of readid, in ascending neighbor id; valid until the
  // next call. Read ids must be asked in ascending order (the loaders walk
  // their files front to back).
  NeighborEntries mergeRead(uint32_t readid);
  ListLayout layout() const { return layout_; }

 private:
  // Entries in the file's layout.
  struct Entries {
    std::vector<unsigned char> bytes;
    uint32_t count = 0;
    void reserve(size_t n, size_t entrySize);
  };

  template <ListLayout L>
  void mergeInput(const NeighborEntries& candidates, int readLength);
  // A classic input's entries in the wide layout, in widened_.
  NeighborEntries widen(const NeighborEntries& classic);
  void resolve(Entries& merged, size_t k, const NeighborEntries& candidates, uint32_t j,
               int readLength) const;

  const std::vector<int>& lengths_;
  const std::vector<NeighborSetLoader*>& inputs_;
  std::vector<ListEntryChecks> checks_;  // per input
  ListLayout layout_ = ListLayout::Classic;
  Entries merged_;
  Entries scratch_;
  Entries widened_;
};

// Writes the merge of inputs for the reads first..end-1 (those with a
// neighbor) to out, in the merge's layout (out must not have begun another
// one); does not close it.
void mergeLists(const std::vector<int>& lengths, const std::vector<NeighborSetLoader*>& inputs,
                uint32_t first, uint32_t end, NeighborSetDumper& out);

// mergeLists that stops at the first read whose merged list holds more than
// `cap` entries: false, that read in overCap, out left as it is.
bool mergeListsCapped(const std::vector<int>& lengths, const std::vector<NeighborSetLoader*>& inputs, uint32_t first,
                      uint32_t end, NeighborSetDumper& out, uint32_t cap, uint32_t& overCap);
