// The lists of a split scan, written in threads: each pair of reads is kept
// at one of its reads only (its smaller one in the range), and every read's
// list gathers its own entries and the mirrors of those kept at its
// partners. The bytes are those of a walk over the reads in one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "lists/neighbor_list_file.h"
#include "lists/neighbor_list_writer.h"

// A read's kept entries in ascending partner order (null and size 0 when it
// has none). Called from several threads at once.
using KeptEntries = std::function<const unsigned char*(uint32_t id, uint32_t& size)>;

// Reads whose records a thread formats at a time: a few megabytes of list.
constexpr uint32_t kMirroredReadsPerPiece = 1 << 14;

// Writes the lists of reads [first, end) to out and closes it, each read's
// entries ascending: its partners below first (kept in its own entries),
// the mirrors of the entries kept at partners in [first, id), then its own
// from id on (a read keeps no partner in [first, id)). Uses up to `threads`
// threads, each formatting readsPerPiece reads at a time; out is written
// by one thread at a time, beside the formatting of the next pieces.
// With a cap (not 0), a read whose list would hold more entries than that
// stops it before anything is written: false, and out is left open.
template <ListLayout L>
bool writeMirroredLists(uint32_t first, uint32_t end, const KeptEntries& kept, unsigned threads,
                        NeighborSetDumper& out, uint32_t readsPerPiece = kMirroredReadsPerPiece, uint32_t cap = 0);

// The lists of all n reads written as writeMirroredLists(0, n) writes them,
// cut by read id: outs[i] gets the reads [cuts[i], cuts[i + 1]) (cuts
// ascending from 0 to n, one more than outs), and each is closed.
template <ListLayout L>
bool writeMirroredRanges(uint32_t n, const KeptEntries& kept, unsigned threads, const std::vector<uint32_t>& cuts,
                         const std::vector<NeighborSetDumper*>& outs, uint32_t readsPerPiece = kMirroredReadsPerPiece);
