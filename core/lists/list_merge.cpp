#include "lists/list_merge.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Entry size and offset comparison of a layout, fixed at compile time so
// that the classic merge keeps its constant strides.
template <ListLayout L>
struct Layout {
  static constexpr size_t E = listEntrySize(L);
  // Whether two entries hold the same offset: the same offset bytes.
  static bool sameOffset(const unsigned char* a, const unsigned char* b) {
    if constexpr (L == ListLayout::Wide)
      return a[4] == b[4] && a[5] == b[5];
    else
      return a[4] == b[4];
  }
};

// Walks the candidates (entries c[j..n)) whose neighbor is already held in
// m[i..held) at the same offset, leaving i and j at the first candidate that
// is not held or is held at another offset. Kept apart so that the hot loop
// has its registers to itself.
template <ListLayout L>
[[gnu::noinline]] void walkHeld(const unsigned char* m, size_t held, const unsigned char* c,
                                uint32_t n, size_t& iOut, uint32_t& jOut) {
  constexpr size_t E = Layout<L>::E;
  size_t i = iOut;
  uint32_t j = jOut;
  for (; j < n; ++j) {
    const uint32_t id = listEntryNeighbor(c + E * j);
    while (i < held && listEntryNeighbor(m + E * i) < id) ++i;
    if (i == held || listEntryNeighbor(m + E * i) != id || !Layout<L>::sameOffset(m + E * i, c + E * j)) break;
    ++i;
  }
  iOut = i;
  jOut = j;
}

// Number of leading entries that a and b (n entries each) hold byte for
// byte alike, compared eight bytes at a time.
template <ListLayout L>
size_t samePrefix(const unsigned char* a, const unsigned char* b, size_t n) {
  constexpr size_t E = Layout<L>::E;
  const size_t bytes = E * n;
  size_t k = 0;
  for (; k + 8 <= bytes; k += 8) {
    const uint64_t x = load_u64(a + k) ^ load_u64(b + k);
    if (x != 0) return (k + static_cast<size_t>(__builtin_ctzll(x)) / 8) / E;
  }
  for (; k < bytes; ++k)
    if (a[k] != b[k]) break;
  return k / E;
}

}  // namespace

void ListMerger::Entries::reserve(size_t n, size_t entrySize) {
  if (bytes.size() < entrySize * n) bytes.resize(std::max(entrySize * n, 2 * bytes.size()));
}

ListMerger::ListMerger(const std::vector<int>& lengths, const std::vector<NeighborSetLoader*>& inputs)
    : lengths_(lengths), inputs_(inputs) {
  for (NeighborSetLoader* input : inputs) {
    checks_.emplace_back(input->path(), lengths);
    // One wide input makes the merge wide: its offsets may not fit a byte.
    if (input->layout() == ListLayout::Wide) layout_ = ListLayout::Wide;
  }
}

NeighborEntries ListMerger::mergeRead(uint32_t readid) {
  merged_.count = 0;
  const int readLength = lengths_[readid];
  for (uint32_t input = 0; input < inputs_.size(); ++input) {
    NeighborEntries candidates = inputs_[input]->view(readid);
    if (candidates.empty()) continue;
    // Every entry, also one met alone, must be an alignment of its reads;
    // checked as its input answers, so errors come in input order.
    for (uint32_t j = 0; j < candidates.count; ++j)
      checks_[input].check(readid, candidates.id(j), candidates.info(j));
    if (candidates.layout != layout_) candidates = widen(candidates);
    if (layout_ == ListLayout::Wide)
      mergeInput<ListLayout::Wide>(candidates, readLength);
    else
      mergeInput<ListLayout::Classic>(candidates, readLength);
  }
  return NeighborEntries{merged_.bytes.data(), merged_.count, layout_};
}

NeighborEntries ListMerger::widen(const NeighborEntries& classic) {
  widened_.reserve(classic.count, kWideListEntrySize);
  for (uint32_t j = 0; j < classic.count; ++j)
    storeWideListEntry(widened_.bytes.data() + kWideListEntrySize * j, classic.id(j), classic.info(j));
  return NeighborEntries{widened_.bytes.data(), classic.count, ListLayout::Wide};
}

template <ListLayout L>
void ListMerger::mergeInput(const NeighborEntries& nn, int readLength) {
  constexpr size_t E = Layout<L>::E;
  const size_t held = merged_.count;
  merged_.reserve(held + nn.count, E);
  if (held == 0) {
    std::memcpy(merged_.bytes.data(), nn.data, E * nn.count);
    merged_.count = nn.count;
    return;
  }
  // The inputs mostly list the same neighbors: resolve in place until the
  // first neighbor not yet held, then merge the rest into scratch.
  unsigned char* m = merged_.bytes.data();
  size_t i = samePrefix<L>(m, nn.data, std::min<size_t>(held, nn.count));
  uint32_t j = static_cast<uint32_t>(i);
  for (;;) {
    walkHeld<L>(m, held, nn.data, nn.count, i, j);
    if (j == nn.count || i == held || listEntryNeighbor(m + E * i) != nn.id(j)) break;
    resolve(merged_, i, nn, j, readLength);
    ++i;
    ++j;
  }
  if (j == nn.count) return;

  scratch_.reserve(held + nn.count, E);
  unsigned char* out = scratch_.bytes.data();
  std::memcpy(out, m, E * i);
  size_t k = i;
  auto take = [&](const unsigned char* entry) {
    std::memcpy(out + E * k, entry, E);
    ++k;
  };
  while (i < held || j < nn.count) {
    if (j == nn.count || (i < held && listEntryNeighbor(m + E * i) < nn.id(j))) {
      take(m + E * i);
      ++i;
    } else if (i == held || nn.id(j) < listEntryNeighbor(m + E * i)) {
      take(nn.entry(j));
      ++j;
    } else {
      take(m + E * i);
      if (!Layout<L>::sameOffset(out + E * (k - 1), nn.entry(j))) resolve(scratch_, k - 1, nn, j, readLength);
      ++i;
      ++j;
    }
  }
  scratch_.count = static_cast<uint32_t>(k);
  std::swap(merged_, scratch_);
}

// Entry k of merged meets candidate j at another offset: the same offset
// keeps the stored alignment whatever its mismatch count, another offset
// replaces it only with a strictly lower mismatch rate.
[[gnu::noinline]] void ListMerger::resolve(Entries& merged, size_t k, const NeighborEntries& candidates,
                                           uint32_t j, int readLength) const {
  const size_t E = candidates.entrySize();
  unsigned char* stored = merged.bytes.data() + E * k;
  const WideNeighborInfo storedInfo = listEntryInfo(stored, layout_);
  const WideNeighborInfo candidate = candidates.info(j);
  if (storedInfo.offset == candidate.offset) return;
  // Offset and mismatch count, the entry's bytes after the neighbor id.
  if (candidate.isBetter(storedInfo, readLength, lengths_[candidates.id(j)]))
    std::memcpy(stored + 4, candidates.entry(j) + 4, E - 4);
}

void mergeLists(const std::vector<int>& lengths, const std::vector<NeighborSetLoader*>& inputs,
                uint32_t first, uint32_t end, NeighborSetDumper& out) {
  ListMerger merger(lengths, inputs);
  out.setLayout(merger.layout());
  for (uint32_t readid = first; readid < end; ++readid) {
    const NeighborEntries merged = merger.mergeRead(readid);
    out.dumpEntries(readid, merged.data, merged.count);
  }
}

bool mergeListsCapped(const std::vector<int>& lengths, const std::vector<NeighborSetLoader*>& inputs, uint32_t first,
                      uint32_t end, NeighborSetDumper& out, uint32_t cap, uint32_t& overCap) {
  ListMerger merger(lengths, inputs);
  out.setLayout(merger.layout());
  for (uint32_t readid = first; readid < end; ++readid) {
    const NeighborEntries merged = merger.mergeRead(readid);
    if (merged.count > cap) {
      overCap = readid;
      return false;
    }
    out.dumpEntries(readid, merged.data, merged.count);
  }
  return true;
}
