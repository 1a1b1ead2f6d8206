#include "scan/range_walk.h"

#include <algorithm>
#include <utility>

#include "lists/neighbor_test.h"

template <ListLayout L>
RangeWalk<L>::RangeWalk(const MMAPReads& reads, WalkedReads bases, const ScanParams& params, ScanListener* listener,
                        const WalkThread* thread)
    : reads_(reads),
      bases_(std::move(bases)),
      params_(params),
      walk_(params_, listener),
      split_(thread != nullptr),
      share_(thread ? thread->share : nullptr),
      rows_(params.read_st, params.read_ed - params.read_st, thread ? thread->blockBits : 12,
            thread ? thread->threads : 0, thread ? thread->index : 0) {
  if (split_) {
    sameLength_ = share_->sameLength;
    lengths_ = share_->lengths;
  }
}

template <ListLayout L>
void RangeWalk<L>::scan(const HashMMAP& kmers, uint32_t ihash_st) {
  walk_.walk(kmers, ihash_st, !split_, split_ ? &share_->stop : nullptr, [&](const KmerAt& kmer) {
    if (!collect(kmers, kmer)) return;
    walk_.startPairs(kmers, kmer);
    if (ownFast_) {
      pairOwnRecords();
      return;
    }
    // As the table walk: taken read by read when no read of the range can
    // become full during the k-mer.
    uint32_t largest = 0;
    for (const Occurrence& o : occ_)
      if (o.active) largest = std::max(largest, Rows::size(rows_.rowOf(o.read)));
    if (largest + occ_.size() <= kMaxNeighbors)
      pairByRead();
    else
      pairInOrder();
  });
}

template <ListLayout L>
int32_t RangeWalk<L>::lengthOf(const Occurrence& o) const {
  if (o.length != kUnknownLength) return o.length;
  const int32_t length = outsideLength(o.read);
  // Checked here rather than when collected; the scan of the read's own
  // range checks every one of its occurrences.
  if (o.pos >= static_cast<uint32_t>(length))
    throw Failure(reads_.path() + ": read " + std::to_string(o.read) + ": position " + std::to_string(o.pos) +
                  " of a k-mer lies beyond the end of the read (" + std::to_string(length) + " bases)");
  return length;
}

template <ListLayout L>
int32_t RangeWalk<L>::outsideLength(uint32_t id) const {
  // A threaded walk's threads share the lengths of the range's reads.
  if (split_ && rows_.inWholeRange(id)) {
    return sameLength_ >= 0 ? sameLength_ : lengths_[id - params_.read_st];
  }
  return bases_.lengths()[id];
}

template <ListLayout L>
bool RangeWalk<L>::collect(const HashMMAP& kmers, const KmerAt& kmer) {
  occ_.clear();
  const uint32_t n = kmer.count;
  const unsigned char* const records = kmer.records;
  const unsigned long long left = kmer.bytesLeft;
  // One look at the read ids first: a k-mer without a read of the range
  // changes nothing here, and in a narrow range most k-mers are such.
  bool anyInRange = false;
  uint32_t largestId = 0;
  // A thread takes the pairs of its reads with reads from them on: records
  // ordered by read before its first read are none of its business, unless
  // one is a read below the range (paired from above).
  uint32_t firstOwn = n, previous = 0;
  bool ordered = true, belowRange = false;
  for (uint32_t i = 0; i < n; ++i) {
    rows_.prefetchAhead(records + 8ULL * i, left > 8ULL * i ? left - 8ULL * i : 0);
    const uint32_t id = load_u32(records + 8ULL * i);
    largestId = std::max(largestId, id);
    const bool own = rows_.holds(id);
    anyInRange |= own;
    if (split_) {
      ordered = ordered && previous <= id;
      previous = id;
      if (firstOwn == n) {
        if (own)
          firstOwn = i;
        else
          belowRange = belowRange || !rows_.inWholeRange(id);
      }
    }
  }
  // Every job checks every id, so a read that is not in the file is
  // refused whichever job meets it.
  if (largestId >= reads_.nRead) [[unlikely]]
    for (uint32_t i = 0; i < n; ++i) checkedReadId(kmers, reads_, records + 8ULL * i, kmer.hashId);
  if (!anyInRange) return false;
  bool any = false;
  const bool fromOwn = split_ && ordered && !belowRange;
  const uint32_t from = fromOwn ? firstOwn : 0;
  ownFast_ = false;
  if (fromOwn) {
    // Only this thread's reads need anything before the pairs: the others
    // are read from the records as the pairs meet them.
    uint32_t largest = 0;
    for (uint32_t i = from; i < n; ++i) {
      const uint32_t id = load_u32(records + 8ULL * i);
      if (!rows_.holds(id)) {
        if (sameLength_ < 0 && rows_.inWholeRange(id)) __builtin_prefetch(&lengths_[id - params_.read_st]);
        continue;
      }
      const uint32_t pos = load_u32(records + 8ULL * i + 4);
      const unsigned char* row = rows_.rowOf(id) ? rows_.rowOf(id) : newRow(id);
      const int32_t length = Rows::length(row);
      if (pos >= static_cast<uint32_t>(length)) positionPastEnd(kmers, reads_, kmer.hashId, id, pos, length);
      if (Rows::isFull(row)) continue;
      any = true;
      largest = std::max(largest, Rows::size(row));
    }
    if (!any) return false;
    // As for the other walks: read by read only when no read can fill up
    // during the k-mer; else the occurrences are gathered for that.
    if (largest + (n - from) <= kMaxNeighbors) {
      ownFast_ = true;
      ownRecords_ = records + 8ULL * from;
      ownCount_ = n - from;
      return true;
    }
    any = false;
  }
  const unsigned char* record = records + 8ULL * from;
  for (uint32_t i = from; i < n; ++i, record += 8) {
    const uint32_t id = load_u32(record);
    const uint32_t pos = load_u32(record + 4);
    if (!rows_.holds(id)) {
      // Its length is looked up when a pair is tested.
      if (split_ && sameLength_ < 0 && rows_.inWholeRange(id)) __builtin_prefetch(&lengths_[id - params_.read_st]);
      occ_.push_back({id, pos, kUnknownLength, 0});
      continue;
    }
    const unsigned char* row = rows_.rowOf(id) ? rows_.rowOf(id) : newRow(id);
    const int32_t length = Rows::length(row);
    const uint32_t active = Rows::isFull(row) ? 0 : 1;
    if (pos >= static_cast<uint32_t>(length)) positionPastEnd(kmers, reads_, kmer.hashId, id, pos, length);
    occ_.push_back({id, pos, length, active});
    any |= active != 0;
  }
  return any;
}

template <ListLayout L>
void RangeWalk<L>::pairOwnRecords() {
  // pairByRead's walk for this thread's reads, over the records as they
  // lie (ordered by read, each read's in file order).
  const unsigned char* const records = ownRecords_;
  const uint32_t n = ownCount_;
  uint32_t group = 0;  // first record of the current read
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t aId = load_u32(records + 8ULL * i);
    if (i > 0 && load_u32(records + 8ULL * (i - 1)) != aId) group = i;
    if (!rows_.holds(aId) || Rows::isFull(rows_.rowOf(aId))) continue;
    const Occurrence a{aId, load_u32(records + 8ULL * i + 4), Rows::length(rows_.rowOf(aId)), 1};
    uint32_t at = 0;
    for (uint32_t j = group; j < n; ++j) {
      const uint32_t bId = load_u32(records + 8ULL * j);
      // Other reads' lengths are looked up when a pair is tested.
      const Occurrence b{bId, load_u32(records + 8ULL * j + 4), bId == aId ? a.length : kUnknownLength, 0};
      const unsigned char* rowA = rows_.rowOf(aId);
      const uint32_t size = Rows::size(rowA);
      while (at < size && Rows::entryId(Rows::entryAt(rowA, at)) < bId) ++at;
      // As a thread: b's side only for the read with itself.
      event(a, b, true, aId == bId, at);
    }
  }
}

template <ListLayout L>
void RangeWalk<L>::pairInOrder() {
  const bool ticking = walk_.ticking();
  for (const Occurrence& a : occ_) {
    if (ticking) walk_.tick();
    for (const Occurrence& b : occ_) {
      if (b.read < a.read) continue;
      // A read may fill up during the k-mer: its side then stops.
      const bool sideA = a.active && !Rows::isFull(rows_.rowOf(a.read));
      // As a thread: b's side only for a pair whose smaller read is outside
      // the range (or a read with itself); the others are a's thread's.
      const bool sideB = b.active && !Rows::isFull(rows_.rowOf(b.read)) &&
                         (!split_ || a.read == b.read || !rows_.inWholeRange(a.read));
      if (sideA || sideB) event(a, b, sideA, sideB, kNoPlace);
    }
  }
}

template <ListLayout L>
void RangeWalk<L>::pairByRead() {
  // As the table walk's: no read fills up during the k-mer, so only the
  // order of the pairs of the same two reads matters.
  const size_t n = occ_.size();
  const Occurrence* occ = inReadOrder(occ_, order_, occSorted_);
  activeAt_.clear();
  for (size_t i = 0; i < n; ++i)
    if (occ[i].active) activeAt_.push_back(static_cast<uint32_t>(i));
  size_t group = 0;
  size_t firstActive = 0;  // the first of activeAt_ at or after group
  for (size_t i = 0; i < n; ++i) {
    const Occurrence a = occ[i];
    if (i > 0 && occ[i - 1].read != a.read) {
      group = i;
      while (firstActive < activeAt_.size() && activeAt_[firstActive] < group) ++firstActive;
    }
    if (a.active) {
      // a's row is walked alongside the sorted second reads.
      uint32_t at = 0;
      for (size_t j = group; j < n; ++j) {
        const Occurrence b = occ[j];
        const unsigned char* rowA = rows_.rowOf(a.read);
        const uint32_t size = Rows::size(rowA);
        while (at < size && Rows::entryId(Rows::entryAt(rowA, at)) < b.read) ++at;
        event(a, b, true, b.active != 0 && (!split_ || a.read == b.read), at);
      }
    } else if (!split_ || !rows_.inWholeRange(a.read)) {
      // Only the active reads' side takes part: the others are skipped
      // without a look.
      for (size_t k = firstActive; k < activeAt_.size(); ++k) event(a, occ[activeAt_[k]], false, true, kNoPlace);
    }
  }
}

template <ListLayout L>
void RangeWalk<L>::event(const Occurrence& a, const Occurrence& b, bool sideA, bool sideB, uint32_t atA) {
  if (!Rows::Info::offsetStorable(a.pos, b.pos)) [[unlikely]] {
    unstorable(a, b);
    return;
  }
  if (sideA) {
    const unsigned char* rowA = rows_.rowOf(a.read);
    const uint32_t at = atA != kNoPlace ? atA : Rows::lowerBound(rowA, b.read);
    // Stored at this offset already: found first, not improved on. When
    // both sides take part their entries mirror each other (neither read was
    // ever full, so every earlier pair of the two reached both): one test
    // serves both.
    if (Rows::holdsAt(rowA, at, b.read, static_cast<long long>(a.pos) - b.pos)) return;
    const int nerr = apply(a, b, at);
    // Seen from b the offset is reversed. For a read paired with itself this
    // overwrites the entry just stored.
    if (nerr >= 0 && sideB)
      put(b.read, a.read, WideNeighborInfo(static_cast<int>(b.pos), static_cast<int>(a.pos), nerr));
    return;
  }
  const unsigned char* rowB = rows_.rowOf(b.read);
  const uint32_t at = Rows::lowerBound(rowB, a.read);
  if (Rows::holdsAt(rowB, at, a.read, static_cast<long long>(b.pos) - a.pos)) return;
  apply(b, a, at);
}

template <ListLayout L>
int RangeWalk<L>::apply(const Occurrence& x, const Occurrence& y, uint32_t at) {
  // The test from x's side: its outcome is the same from either side, so a
  // read's row does not depend on whether its partner takes part.
  const int32_t yLength = lengthOf(y);
  const Alignment al = alignmentAt(static_cast<long long>(x.pos) - y.pos, x.length, yLength);
  const int nerr = neighborTest(al, params_.h, params_.e, Rows::kMaxNErr, [&](int limit) {
    return bases_.mismatches(x.read, al.st1, y.read, al.st2, al.length, limit);
  });
  if (nerr < 0) {
    if (nerr == kNeighborPastEntry) [[unlikely]]
      unstorable(x, y);
    return -1;
  }
  const WideNeighborInfo ninfo(static_cast<int>(x.pos), static_cast<int>(y.pos), nerr);
  const unsigned char* row = rows_.rowOf(x.read);
  const bool seen = Rows::isAt(row, at, y.read);
  if (seen && !ninfo.isBetter(Rows::entryInfo(Rows::entryAt(row, at)), x.length, yLength)) return -1;
  store(x.read, at, seen, y.read, ninfo);
  return nerr;
}

template <ListLayout L>
void RangeWalk<L>::unstorable(const Occurrence& x, const Occurrence& y) {
  if (x.read == y.read) return;
  const Occurrence& a = x.read < y.read ? x : y;
  const Occurrence& b = x.read < y.read ? y : x;
  const Alignment al = alignmentAt(static_cast<long long>(a.pos) - b.pos, lengthOf(a), lengthOf(b));
  if (al.length < params_.h) return;
  // Kept at the smaller read when it is in the range, else at the larger.
  const uint32_t home = rows_.holds(a.read) ? a.read : b.read;
  const uint32_t partner = home == a.read ? b.read : a.read;
  if (unstored_.empty()) unstored_.resize(rows_.slots());
  std::vector<uint32_t>& partners = unstored_[rows_.slotOf(home)];
  const auto at = std::lower_bound(partners.begin(), partners.end(), partner);
  if (at != partners.end() && *at == partner) return;
  if (neighborTest(al, params_.h, params_.e, al.length, [&](int limit) {
        return bases_.mismatches(a.read, al.st1, b.read, al.st2, al.length, limit);
      }) < 0)
    return;
  partners.insert(at, partner);
  ++unstoredCount_;
}

template <ListLayout L>
void RangeWalk<L>::counted(uint32_t read, uint32_t id) {
  countNeighbor(read);
  if (id != read && rows_.inWholeRange(id)) countNeighbor(id);
}

template <ListLayout L>
void RangeWalk<L>::countNeighbor(uint32_t id) {
  const uint32_t n = share_->neighbors[id - params_.read_st].fetch_add(1, std::memory_order_relaxed) + 1;
  // Past the cap the one-thread walk would have refused pairs, in an order
  // the threads do not keep: they stop, and the range is walked in one
  // thread.
  if (n > kMaxNeighbors) share_->stop.store(true, std::memory_order_relaxed);
}

template <ListLayout L>
const unsigned char* RangeWalk<L>::rowEntries(uint32_t id, uint32_t& size) const {
  const unsigned char* row = rows_.holds(id) ? rows_.rowOf(id) : nullptr;
  size = row ? Rows::size(row) : 0;
  return row ? Rows::entryAt(row, 0) : nullptr;
}

template <ListLayout L>
void RangeWalk<L>::appendUnstoredPairs(std::vector<uint64_t>& keys) const {
  for (size_t r = 0; r < unstored_.size(); ++r) {
    const uint64_t read = rows_.idOfSlot(r);
    for (uint32_t b : unstored_[r]) keys.push_back(std::min<uint64_t>(read, b) << 32 | std::max<uint64_t>(read, b));
  }
}

template <ListLayout L>
std::vector<uint64_t> RangeWalk<L>::unstoredPairs() const {
  std::vector<uint64_t> keys;
  keys.reserve(unstoredCount_);
  appendUnstoredPairs(keys);
  // A pair with a read below the range is kept at its larger read.
  std::sort(keys.begin(), keys.end());
  return keys;
}

template <ListLayout L>
void RangeWalk<L>::write(NeighborSetDumper& out) const {
  for (size_t r = 0; r < rows_.slots(); ++r)
    if (const unsigned char* row = rows_.atSlot(r)) out.dumpEntries(rows_.idOfSlot(r), Rows::entryAt(row, 0), Rows::size(row));
  out.close();
}

template class RangeWalk<ListLayout::Classic>;
template class RangeWalk<ListLayout::Wide>;
