#include "scan/table_walk.h"

#include <algorithm>
#include <utility>

#include "lists/neighbor_test.h"

template <ListLayout L>
TableWalk<L>::TableWalk(const MMAPReads& reads, WalkedReads bases, const ScanParams& params, ScanListener* listener)
    : reads_(reads),
      bases_(std::move(bases)),
      params_(params),
      walk_(params_, listener),
      rows_(0, static_cast<uint32_t>(reads.nRead), 12) {}

template <ListLayout L>
void TableWalk<L>::scan(const HashMMAP& kmers, uint32_t ihash_st) {
  walk_.walk(kmers, ihash_st, true, nullptr, [&](const KmerAt& kmer) {
    collect(kmers, kmer);
    const std::vector<Occurrence>& second = params_.readRange ? second_ : first_;
    walk_.startPairs(kmers, kmer);
    // A read can gain at most one neighbor per read of the k-mer. When none
    // can become full during this k-mer, the cap does not depend on the
    // order of the pairs, and only the order among the pairs of the same two
    // reads matters: the pairs can then be taken read by read.
    uint32_t largest = 0;
    for (const Occurrence& o : second) {
      const uint32_t size = Rows::size(rowOf(o.read));
      if (size <= kMaxNeighbors) largest = std::max(largest, size);
    }
    if (largest + second.size() <= kMaxNeighbors)
      pairByRead();
    else
      pairInOrder();
  });
}

template <ListLayout L>
void TableWalk<L>::collect(const HashMMAP& kmers, const KmerAt& kmer) {
  first_.clear();
  second_.clear();
  const uint32_t n = kmer.count;
  const unsigned char* record = kmer.records;
  const unsigned long long left = kmer.bytesLeft;
  for (uint32_t i = 0; i < n; ++i, record += 8) {
    rows_.prefetchAhead(record, left > 8ULL * i ? left - 8ULL * i : 0);
    const uint32_t id = checkedReadId(kmers, reads_, record, kmer.hashId);
    const uint32_t pos = load_u32(record + 4);
    const unsigned char* row = rowOf(id) ? rowOf(id) : rows_.newRow(id, bases_.lengths()[id], keepsMap(id));
    const int32_t length = Rows::length(row);
    if (pos >= static_cast<uint32_t>(length)) positionPastEnd(kmers, reads_, kmer.hashId, id, pos, length);
    const Occurrence occ{id, pos};
    // Reads that are full already take part in no new pair.
    if (!params_.readRange) {
      if (!Rows::isFull(row)) first_.push_back(occ);
    } else {
      if (keepsMap(id) && !Rows::isFull(row)) first_.push_back(occ);
      second_.push_back(occ);
    }
  }
}

template <ListLayout L>
void TableWalk<L>::pairInOrder() {
  // olapscan drops the same full reads from both sides, so one list serves.
  const std::vector<Occurrence>& second = params_.readRange ? second_ : first_;
  const bool ticking = walk_.ticking();
  for (size_t i = 0; i < first_.size(); ++i) {
    const Occurrence& a = first_[i];
    if (ticking) walk_.tick();
    for (const Occurrence& b : second) {
      // Each pair is examined from its smaller read; a read pairs with itself.
      if (b.read < a.read) continue;
      const unsigned char* rowA = rowOf(a.read);
      if (Rows::isFull(rowA)) break;
      if (!params_.readRange && Rows::isFull(rowOf(b.read))) continue;
      const uint32_t at = Rows::lowerBound(rowA, b.read);
      if (Rows::holdsAt(rowA, at, b.read, static_cast<long long>(a.pos) - b.pos)) continue;
      visit(a, b, at);
    }
  }
}

template <ListLayout L>
void TableWalk<L>::pairByRead() {
  // Sorted by read, keeping the file order of each read's occurrences, so
  // the pairs of two reads come in the order the file gives them, and the
  // neighbors of a first read can be walked alongside its sorted row.
  const std::vector<Occurrence>& second = params_.readRange ? second_ : first_;
  const size_t n = second.size();
  const Occurrence* occ = inReadOrder(second, order_, sorted_);

  size_t group = 0;  // first occurrence of the current first read
  for (size_t i = 0; i < n; ++i) {
    const Occurrence a = occ[i];
    if (i > 0 && occ[i - 1].read != a.read) group = i;
    // olapscan took full reads out already; olaptune pairs only the reads of
    // its range, and not when they are full.
    if (params_.readRange && (!keepsMap(a.read) || Rows::isFull(rowOf(a.read)))) continue;
    const unsigned char* rowA = rowOf(a.read);
    uint32_t size = Rows::size(rowA);
    uint32_t at = 0;
    for (size_t j = group; j < n; ++j) {
      const Occurrence b = occ[j];
      while (at < size && Rows::entryId(Rows::entryAt(rowA, at)) < b.read) ++at;
      // Most pairs were met before at the same offset: nothing to do.
      if (at < size && Rows::entryId(Rows::entryAt(rowA, at)) == b.read &&
          Rows::entryOffset(Rows::entryAt(rowA, at)) == static_cast<long long>(a.pos) - b.pos)
        continue;
      visit(a, b, at);
      rowA = rowOf(a.read);
      size = Rows::size(rowA);
    }
  }
}

template <ListLayout L>
void TableWalk<L>::visit(const Occurrence& a, const Occurrence& b, uint32_t at) {
  // A wrapped offset would describe another alignment, on one side of the
  // pair or on both.
  if (!Rows::Info::offsetStorable(a.pos, b.pos)) [[unlikely]] {
    unstorable(a, b);
    return;
  }
  const unsigned char* rowA = rowOf(a.read);
  const int lengthA = Rows::length(rowA), lengthB = Rows::length(rowOf(b.read));
  const Alignment al = alignmentAt(static_cast<long long>(a.pos) - b.pos, lengthA, lengthB);
  const int nerr = neighborTest(al, params_.h, params_.e, Rows::kMaxNErr, [&](int limit) {
    return bases_.mismatches(a.read, al.st1, b.read, al.st2, al.length, limit);
  });
  if (nerr < 0) {
    // More mismatches than an entry holds may still be within the bound.
    if (nerr == kNeighborPastEntry) [[unlikely]]
      unstorable(a, b);
    return;
  }
  const WideNeighborInfo ninfo(static_cast<int>(a.pos), static_cast<int>(b.pos), nerr);
  const bool seen = Rows::isAt(rowA, at, b.read);
  if (seen && !ninfo.isBetter(Rows::entryInfo(Rows::entryAt(rowA, at)), lengthA, lengthB)) return;

  rows_.store(a.read, at, seen, b.read, ninfo);
  // Seen from b the offset is reversed. For a read paired with itself this
  // overwrites the entry just stored.
  if (keepsMap(b.read)) rows_.put(b.read, a.read, WideNeighborInfo(static_cast<int>(b.pos), static_cast<int>(a.pos), nerr));
}

template <ListLayout L>
void TableWalk<L>::unstorable(const Occurrence& a, const Occurrence& b) {
  // A read against itself at another offset (a tandem repeat) is no pair of
  // reads; its own entry is stored at offset 0.
  if (a.read == b.read) return;
  const Alignment al =
      alignmentAt(static_cast<long long>(a.pos) - b.pos, Rows::length(rowOf(a.read)), Rows::length(rowOf(b.read)));
  if (al.length < params_.h) return;
  if (unstored_.empty()) unstored_.resize(rows_.slots());
  std::vector<uint32_t>& seconds = unstored_[a.read];
  const auto at = std::lower_bound(seconds.begin(), seconds.end(), b.read);
  // A pair is counted once: it need not be tested again.
  if (at != seconds.end() && *at == b.read) return;
  // No entry bounds the count here.
  if (neighborTest(al, params_.h, params_.e, al.length, [&](int limit) {
        return bases_.mismatches(a.read, al.st1, b.read, al.st2, al.length, limit);
      }) < 0)
    return;
  seconds.insert(at, b.read);
  ++unstoredCount_;
}

template <ListLayout L>
std::vector<uint64_t> TableWalk<L>::unstoredPairs() const {
  std::vector<uint64_t> keys;
  keys.reserve(unstoredCount_);
  for (size_t r = 0; r < unstored_.size(); ++r)
    for (uint32_t b : unstored_[r]) keys.push_back(std::min<uint64_t>(r, b) << 32 | std::max<uint64_t>(r, b));
  return keys;
}

template <ListLayout L>
void TableWalk<L>::write(NeighborSetDumper& out) const {
  const uint64_t first = params_.readRange ? params_.read_st : 0;
  const uint64_t last = params_.readRange ? std::min<uint64_t>(params_.read_ed, rows_.slots()) : rows_.slots();
  for (uint64_t r = first; r < last; ++r)
    if (const unsigned char* row = rows_.atSlot(r))
      out.dumpEntries(static_cast<uint32_t>(r), Rows::entryAt(row, 0), Rows::size(row));
  out.close();
}

template class TableWalk<ListLayout::Classic>;
template class TableWalk<ListLayout::Wide>;
