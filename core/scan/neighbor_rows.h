// The rows a walk of the k-mer table keeps, one per read: in one block of a
// BlockPool, the read's length (int32), the number of its neighbors
// (uint32) and its neighbors in ascending id, laid out as the entries of
// the list file written (six bytes classic, eight wide). The layout is a
// template parameter, so that classic rows keep their constant stride.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "base/block_pool.h"
#include "base/le_bytes.h"
#include "lists/neighbor_info.h"
#include "lists/neighbor_list_file.h"

// Reads of a range, in blocks of 2^blockBits handed round robin to the
// threads of a split walk.
inline uint32_t ownerOfRead(uint32_t offsetInRange, unsigned blockBits, uint32_t threads) {
  return (offsetInRange >> blockBits) % threads;
}

template <ListLayout L>
class NeighborRows {
 public:
  using Info = std::conditional_t<L == ListLayout::Wide, WideNeighborInfo, NeighborInfo>;
  static constexpr size_t kEntrySize = listEntrySize(L);
  // The most mismatches an entry holds.
  static constexpr int kMaxNErr = Info::MaxNErr;

  // Rows for the reads [base, base + size), kept in slots: the reads in
  // blocks of 2^blockBits, each block that has rows at the next free run of
  // slots. With threads > 0 only the blocks of thread `index` (ownerOfRead)
  // have rows; else every block, and a read's slot is its place in the range.
  NeighborRows(uint32_t base, uint32_t size, unsigned blockBits, uint32_t threads = 0, uint32_t index = 0)
      : base_(base), size_(size), blockBits_(blockBits), blockMask_((1u << blockBits) - 1) {
    const uint32_t blocks = static_cast<uint32_t>((uint64_t{size} + blockMask_) >> blockBits_);
    blockSlot_.assign(blocks, kNoSlots);
    for (uint32_t b = 0; b < blocks; ++b) {
      if (threads > 0 && ownerOfRead(b << blockBits_, blockBits_, threads) != index) continue;
      blockSlot_[b] = static_cast<uint32_t>(slotBlock_.size()) << blockBits_;
      slotBlock_.push_back(b);
    }
    rows_.assign(static_cast<size_t>(slotBlock_.size()) << blockBits_, nullptr);
  }

  // Whether id is a read of [base, base + size); whether it has a row.
  bool inWholeRange(uint32_t id) const { return id - base_ < size_; }
  bool holds(uint32_t id) const {
    const uint32_t rel = id - base_;
    return rel < size_ && blockSlot_[rel >> blockBits_] != kNoSlots;
  }
  uint32_t slotOf(uint32_t id) const {
    const uint32_t rel = id - base_;
    return blockSlot_[rel >> blockBits_] + (rel & blockMask_);
  }
  uint32_t idOfSlot(size_t slot) const {
    return base_ + (slotBlock_[slot >> blockBits_] << blockBits_) + static_cast<uint32_t>(slot & blockMask_);
  }
  size_t slots() const { return rows_.size(); }

  // A read's row, null until newRow. By slot: a read's slot is its id when
  // the rows are every read's from 0, unsplit.
  unsigned char*& atSlot(size_t slot) { return rows_[slot]; }
  const unsigned char* atSlot(size_t slot) const { return rows_[slot]; }
  unsigned char*& rowOf(uint32_t id) { return rows_[slotOf(id)]; }
  const unsigned char* rowOf(uint32_t id) const { return rows_[slotOf(id)]; }

  // A row without neighbors for read id of `length` bases: room for a few
  // when it keeps a map, none when it does not (olaptune, outside its range).
  unsigned char* newRow(uint32_t id, int32_t length, bool keepsMap) {
    unsigned char* row = pool_.allocate(keepsMap ? 1 : 0);
    std::memcpy(row, &length, 4);
    setSize(row, 0);
    return rowOf(id) = row;
  }

  static int32_t length(const unsigned char* row) {
    int32_t v;
    std::memcpy(&v, row, 4);
    return v;
  }
  static uint32_t size(const unsigned char* row) {
    uint32_t v;
    std::memcpy(&v, row + 4, 4);
    return v;
  }
  static bool isFull(const unsigned char* row) { return size(row) > kMaxNeighbors; }

  static unsigned char* entryAt(unsigned char* row, uint32_t i) { return row + kHeader + kEntrySize * i; }
  static const unsigned char* entryAt(const unsigned char* row, uint32_t i) { return row + kHeader + kEntrySize * i; }
  static uint32_t entryId(const unsigned char* entry) { return load_u32(entry); }
  static int entryOffset(const unsigned char* entry) {
    if constexpr (L == ListLayout::Wide)
      return load_i16(entry + 4);
    else
      return static_cast<int8_t>(entry[4]);
  }
  static WideNeighborInfo entryInfo(const unsigned char* entry) {
    if constexpr (L == ListLayout::Wide)
      return wideListEntryInfo(entry);
    else
      return listEntryInfo(entry);
  }
  // Whether the entry at `at` is id's; whether it is id's at this offset
  // (an alignment stored already, found first: testing it again could not
  // improve on it).
  static bool isAt(const unsigned char* row, uint32_t at, uint32_t id) {
    return at < size(row) && entryId(entryAt(row, at)) == id;
  }
  static bool holdsAt(const unsigned char* row, uint32_t at, uint32_t id, long long offset) {
    return isAt(row, at, id) && entryOffset(entryAt(row, at)) == offset;
  }
  // The place of the first entry whose id is not below id.
  static uint32_t lowerBound(const unsigned char* row, uint32_t id) {
    uint32_t lo = 0, hi = size(row);
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (entryId(entryAt(row, mid)) < id)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  // Stores the entry (id, info) in read's row at `at`, where id stands
  // (found) or would go (not found); the block may move. Whether the entry
  // is new.
  bool store(uint32_t read, uint32_t at, bool found, uint32_t id, WideNeighborInfo info) {
    unsigned char* row = rowOf(read);
    const uint32_t n = size(row);
    if (!found) {
      const unsigned sizeClass = classFor(n);
      if (n == capacityOf(sizeClass)) {
        // Full block: move to one of the next class, leaving the gap at `at`.
        unsigned char* grown = pool_.allocate(sizeClass + 1);
        std::memcpy(grown, row, kHeader + kEntrySize * at);
        std::memcpy(entryAt(grown, at + 1), entryAt(row, at), kEntrySize * (n - at));
        pool_.release(row, sizeClass);
        rowOf(read) = row = grown;
      } else {
        std::memmove(entryAt(row, at + 1), entryAt(row, at), kEntrySize * (n - at));
      }
      setSize(row, n + 1);
    }
    if constexpr (L == ListLayout::Wide)
      storeWideListEntry(entryAt(row, at), id, info);
    else
      storeListEntry(entryAt(row, at), id, NeighborInfo(info.offset, info.nerr));
    return !found;
  }
  // The same where id's place is not known.
  bool put(uint32_t read, uint32_t id, WideNeighborInfo info) {
    const unsigned char* row = rowOf(read);
    const uint32_t at = lowerBound(row, id);
    return store(read, at, isAt(row, at, id), id, info);
  }

  // Asks for the rows of the reads some records of a k-mer's records ahead;
  // left is the number of bytes from record to the end of the range's
  // records. The reads of successive k-mers lie anywhere in memory, and
  // waiting for each one's block in turn would dominate the walk: first
  // their places in the slots are asked for, and later, once those have
  // arrived, the blocks themselves. Always inlined: a call of its own has
  // no effect the compiler must keep, so it was dropped as dead code.
  [[gnu::always_inline]] inline void prefetchAhead(const unsigned char* record, unsigned long long left) const {
    constexpr unsigned long long kRowAhead = 64, kBlockAhead = 32;
    static_assert(kRowAhead > kBlockAhead);
    // Both records ahead must lie inside the range (and so inside the file).
    if (left < 8 * (kRowAhead + 1)) return;
    const uint32_t rowId = load_u32(record + 8 * kRowAhead);
    if (holds(rowId)) __builtin_prefetch(&rows_[slotOf(rowId)]);
    const uint32_t blockId = load_u32(record + 8 * kBlockAhead);
    if (holds(blockId)) __builtin_prefetch(rows_[slotOf(blockId)]);
  }

  // The rows that hold more than kMaxNeighbors entries.
  uint64_t fullRows() const {
    uint64_t n = 0;
    for (const unsigned char* row : rows_)
      if (row && isFull(row)) ++n;
    return n;
  }

 private:
  static constexpr size_t kHeader = 8;  // length, size; the entries from byte 8 on
  static constexpr uint32_t kNoSlots = UINT32_MAX;

  static void setSize(unsigned char* row, uint32_t n) { std::memcpy(row + 4, &n, 4); }
  // Entries a block of the pool's class holds.
  static uint64_t capacityOf(unsigned sizeClass) { return (BlockPool::bytesOf(sizeClass) - kHeader) / kEntrySize; }
  // The class of a map-keeping read's block with n entries: the smallest
  // that holds them, from 16 bytes on (blocks grow to the next class when
  // full). Small first blocks keep runs over narrow hash ranges small, where
  // reads gain few neighbors. Blocks up to 64 bytes (nine classic, seven
  // wide neighbors) lie within one cache line, so that for most reads one
  // line serves both the checks before the pairs and the pair loop.
  static unsigned classFor(uint64_t n) {
    unsigned c = 1;
    while (capacityOf(c) < n) ++c;
    return c;
  }

  BlockPool pool_;
  std::vector<unsigned char*> rows_;  // per slot: its read's block, null until the read is met
  uint32_t base_, size_;
  unsigned blockBits_;
  uint32_t blockMask_;
  std::vector<uint32_t> blockSlot_;  // per block of the range: its first slot, or kNoSlots
  std::vector<uint32_t> slotBlock_;  // per run of slots: its block
};
