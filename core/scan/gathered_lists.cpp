#include "scan/gathered_lists.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/side_by_side.h"

namespace {

// Where each chunk of reads starts, from the reads' counts; the total last.
std::vector<uint64_t> chunkStarts(const std::vector<uint32_t>& count, unsigned chunkBits) {
  const size_t n = count.size();
  std::vector<uint64_t> start(((n + (size_t{1} << chunkBits) - 1) >> chunkBits) + 1, 0);
  uint64_t total = 0;
  for (size_t id = 0; id < n; ++id) {
    if ((id & ((size_t{1} << chunkBits) - 1)) == 0) start[id >> chunkBits] = total;
    total += count[id];
  }
  start.back() = total;
  return start;
}

}  // namespace

template <ListLayout L>
void GatheredLists<L>::add(const KeptEntries& kept, unsigned threads) {
  constexpr size_t entry = listEntrySize(L);
  const uint32_t n = static_cast<uint32_t>(lengths_.size());
  Run run;
  run.count.resize(n);
  for (uint32_t id = 0; id < n; ++id) kept(id, run.count[id]);
  run.chunkStart = chunkStarts(run.count, kChunkBits);
  run.bytes.reset(new unsigned char[run.chunkStart.back() * entry]);
  const size_t chunks = run.chunkStart.size() - 1;
  runSideBySide(chunks, threads, [&](size_t c) {
    unsigned char* to = run.bytes.get() + run.chunkStart[c] * entry;
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(n, uint64_t{c + 1} << kChunkBits));
    for (uint32_t id = static_cast<uint32_t>(c << kChunkBits); id < end; ++id) {
      uint32_t size = 0;
      const unsigned char* e = kept(id, size);
      if (size == 0) continue;
      std::memcpy(to, e, size * entry);
      to += size * entry;
    }
  });
  runs_.push_back(std::move(run));
}

template <ListLayout L>
void GatheredLists<L>::merge(unsigned threads) {
  constexpr size_t entry = listEntrySize(L);
  const uint32_t n = static_cast<uint32_t>(lengths_.size());
  // Room for every run's entries, a read's where they all fit: a partner
  // met in several runs leaves a little of it unused.
  std::vector<uint32_t> room(n, 0);
  for (const Run& r : runs_)
    for (uint32_t id = 0; id < n; ++id) room[id] += r.count[id];
  const std::vector<uint64_t> chunkStart = chunkStarts(room, kChunkBits);
  merged_.reset(new unsigned char[std::max<uint64_t>(chunkStart.back(), 1) * entry]);
  at_.assign(n, 0);
  size_.assign(n, 0);
  const size_t chunks = chunkStart.size() - 1;
  runSideBySide(chunks, threads, [&](size_t c) {
    struct Head {
      const unsigned char* at;
      const unsigned char* end;
    };
    std::vector<Head> heads;
    std::vector<const unsigned char*> runAt(runs_.size());
    for (size_t k = 0; k < runs_.size(); ++k) runAt[k] = runs_[k].bytes.get() + runs_[k].chunkStart[c] * entry;
    uint64_t next = chunkStart[c];
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(n, uint64_t{c + 1} << kChunkBits));
    for (uint32_t id = static_cast<uint32_t>(c << kChunkBits); id < end; ++id) {
      // The runs with entries for this read, in run order.
      heads.clear();
      for (size_t k = 0; k < runs_.size(); ++k) {
        const uint32_t size = runs_[k].count[id];
        if (size == 0) continue;
        heads.push_back({runAt[k], runAt[k] + size * entry});
        runAt[k] += size * entry;
      }
      at_[id] = next;
      unsigned char* out = merged_.get() + next * entry;
      unsigned char* const first = out;
      if (heads.size() == 1) {
        const size_t bytes = static_cast<size_t>(heads[0].end - heads[0].at);
        std::memcpy(out, heads[0].at, bytes);
        out += bytes;
      }
      while (heads.size() > 1) {
        uint32_t partner = UINT32_MAX;
        for (const Head& h : heads) partner = std::min(partner, listEntryNeighbor(h.at));
        const unsigned char* best = nullptr;
        WideNeighborInfo bestInfo;
        for (Head& h : heads) {
          if (listEntryNeighbor(h.at) != partner) continue;
          const WideNeighborInfo info = listEntryInfo(h.at, L);
          if (!best || info.isBetter(bestInfo, lengths_[id], lengths_[partner])) {
            best = h.at;
            bestInfo = info;
          }
          h.at += entry;
        }
        std::memcpy(out, best, entry);
        out += entry;
        heads.erase(std::remove_if(heads.begin(), heads.end(), [](const Head& h) { return h.at == h.end; }),
                    heads.end());
        if (heads.size() == 1) {
          const size_t bytes = static_cast<size_t>(heads[0].end - heads[0].at);
          std::memcpy(out, heads[0].at, bytes);
          out += bytes;
        }
      }
      size_[id] = static_cast<uint32_t>((out - first) / entry);
      next += room[id];
    }
  });
  runs_.clear();
}

template class GatheredLists<ListLayout::Classic>;
template class GatheredLists<ListLayout::Wide>;
