/*
 * Gathers each read's neighbor entries over several runs and merges them into one list per read,
 * with one entry per partner. add() packs a run into chunks of consecutive read ids, and merge()
 * walks the same chunk of all runs side by side, then lets the runs go. Both work in parallel by
 * chunk; a chunk's buffers and its reads' places are written by one task only, so no locks are
 * needed.
 */
#include "scan/gathered_lists.h"

#include <algorithm>
#include <cstring>

#include "base/parallel_for.h"

namespace {

// Seven bits a byte, lowest first, the top bit set on all but the last byte: 300 becomes AC 02,
// and a count below 128 takes one byte.
void putVarint(std::vector<unsigned char>& out, uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<unsigned char>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<unsigned char>(v));
}

uint32_t takeVarint(const unsigned char*& at) {
  uint32_t v = 0;
  for (unsigned shift = 0;; shift += 7) {
    const unsigned char c = *at++;
    v |= static_cast<uint32_t>(c & 0x7F) << shift;
    if (!(c & 0x80)) return v;
  }
}

}  // namespace

// Calls kept twice for each id, from several threads at once. Both calls must give the same size,
// as the first pass sizes the buffer that the second one fills.
template <ListLayout L>
void GatheredLists<L>::add(const KeptEntries& kept, unsigned threads) {
  constexpr size_t entry = listEntrySize(L);
  const uint32_t n = static_cast<uint32_t>(lengths_.size());
  Run run;
  run.chunks.resize(chunks());
  parallelFor(chunks(), threads, [&](size_t c) {
    const uint32_t first = static_cast<uint32_t>(c << kChunkBits);
    // Reckoned in 64 bits, so that the end of the last chunk cannot wrap around before it is cut
    // to n.
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(n, uint64_t{first} + (1u << kChunkBits)));
    std::vector<unsigned char> counts;
    uint64_t entries = 0;
    for (uint32_t id = first; id < end; ++id) {
      uint32_t size = 0;
      kept(id, size);
      putVarint(counts, size);
      entries += size;
    }
    // A chunk without entries stores not even its counts; merge() knows it by entries being 0.
    if (entries == 0) return;
    Chunk& chunk = run.chunks[c];
    chunk.countBytes = static_cast<uint32_t>(counts.size());
    chunk.entries = entries;
    chunk.bytes.reset(new unsigned char[counts.size() + entries * entry]);
    std::memcpy(chunk.bytes.get(), counts.data(), counts.size());
    unsigned char* to = chunk.bytes.get() + counts.size();
    for (uint32_t id = first; id < end; ++id) {
      uint32_t size = 0;
      const unsigned char* e = kept(id, size);
      if (size == 0) continue;
      std::memcpy(to, e, size * entry);
      to += size * entry;
    }
  });
  runs_.push_back(std::move(run));
}

// Within a run, each read's entries must be in ascending order of partner, as only the front
// entries are compared. at_ and size_ count entries, not bytes, and at_ starts from the read's own
// chunk.
template <ListLayout L>
void GatheredLists<L>::merge(unsigned threads) {
  constexpr size_t entry = listEntrySize(L);
  const uint32_t n = static_cast<uint32_t>(lengths_.size());
  merged_.clear();
  merged_.resize(chunks());
  at_.assign(n, 0);
  size_.assign(n, 0);
  parallelFor(chunks(), threads, [&](size_t c) {
    const uint32_t first = static_cast<uint32_t>(c << kChunkBits);
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(n, uint64_t{first} + (1u << kChunkBits)));
    // Room for every run's entries of the chunk: a partner met in several
    // runs leaves a little of it unused.
    uint64_t room = 0;
    for (const Run& r : runs_) room += r.chunks[c].entries;
    if (room == 0) return;
    merged_[c].reset(new unsigned char[room * entry]);
    unsigned char* const chunk = merged_[c].get();
    unsigned char* out = chunk;
    struct Head {
      const unsigned char* at;
      const unsigned char* end;
    };
    std::vector<Head> heads;
    // Per run with entries in the chunk: where its next count and its
    // next entries are.
    struct Cursor {
      const unsigned char* count;
      const unsigned char* entries;
    };
    std::vector<Cursor> cursors;
    for (const Run& r : runs_) {
      const Chunk& k = r.chunks[c];
      if (k.entries > 0) cursors.push_back({k.bytes.get(), k.bytes.get() + k.countBytes});
    }
    auto copyRest = [&](const Head& h) {
      const size_t bytes = static_cast<size_t>(h.end - h.at);
      std::memcpy(out, h.at, bytes);
      out += bytes;
    };
    for (uint32_t id = first; id < end; ++id) {
      // The runs with entries for this read, in run order.
      heads.clear();
      for (Cursor& k : cursors) {
        // A count is stored for every read of the chunk, zeros too, so one must be taken for each
        // id or the cursor falls out of step.
        const uint32_t size = takeVarint(k.count);
        if (size == 0) continue;
        heads.push_back({k.entries, k.entries + size * entry});
        k.entries += size * entry;
      }
      unsigned char* const start = out;
      at_[id] = static_cast<uint32_t>((start - chunk) / entry);
      // With partners 3, 7 in one run and 3, 9 in another, 3 is written once and both heads move
      // on; 7 empties the first head, and 9 is copied as the rest. That makes 3 entries in room
      // for 4.
      while (heads.size() > 1) {
        uint32_t partner = UINT32_MAX;
        for (const Head& h : heads) partner = std::min(partner, listEntryNeighbor(h.at));
        const unsigned char* best = nullptr;
        WideNeighborInfo bestInfo;
        for (Head& h : heads) {
          if (listEntryNeighbor(h.at) != partner) continue;
          const WideNeighborInfo info = listEntryInfo(h.at, L);
          // A later run's entry wins only when isBetter says so; otherwise the earlier run's
          // stays.
          if (!best || info.isBetter(bestInfo, lengths_[id], lengths_[partner])) {
            best = h.at;
            bestInfo = info;
          }
          h.at += entry;
        }
        std::memcpy(out, best, entry);
        out += entry;
        // Emptied heads must go before the next round, which reads the front entry of each.
        heads.erase(std::remove_if(heads.begin(), heads.end(), [](const Head& h) { return h.at == h.end; }),
                    heads.end());
      }
      if (heads.size() == 1) copyRest(heads[0]);
      size_[id] = static_cast<uint32_t>((out - start) / entry);
    }
    // Merged: the runs' entries of the chunk are not needed again.
    for (Run& r : runs_) r.chunks[c].bytes.reset();
  });
  runs_.clear();
}

// The member templates are defined in this file, so both layouts are instantiated here for other
// files to link against.
template class GatheredLists<ListLayout::Classic>;
template class GatheredLists<ListLayout::Wide>;
