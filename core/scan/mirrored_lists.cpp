#include "scan/mirrored_lists.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "base/ordered_pipeline.h"
#include "base/parallel_for.h"

namespace {

// Cuts [first, end) into n runs of reads with about the same number of
// kept entries whose partner lies above them: a read at x of the range
// keeps about (1 - x) of its pairs, so the runs grow along the range.
std::vector<uint32_t> balancedCuts(uint32_t first, uint32_t end, unsigned n) {
  std::vector<uint32_t> cuts(n + 1, end);
  const double reads = end - first;
  for (unsigned k = 0; k < n; ++k)
    cuts[k] = first + static_cast<uint32_t>(reads * (1.0 - std::sqrt(1.0 - static_cast<double>(k) / n)));
  cuts[0] = first;
  for (unsigned k = 1; k <= n; ++k) cuts[k] = std::max(cuts[k], cuts[k - 1]);
  return cuts;
}

constexpr unsigned kMaxPlacers = 8;

}  // namespace

namespace {

// writeMirroredLists into outs[i] for the reads [cuts[i], cuts[i + 1]).
template <ListLayout L>
bool writeMirrored(uint32_t first, uint32_t end, const KeptEntries& kept, unsigned threads,
                   const std::vector<uint32_t>& outCuts, const std::vector<NeighborSetDumper*>& outs,
                   uint32_t readsPerPiece, uint32_t cap) {
  constexpr size_t entry = listEntrySize(L);
  const uint32_t n = end - first;
  const unsigned workers = std::max(1u, std::min<unsigned>(threads, n == 0 ? 1 : n));
  // The mirrors are placed by at most kMaxPlacers runs of reads: each holds
  // a count per read of the range.
  const unsigned placers = std::min(workers, kMaxPlacers);
  const std::vector<uint32_t> cuts = balancedCuts(first, end, placers);
  readsPerPiece = std::max<uint32_t>(readsPerPiece, 1);

  // Per worker and partner: the mirrors the worker's run of reads gives the
  // partner. Then, per partner, where its mirrors start, and per worker
  // where its own go among them, so that each partner's mirrors come in
  // ascending id, as the walk in order puts them.
  std::vector<std::vector<uint32_t>> place(placers, std::vector<uint32_t>(n, 0));
  parallelFor(placers, placers, [&](size_t w) {
    std::vector<uint32_t>& count = place[w];
    for (uint32_t id = cuts[w]; id < cuts[w + 1]; ++id) {
      uint32_t size = 0;
      const unsigned char* e = kept(id, size);
      for (uint32_t i = 0; i < size; ++i) {
        const uint32_t partner = load_u32(e + entry * i);
        if (partner > id && partner < end) ++count[partner - first];
      }
    }
  });
  // The sums in a block of partners per worker: each block's own, then
  // the blocks' starts, then each partner's start.
  std::vector<uint64_t> start(static_cast<size_t>(n) + 1, 0);
  auto blockOf = [&](size_t b) {
    return std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(uint64_t{n} * b / workers),
                                         static_cast<uint32_t>(uint64_t{n} * (b + 1) / workers));
  };
  std::vector<uint64_t> blockStart(workers + 1, 0);
  parallelFor(workers, workers, [&](size_t b) {
    uint64_t inBlock = 0;
    for (uint32_t p = blockOf(b).first; p < blockOf(b).second; ++p) {
      uint32_t sum = 0;
      for (unsigned w = 0; w < placers; ++w) {
        const uint32_t c = place[w][p];
        place[w][p] = sum;
        sum += c;
      }
      inBlock += sum;
      start[p + 1] = inBlock;  // within the block, for now
    }
    blockStart[b + 1] = inBlock;
  });
  for (unsigned b = 0; b < workers; ++b) blockStart[b + 1] += blockStart[b];
  std::atomic<bool> pastCap{false};
  parallelFor(workers, workers, [&](size_t b) {
    for (uint32_t p = blockOf(b).first; p < blockOf(b).second; ++p) {
      start[p + 1] += blockStart[b];
      if (cap == 0) continue;
      uint32_t size = 0;
      kept(first + p, size);
      const uint64_t mirrors = start[p + 1] - (p == blockOf(b).first ? blockStart[b] : start[p]);
      if (size + mirrors > cap) pastCap.store(true, std::memory_order_relaxed);
    }
  });
  if (pastCap.load()) return false;
  // Not cleared first: every byte is written below, by the workers.
  const std::unique_ptr<unsigned char[]> mirrored(new unsigned char[start.back() * entry]);
  parallelFor(placers, placers, [&](size_t w) {
    std::vector<uint32_t>& next = place[w];
    for (uint32_t id = cuts[w]; id < cuts[w + 1]; ++id) {
      uint32_t size = 0;
      const unsigned char* e = kept(id, size);
      for (uint32_t i = 0; i < size; ++i, e += entry) {
        const uint32_t partner = load_u32(e);
        if (partner <= id || partner >= end) continue;
        unsigned char* m = mirrored.get() + entry * (start[partner - first] + next[partner - first]++);
        // Seen from the partner the offset is reversed (it fits both ways).
        if constexpr (L == ListLayout::Wide)
          storeWideListEntry(m, id, WideNeighborInfo(0, wideListEntryInfo(e).offset, wideListEntryInfo(e).nerr));
        else
          storeListEntry(m, id, NeighborInfo(0, listEntryInfo(e).offset, listEntryInfo(e).nerr));
      }
    }
  });
  std::vector<std::vector<uint32_t>>().swap(place);

  size_t closed = 0;  // outputs closed
  // The records, formatted by the workers a piece of reads each and
  // written in read order beside the formatting of the next pieces: two
  // pieces per worker in flight bound the memory.
  struct Piece {
    uint64_t from = 0, to = 0;  // reads
    std::vector<unsigned char> bytes;
  };
  uint64_t nextRead = first;
  // A piece ends where an output's reads do.
  size_t nextCut = 1;
  OrderedPipeline<Piece> pipeline(workers, 2 * size_t{workers});
  pipeline.run(
      [&](Piece& piece) {
        while (nextCut + 1 < outCuts.size() && outCuts[nextCut] <= nextRead) ++nextCut;
        piece.from = nextRead;
        piece.to = nextRead = std::min<uint64_t>({end, nextRead + readsPerPiece, uint64_t{outCuts[nextCut]}});
        return nextRead < end;
      },
      [&](Piece& piece, unsigned) {
        std::vector<unsigned char>& bytes = piece.bytes;
        bytes.clear();
        for (uint64_t r = piece.from; r < piece.to; ++r) {
          const uint32_t id = static_cast<uint32_t>(r);
          uint32_t size = 0;
          const unsigned char* e = kept(id, size);
          uint32_t below = 0;
          while (below < size && load_u32(e + entry * below) < first) ++below;
          const uint64_t mFrom = start[id - first], mTo = start[id - first + 1];
          const uint64_t total = size + (mTo - mFrom);
          if (total == 0) continue;
          const size_t at = bytes.size();
          bytes.resize(at + kListHeaderSize + total * entry);
          unsigned char* p = bytes.data() + at;
          storeListHeader(p, id, static_cast<uint32_t>(total));
          p += kListHeaderSize;
          p = std::copy(e, e + entry * below, p);
          p = std::copy(mirrored.get() + entry * mFrom, mirrored.get() + entry * mTo, p);
          std::copy(e + entry * below, e + entry * size, p);
        }
      },
      [&](Piece& piece) {
        // Pieces come in read order: the outputs before this one's are
        // complete.
        while (closed + 1 < outs.size() && outCuts[closed + 1] <= piece.from) outs[closed++]->close();
        outs[closed]->dumpRecords(piece.bytes.data(), piece.bytes.size());
      });
  for (; closed < outs.size(); ++closed) outs[closed]->close();
  return true;
}

}  // namespace

template <ListLayout L>
bool writeMirroredLists(uint32_t first, uint32_t end, const KeptEntries& kept, unsigned threads,
                        NeighborSetDumper& out, uint32_t readsPerPiece, uint32_t cap) {
  return writeMirrored<L>(first, end, kept, threads, {first, end}, {&out}, readsPerPiece, cap);
}

template <ListLayout L>
bool writeMirroredRanges(uint32_t n, const KeptEntries& kept, unsigned threads, const std::vector<uint32_t>& cuts,
                         const std::vector<NeighborSetDumper*>& outs, uint32_t readsPerPiece) {
  return writeMirrored<L>(0, n, kept, threads, cuts, outs, readsPerPiece, 0);
}

template bool writeMirroredLists<ListLayout::Classic>(uint32_t, uint32_t, const KeptEntries&, unsigned,
                                                      NeighborSetDumper&, uint32_t, uint32_t);
template bool writeMirroredLists<ListLayout::Wide>(uint32_t, uint32_t, const KeptEntries&, unsigned,
                                                   NeighborSetDumper&, uint32_t, uint32_t);
template bool writeMirroredRanges<ListLayout::Classic>(uint32_t, const KeptEntries&, unsigned,
                                                       const std::vector<uint32_t>&,
                                                       const std::vector<NeighborSetDumper*>&, uint32_t);
template bool writeMirroredRanges<ListLayout::Wide>(uint32_t, const KeptEntries&, unsigned,
                                                    const std::vector<uint32_t>&,
                                                    const std::vector<NeighborSetDumper*>&, uint32_t);
