// The scan of every read with the k-mer table built in memory rather than
// read from table files: the plan (the coverage bound, the skipped k-mers
// and reads) comes from the table built, and the pairs are taken read by
// read. Its list file is the one a scan of the table files of all reads
// would write, byte for byte; where that is not certain this way declines
// and the caller builds the table files. A table larger than its share of
// the memory budget is built and paired in hash partitions, one at a time,
// with the same list (docs/design.md, "The table in hash partitions").
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "plan/shard_plan.h"
#include "reads/mmap_reads.h"
#include "scan/neighbor_scan.h"

struct InMemoryScan {
  // What the caller sets: K (at most 32 bases), h, e and the layout of the
  // list; max_cov < 0 chooses the bound from the counts, as a plan does.
  ScanParams params;
  int max_cov = -1;
  unsigned threads = 2;
  // Four-byte words of room past the table while it is built, where its
  // rounds go (0: as many as the pairing's places take, about a third of
  // the table): more room, fewer rounds, each a pass over the reads.
  uint64_t roomPast = 0;
  // The list file's name parts, as olapscan's -fpre and -fsuf, and the file
  // of unstored pairs (none are: such a pair makes this way decline).
  std::string fpre, fsuf, unstored;
  // Asked now and then, from any thread: true stops the work, which then
  // declines ("stopped").
  std::function<bool()> stopRequested;
  // Bytes the scan may take (0: defaultMemoryBudget()). When the table does
  // not fit half of what is left past the packed reads, it is built and
  // paired in hash partitions that do; the list is the same.
  uint64_t memory = 0;
  // At least this many bits of a record for a read's position (for tests:
  // past 31 - log2(reads) the records take eight bytes, and past 32 read
  // ids lie where four bytes cannot hold them, as more than 2^24 reads of
  // 150 bases do).
  unsigned positionBits = 0;
  // Told, when given, a line on how the memory was spent.
  std::function<void(const std::string&)> told;
};

// About 80% of the memory available (a control group's limit included);
// 0 when that is not known.
uint64_t defaultMemoryBudget();

// Builds, plans and pairs. `planned` is told the plan once the table is
// built, before the pairs are taken. nullopt, with why in `declined`, when
// this way declines (then nothing is written and nothing is held); a
// Failure when an output cannot be written.
std::optional<ShardPlan> scanInMemory(const MMAPReads& reads, const InMemoryScan& job,
                                      const std::function<void(const ShardPlan&)>& planned, std::string& declined);
