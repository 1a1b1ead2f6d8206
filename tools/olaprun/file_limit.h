// The limit on open files, checked before any work: every olapscan maps all
// parts of the k-mer table at once, so a run with many parts would otherwise
// fail only after the k-mer builds had run.
#pragma once

#include <string>

struct RunShape {
  unsigned parts = 1, shards = 1, j = 1;
};

// Descriptors a program of the run may need at once beyond its per-part or
// per-shard inputs: standard streams, outputs, their temporary files, the
// read file and some room.
constexpr unsigned kSpareFiles = 32;

// What the widest step of the run needs at once, and the option that sets it.
struct FileNeed {
  unsigned long files = 0;
  std::string option;  // "-parts" or "-j"
  unsigned value = 0;
  std::string why;     // "olapscan maps 2 files per part"
};
FileNeed fileNeed(const RunShape& shape);

// Raises the soft limit to the hard one (the programs inherit it); a Failure
// naming the option to lower, or ulimit -n, when even that is too low.
void ensureOpenFileLimit(const RunShape& shape);
