/*
 * Checks that a run's two read ranges are ordered, equal bounds allowed, and hands its collected
 * neighbor maps to a NeighborSetDumper, which packs and commits them.
 */
#include "lists/neighbor_set.h"

#include <string>

#include "base/failure.h"

NeighborSet::NeighborSet(unsigned int st1, unsigned int ed1, unsigned int st2, unsigned int ed2)
    : st1(st1), ed1(ed1), st2(st2), ed2(ed2) {
  if (!(st1 <= st2))
    throw Failure("read ranges: requirement st1 <= st2 failed (-st " + std::to_string(st1) +
                  " is above -st2 " + std::to_string(st2) + ")");
  if (!(ed1 <= ed2))
    throw Failure("read ranges: requirement ed1 <= ed2 failed (-ed " + std::to_string(ed1) +
                  " is above -ed2 " + std::to_string(ed2) + ")");
}

void NeighborSet::dump(const char* prefix, const char* suffix, ListLayout layout) const {
  NeighborSetDumper NSDumper(prefix, suffix, layout);
  dump(NSDumper);
}

void NeighborSet::dump(NeighborSetDumper& dumper) const {
  // Map order gives the ascending read ids the list readers require; an empty map leaves no
  // record.
  for (const auto& [read_id, neighbors] : Data) dumper.dump(read_id, neighbors);
  dumper.close();
}
