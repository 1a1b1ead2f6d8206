// olapdump's line formats in several threads: the list is read in blocks of
// consecutive records, worker threads turn blocks into text, and the texts
// are written in block order, so the output is byte for byte the one thread's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/text_out.h"
#include "lists/neighbor_list_file.h"
#include "lists/neighbor_list_reader.h"
#include "views/list_text_writers.h"

// Entries a block gathers before it is handed to a worker (a record is never
// split): a block's PAF is then a few megabytes.
constexpr size_t kDumpBlockEntries = 1 << 14;
// Blocks read, being formatted or waiting to be written, per worker thread:
// what bounds the memory.
constexpr size_t kDumpBlocksPerThread = 3;

// One record's lines, written into the TextOut the writer was made for.
// overlaps[i] belongs to neighbors[i] (all checked already).
using RecordLines = std::function<void(uint32_t readid, const ListEntries& neighbors,
                                       const std::vector<EntryOverlap>& overlaps)>;
// A worker's record writer into its own text; called once per worker,
// before the list is read, in the calling thread.
using MakeRecordLines = std::function<RecordLines(TextOut& text)>;

struct DumpThreads {
  unsigned threads = 2;                     // worker threads
  size_t blockEntries = kDumpBlockEntries;  // a block's entries at least (bar the last)
};

// Reads the whole list (a reader thread: each record checked as
// NeighborListReader does), measures every entry's overlap with geometry
// (the workers), writes each record's lines through a worker's RecordLines,
// and the blocks' texts into out in file order (this thread). Faults come
// out as the one-thread dump gives them: the first in file order (a record
// the reader refuses, or an entry geometry refuses) is thrown here once
// every thread has stopped, after the blocks before it were written. A
// failed write of out stops the threads the same way.
void dumpListInThreads(NeighborListReader& list, const ListEntryChecks& geometry, const MakeRecordLines& make,
                       const DumpThreads& how, TextOut& out);
