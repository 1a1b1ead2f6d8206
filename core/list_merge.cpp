#include "list_merge.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr size_t E = kListEntrySize;

// Walks the candidates (entries c[j..n)) whose neighbor is already held in
// m[i..held) at the same offset, leaving i and j at the first candidate that
// is not held or is held at another offset. Kept apart so that the hot loop
// has its registers to itself.
[[gnu::noinline]] void walkHeld(const unsigned char* m, size_t held, const unsigned char* c,
                                uint32_t n, size_t& iOut, uint32_t& jOut) {
  size_t i = iOut;
  uint32_t j = jOut;
  for (; j < n; ++j) {
    const uint32_t id = listEntryNeighbor(c + E * j);
    while (i < held && listEntryNeighbor(m + E * i) < id) ++i;
    if (i == held || listEntryNeighbor(m + E * i) != id || m[E * i + 4] != c[E * j + 4]) break;
    ++i;
  }
  iOut = i;
  jOut = j;
}

// Number of leading entries that a and b (n entries each) hold byte for
// byte alike, compared eight bytes at a time.
size_t samePrefix(const unsigned char* a, const unsigned char* b, size_t n) {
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

void ListMerger::Entries::reserve(size_t n) {
  if (bytes.size() < E * n) bytes.resize(std::max(E * n, 2 * bytes.size()));
}

ListMerger::ListMerger(const std::vector<int>& lengths, const std::vector<NeighborSetLoader*>& inputs)
    : lengths_(lengths), inputs_(inputs) {
  for (const NeighborSetLoader* input : inputs) checks_.emplace_back(input->path(), lengths);
}

NeighborEntries ListMerger::mergeRead(uint32_t readid) {
  merged_.count = 0;
  const int readLength = lengths_[readid];
  for (uint32_t input = 0; input < inputs_.size(); ++input) {
    const NeighborEntries candidates = inputs_[input]->view(readid);
    if (candidates.empty()) continue;
    // Every entry, also one met alone, must be an alignment of its reads;
    // checked as its input answers, so errors come in input order.
    for (uint32_t j = 0; j < candidates.count; ++j)
      checks_[input].check(readid, candidates.id(j), candidates.info(j));
    mergeInput(candidates, readLength);
  }
  return NeighborEntries{merged_.bytes.data(), merged_.count};
}

void ListMerger::mergeInput(const NeighborEntries& nn, int readLength) {
  const size_t held = merged_.count;
  merged_.reserve(held + nn.count);
  if (held == 0) {
    std::memcpy(merged_.bytes.data(), nn.data, E * nn.count);
    merged_.count = nn.count;
    return;
  }
  // The inputs mostly list the same neighbors: resolve in place until the
  // first neighbor not yet held, then merge the rest into scratch.
  unsigned char* m = merged_.bytes.data();
  size_t i = samePrefix(m, nn.data, std::min<size_t>(held, nn.count));
  uint32_t j = static_cast<uint32_t>(i);
  for (;;) {
    walkHeld(m, held, nn.data, nn.count, i, j);
    if (j == nn.count || i == held || listEntryNeighbor(m + E * i) != nn.id(j)) break;
    resolve(merged_, i, nn, j, readLength);
    ++i;
    ++j;
  }
  if (j == nn.count) return;

  scratch_.reserve(held + nn.count);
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
      if (out[E * (k - 1) + 4] != nn.entry(j)[4]) resolve(scratch_, k - 1, nn, j, readLength);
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
  unsigned char* stored = merged.bytes.data() + E * k;
  const NeighborInfo storedInfo = listEntryInfo(stored);
  const NeighborInfo candidate = candidates.info(j);
  if (storedInfo.offset == candidate.offset) return;
  if (candidate.isBetter(storedInfo, readLength, lengths_[candidates.id(j)]))
    std::memcpy(stored + 4, candidates.entry(j) + 4, 2);
}

void mergeLists(const std::vector<int>& lengths, const std::vector<NeighborSetLoader*>& inputs,
                uint32_t first, uint32_t end, NeighborSetDumper& out) {
  ListMerger merger(lengths, inputs);
  for (uint32_t readid = first; readid < end; ++readid) {
    const NeighborEntries merged = merger.mergeRead(readid);
    out.dumpEntries(readid, merged.data, merged.count);
  }
}
