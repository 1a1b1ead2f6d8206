// Neighbor maps of all reads of a run, written as a neighbor list file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "lists/neighbor_info.h"
#include "lists/neighbor_list_file.h"
#include "lists/neighbor_list_writer.h"

class NeighborSet {
 public:
  // A read whose map holds more entries than this is full for the finders.
  static constexpr uint32_t MaxNNeighbors = kMaxNeighbors;

  // Requires st1 <= st2 and ed1 <= ed2: a Failure naming the condition.
  NeighborSet(unsigned int st1, unsigned int ed1, unsigned int st2, unsigned int ed2);

  std::map<uint32_t, NeighborMap>& getData() { return Data; }
  const std::map<uint32_t, NeighborMap>& getData() const { return Data; }

  // Writes every non-empty map, in ascending read id, to the list file named
  // from prefix and suffix.
  void dump(const char* prefix, const char* suffix, ListLayout layout = ListLayout::Classic) const;
  // The same into a dumper made earlier (so that an output that cannot be
  // created is reported before the work); closes it.
  void dump(NeighborSetDumper& dumper) const;

  uint32_t st1, ed1, st2, ed2;

 private:
  std::map<uint32_t, NeighborMap> Data;
};
