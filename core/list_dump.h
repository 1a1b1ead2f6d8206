// The text views of a neighbor list file (olapdump): TSV, PAF, summary.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "mmap_reads.h"
#include "neighbor_list_reader.h"
#include "shard_plan.h"
#include "text_out.h"

enum class ListFormat { Tsv, Paf, Summary };

// The name of a read id; empty when the id stands for it.
using ReadNameOf = std::function<std::string_view(uint32_t)>;

struct ListDumpInputs {
  const std::vector<int>* lengths = nullptr;  // of every read of the read file
  bool revcomp = false;       // the second half of the reads complements the first
  ReadNameOf names;           // for PAF; empty: reads named by their ids
  const ShardPlan* plan = nullptr;        // summary: what the coverage filter skipped
  std::optional<uint64_t> unstoredPairs;  // summary: pairs the list could not hold
};

// Read lengths of reads, measured once. With revcomp, an odd read count or a
// read N + i not as long as read i is a Failure naming the read file.
std::vector<int> strandReadLengths(const MMAPReads& reads, bool revcomp);

// Reads the whole list (checking every record and entry against the read
// lengths, a Failure at the first fault) and writes it to out in format.
void dumpList(NeighborListReader& list, ListFormat format, const ListDumpInputs& in, TextOut& out);
