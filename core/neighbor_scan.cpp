#include "neighbor_scan.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "failure.h"
#include "le_bytes.h"
#include "neighbor_list_file.h"
#include "neighbor_test.h"
#include "read_wise_scan.h"

void requireScanOptions(const Options& opt) {
  std::string missing;
  auto add = [&](const char* what) { missing += (missing.empty() ? "" : ", ") + std::string(what); };
  if (opt.inputFNames.empty())
    add("-input (the k-mer hash file, then -input again for its index file)");
  else if (opt.inputFNames.size() == 1)
    add("a second -input (the index file)");
  if (!opt.readFName) add("-read (the read file)");
  if (!opt.fpre) add("-fpre (the output name prefix)");
  if (!opt.fsuf) add("-fsuf (the output name suffix)");
  if (!missing.empty()) throw UsageError("missing " + missing);
}

void probeInput(const char* path, const char* message) { probeMappable(path, message); }

namespace {

// A row block: length, size, then entries from byte 8 on, laid out as in
// the list file written (6 bytes classic, 8 wide).
constexpr size_t kHeader = 8;

int32_t rowLength(const unsigned char* row) {
  int32_t v;
  std::memcpy(&v, row, 4);
  return v;
}
uint32_t rowSize(const unsigned char* row) {
  uint32_t v;
  std::memcpy(&v, row + 4, 4);
  return v;
}
void setRowSize(unsigned char* row, uint32_t size) { std::memcpy(row + 4, &size, 4); }
bool isFull(const unsigned char* row) { return rowSize(row) > NeighborSet::MaxNNeighbors; }
uint32_t entryId(const unsigned char* entry) { return load_u32(entry); }

// A k-mer's occurrences ordered by read, each read's in file order: occ
// itself when so already (hash files list a k-mer's records by read as a
// rule), else a copy in sorted; order is scratch space for the sort keys.
template <class Occ>
const Occ* inReadOrder(const std::vector<Occ>& occ, std::vector<uint64_t>& order, std::vector<Occ>& sorted) {
  const auto byRead = [](const Occ& x, const Occ& y) { return x.read < y.read; };
  if (std::is_sorted(occ.begin(), occ.end(), byRead)) return occ.data();
  const size_t n = occ.size();
  order.resize(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint64_t>(occ[i].read) << 32 | i;
  std::sort(order.begin(), order.end());
  sorted.resize(n);
  for (size_t i = 0; i < n; ++i) sorted[i] = occ[static_cast<uint32_t>(order[i])];
  return sorted.data();
}

// The entry's k-mer as printable text, for messages: bytes that are no
// printable characters become '?', and a long text is cut.
std::string kmerText(const HashMMAP& kmers, unsigned long long entry) {
  const MMAP& index = kmers.indexFile();
  std::string text;
  for (unsigned long long at = entry; at < index.size() && index.bytes()[at] != 0; ++at) {
    if (text.size() == 64) return text + "...";
    const unsigned char c = index.bytes()[at];
    text += c >= 0x21 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  return text;
}

}  // namespace

template <ListLayout L>
unsigned char* LayoutScan<L>::entryAt(unsigned char* row, uint32_t i) const {
  return row + kHeader + entrySize_ * i;
}
template <ListLayout L>
const unsigned char* LayoutScan<L>::entryAt(const unsigned char* row, uint32_t i) const {
  return row + kHeader + entrySize_ * i;
}
template <ListLayout L>
int LayoutScan<L>::entryOffset(const unsigned char* entry) const {
  if constexpr (wide_)
    return load_i16(entry + 4);
  else
    return static_cast<int8_t>(entry[4]);
}
template <ListLayout L>
WideNeighborInfo LayoutScan<L>::entryInfo(const unsigned char* entry) const {
  if constexpr (wide_)
    return wideListEntryInfo(entry);
  else
    return listEntryInfo(entry);
}
template <ListLayout L>
void LayoutScan<L>::setEntry(unsigned char* entry, uint32_t id, WideNeighborInfo info) const {
  if constexpr (wide_)
    storeWideListEntry(entry, id, info);
  else
    storeListEntry(entry, id, NeighborInfo(info.offset, info.nerr));
}

template <ListLayout L>
uint64_t LayoutScan<L>::capacityOf(unsigned sizeClass) const {
  return (BlockPool::bytesOf(sizeClass) - kHeader) / entrySize_;
}

// The class of a map-keeping read's block with size entries: the smallest
// that holds them, from 16 bytes on (blocks grow to the next class when
// full). Small first blocks keep runs over narrow hash ranges small, where
// reads gain few neighbors.
template <ListLayout L>
unsigned LayoutScan<L>::classFor(uint64_t size) const {
  unsigned c = 1;
  while (capacityOf(c) < size) ++c;
  return c;
}

// The position of the first entry whose id is not below id.
template <ListLayout L>
uint32_t LayoutScan<L>::lowerBound(const unsigned char* row, uint32_t id) const {
  uint32_t lo = 0, hi = rowSize(row);
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (entryId(entryAt(row, mid)) < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

template <ListLayout L>
LayoutScan<L>::LayoutScan(const MMAPReads& reads, const PackedReads& bases, const ScanParams& params,
                          ScanListener* listener)
    : reads_(reads),
      bases_(bases),
      params_(params),
      listener_(listener),
      rowBase_(params.listRange ? params.read_st : 0),
      rangeSize_(params.listRange ? params.read_ed - params.read_st : static_cast<uint32_t>(reads.nRead)),
      owner_(params.ownerThreads > 0),
      blockBits_(owner_ ? params.ownerBlockBits : 12),
      blockMask_((1u << blockBits_) - 1) {
  const uint32_t blocks = static_cast<uint32_t>((uint64_t{rangeSize_} + blockMask_) >> blockBits_);
  blockSlot_.assign(blocks, kNoSlots);
  for (uint32_t b = 0; b < blocks; ++b) {
    if (owner_ && ownerOfRead(b << blockBits_, blockBits_, params_.ownerThreads) != params_.ownerIndex) continue;
    blockSlot_[b] = static_cast<uint32_t>(slotBlock_.size()) << blockBits_;
    slotBlock_.push_back(b);
  }
  rows_.assign(static_cast<size_t>(slotBlock_.size()) << blockBits_, nullptr);
  if (owner_) {
    sameLength_ = params_.share->sameLength;
    lengths_ = params_.share->lengths;
  }
}

template <ListLayout L>
void LayoutScan<L>::scan(const HashMMAP& kmers, uint32_t ihash_st) {
  uint32_t hashId = ihash_st;
  const bool progress = listener_ && params_.progressSeconds > 0;
  if (kmersBefore_ == 0) {
    start_ = std::chrono::steady_clock::now();
    nextReport_ = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(params_.progressSeconds));
  }
  // The clock is read once every so many k-mers.
  constexpr uint32_t kTickEvery = 64;
  uint32_t sinceTick = 0;
  // The walk passes over both files once. What lies behind it is handed
  // back now and then, so that the files of a large data set do not stay in
  // the run's memory as a whole.
  constexpr unsigned long long kReleaseStep = 8ULL << 20;
  unsigned long long hashDone = 0, indexDone = 0;
  // The range was located with every entry taken to be as long as entry 0,
  // and its records summed to lie inside the hash file: the walk steps
  // through both files with the same strides, reading each entry's count in
  // place. An entry of another length shows as a k-mer without its zero
  // byte: a longer one at once, a shorter one in the entry after it (or, the
  // last of the file, as an index too short for the range).
  const uint64_t length = kmers.kmerLength();
  const uint64_t entryBytes = kmer_pair::entryBytes(length);
  const unsigned char* index = kmers.indexFile().bytes();
  const unsigned char* hash = kmers.hashFile().bytes();
  unsigned long long record = kmers.f2begin;
  for (unsigned long long at = kmers.fbegin; at < kmers.fend; at += entryBytes, ++hashId) {
    if (progress && ++sinceTick == kTickEvery) {
      sinceTick = 0;
      kmersDone_ = kmersBefore_ + (hashId - ihash_st);
      tick();
    }
    if (owner_ && params_.share->stop.load(std::memory_order_relaxed)) [[unlikely]]
      break;
    if (params_.releaseWalked && (record >= hashDone + kReleaseStep || at >= indexDone + kReleaseStep)) {
      kmers.hashFile().release(hashDone, record);
      kmers.indexFile().release(indexDone, at);
      hashDone = record;
      indexDone = at;
    }
    if (index[at + length] != 0)
      throw Failure(kmers.indexFile().path() + ": hash id " + std::to_string(hashId) +
                    ": k-mer length differs from the first entry's");
    const uint32_t count = load_u32(index + at + length + 1);
    const unsigned long long records = record;
    record += kmer_pair::kRecordBytes * count;
    if (params_.max_cov > 0 && static_cast<uint64_t>(count) >= 3 * static_cast<uint64_t>(params_.max_cov))
      continue;
    const KmerRecords kmer{hash + records, count, kmers.f2end - records};
    if (params_.listRange) {
      if (!collectRange(kmers, kmer, hashId)) continue;
      hugeKmer_ = params_.max_cov <= 0 && count >= HugeOccurrences;
      if (hugeKmer_) [[unlikely]] {
        kmersDone_ = kmersBefore_ + (hashId - ihash_st);
        if (listener_) listener_->hugeKmer(hashId, kmerText(kmers, at), count);
      }
      if (ownFast_) {
        pairOwnRecords();
        continue;
      }
      // As below: taken read by read when no read of the range can become full.
      uint32_t largest = 0;
      for (const RangeOccurrence& o : occ_)
        if (o.active) largest = std::max(largest, rowSize(rowOf(o.read)));
      if (largest + occ_.size() <= NeighborSet::MaxNNeighbors)
        pairRangeByRead();
      else
        pairRangeInOrder();
      continue;
    }
    collect(kmers, kmer, hashId);
    const std::vector<Occurrence>& second = params_.readRange ? second_ : first_;
    // With the coverage filter on, the bound decides which k-mers are paired.
    hugeKmer_ = params_.max_cov <= 0 && count >= HugeOccurrences;
    if (hugeKmer_) [[unlikely]] {
      kmersDone_ = kmersBefore_ + (hashId - ihash_st);
      if (listener_) listener_->hugeKmer(hashId, kmerText(kmers, at), count);
    }
    // A read can gain at most one neighbor per read of the k-mer. When none
    // can become full during this k-mer, the cap does not depend on the
    // order of the pairs, and only the order among the pairs of the same two
    // reads matters: the pairs can then be taken read by read.
    uint32_t largest = 0;
    for (const Occurrence& o : second) {
      const uint32_t size = rowSize(rows_[o.read]);
      if (size <= NeighborSet::MaxNNeighbors) largest = std::max(largest, size);
    }
    if (largest + second.size() <= NeighborSet::MaxNNeighbors)
      pairByRead();
    else
      pairInOrder();
  }
  hugeKmer_ = false;
  kmersDone_ = kmersBefore_ + (hashId - ihash_st);
  kmersBefore_ = kmersDone_;
  // A table of several parts is walked part after part: a walked part is
  // not read again, so none of its pages need stay resident.
  if (!params_.releaseWalked) return;
  kmers.hashFile().release(hashDone, kmers.hashFile().size());
  kmers.indexFile().release(indexDone, kmers.indexFile().size());
}

template <ListLayout L>
void LayoutScan<L>::tick() {
  const auto now = std::chrono::steady_clock::now();
  if (now < nextReport_) return;
  listener_->progress(kmersDone_);
  nextReport_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(params_.progressSeconds));
}

template <ListLayout L>
void LayoutScan<L>::readNotInFile(const HashMMAP& kmers, const unsigned char* record, uint32_t hashId) const {
  throw Failure(kmers.hashFile().path() + ": hash id " + std::to_string(hashId) + ": read " +
                std::to_string(load_u32(record)) + " (position " + std::to_string(load_u32(record + 4)) +
                ") is not in the read file " + reads_.path() + " (" + std::to_string(reads_.nRead) + " reads)");
}

template <ListLayout L>
void LayoutScan<L>::positionPastEnd(const HashMMAP& kmers, uint32_t hashId, uint32_t id, uint32_t pos,
                                    int32_t length) const {
  throw Failure(kmers.hashFile().path() + ": hash id " + std::to_string(hashId) + ": read " + std::to_string(id) +
                ": position " + std::to_string(pos) + " lies beyond the end of the read (" + std::to_string(length) +
                " bases in " + reads_.path() + ")");
}

template <ListLayout L>
void LayoutScan<L>::collect(const HashMMAP& kmers, const KmerRecords& kmer, uint32_t hashId) {
  first_.clear();
  second_.clear();
  const uint32_t n = kmer.count;
  const unsigned char* record = kmer.records;
  const unsigned long long left = kmer.bytesLeft;
  for (uint32_t i = 0; i < n; ++i, record += 8) {
    prefetch(record, left > 8ULL * i ? left - 8ULL * i : 0);
    const uint32_t id = checkedReadId(kmers, record, hashId);
    const uint32_t pos = load_u32(record + 4);
    const unsigned char* row = rows_[id] ? rows_[id] : newRow(id);
    const int32_t length = rowLength(row);
    if (pos >= static_cast<uint32_t>(length)) positionPastEnd(kmers, hashId, id, pos, length);
    const Occurrence occ{id, pos};
    // Reads that are full already take part in no new pair.
    if (!params_.readRange) {
      if (!isFull(row)) first_.push_back(occ);
    } else {
      if (keepsMap(id) && !isFull(row)) first_.push_back(occ);
      second_.push_back(occ);
    }
  }
}

template <ListLayout L>
unsigned char* LayoutScan<L>::newRow(uint32_t id) {
  const int32_t length = bases_.lengths()[id];
  unsigned char* row = pool_.allocate(keepsMap(id) ? 1 : 0);
  std::memcpy(row, &length, 4);
  setRowSize(row, 0);
  return rowOf(id) = row;
}

template <ListLayout L>
void LayoutScan<L>::prefetch(const unsigned char* record, unsigned long long left) const {
  // The reads of successive k-mers lie anywhere in memory, and waiting for
  // each one's block in turn would dominate the scan. So the blocks of the
  // reads some records ahead are asked for now: first their entries in
  // rows_, and later, once those have arrived, the blocks themselves.
  constexpr unsigned long long kRowAhead = 64, kBlockAhead = 32;
  static_assert(kRowAhead > kBlockAhead);
  // Both records ahead must lie inside the range (and so inside the file).
  if (left < 8 * (kRowAhead + 1)) return;
  const uint32_t rowId = load_u32(record + 8 * kRowAhead);
  if (inRange(rowId)) __builtin_prefetch(&rows_[slotOf(rowId)]);
  const uint32_t blockId = load_u32(record + 8 * kBlockAhead);
  if (inRange(blockId)) __builtin_prefetch(rows_[slotOf(blockId)]);
}

template <ListLayout L>
int LayoutScan<L>::mismatches(uint32_t a, int stA, uint32_t b, int stB, int n, int limit) const {
  return bases_.mismatchesUpTo(a, stA, b, stB, n, limit, scratch_);
}

template <ListLayout L>
void LayoutScan<L>::pairInOrder() {
  // olapscan drops the same full reads from both sides, so one list serves.
  const std::vector<Occurrence>& second = params_.readRange ? second_ : first_;
  const bool ticking = hugeKmer_ && listener_ && params_.progressSeconds > 0;
  for (size_t i = 0; i < first_.size(); ++i) {
    const Occurrence& a = first_[i];
    // A huge k-mer reports progress on its own: it alone may take hours.
    if (ticking) tick();
    for (const Occurrence& b : second) {
      // Each pair is examined from its smaller read; a read pairs with itself.
      if (b.read < a.read) continue;
      const unsigned char* rowA = rows_[a.read];
      if (isFull(rowA)) break;
      if (!params_.readRange && isFull(rows_[b.read])) continue;
      const uint32_t at = lowerBound(rowA, b.read);
      const unsigned char* old = entryAt(rowA, at);
      // The stored alignment at this offset was found first; testing it
      // again could not improve on it.
      if (at < rowSize(rowA) && entryId(old) == b.read &&
          entryOffset(old) == static_cast<long long>(a.pos) - b.pos)
        continue;
      visit(a, b, at);
    }
  }
}

template <ListLayout L>
void LayoutScan<L>::pairByRead() {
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
    if (params_.readRange && (!keepsMap(a.read) || isFull(rows_[a.read]))) continue;
    const unsigned char* rowA = rows_[a.read];
    uint32_t size = rowSize(rowA);
    uint32_t at = 0;
    for (size_t j = group; j < n; ++j) {
      const Occurrence b = occ[j];
      while (at < size && entryId(entryAt(rowA, at)) < b.read) ++at;
      // Most pairs were met before at the same offset: nothing to do.
      if (at < size && entryId(entryAt(rowA, at)) == b.read &&
          entryOffset(entryAt(rowA, at)) == static_cast<long long>(a.pos) - b.pos)
        continue;
      visit(a, b, at);
      rowA = rows_[a.read];
      size = rowSize(rowA);
    }
  }
}

template <ListLayout L>
void LayoutScan<L>::visit(const Occurrence& a, const Occurrence& b, uint32_t at) {
  // A wrapped offset would describe another alignment, on one side of the
  // pair or on both.
  if (!offsetStorable(a.pos, b.pos)) [[unlikely]] {
    unstorable(a, b);
    return;
  }
  const unsigned char* rowA = rows_[a.read];
  const int lengthA = rowLength(rowA), lengthB = rowLength(rows_[b.read]);
  const Alignment al = alignmentAt(static_cast<long long>(a.pos) - b.pos, lengthA, lengthB);
  const int nerr = neighborTest(al, params_.h, params_.e, maxNErr_, [&](int limit) {
    return mismatches(a.read, al.st1, b.read, al.st2, al.length, limit);
  });
  if (nerr < 0) {
    // More mismatches than an entry holds may still be within the bound.
    if (nerr == kNeighborPastEntry) [[unlikely]]
      unstorable(a, b);
    return;
  }
  const WideNeighborInfo ninfo(static_cast<int>(a.pos), static_cast<int>(b.pos), nerr);
  const bool seen = at < rowSize(rowA) && entryId(entryAt(rowA, at)) == b.read;
  if (seen && !ninfo.isBetter(entryInfo(entryAt(rowA, at)), lengthA, lengthB)) return;

  store(a.read, at, seen, b.read, WideNeighborInfo(static_cast<int>(a.pos), static_cast<int>(b.pos), nerr));
  // Seen from b the offset is reversed. For a read paired with itself this
  // overwrites the entry just stored.
  if (keepsMap(b.read))
    put(b.read, a.read, WideNeighborInfo(static_cast<int>(b.pos), static_cast<int>(a.pos), nerr));
}

template <ListLayout L>
void LayoutScan<L>::unstorable(const Occurrence& a, const Occurrence& b) {
  // A read against itself at another offset (a tandem repeat) is no pair of
  // reads; its own entry is stored at offset 0.
  if (a.read == b.read) return;
  const Alignment al =
      alignmentAt(static_cast<long long>(a.pos) - b.pos, rowLength(rows_[a.read]), rowLength(rows_[b.read]));
  if (al.length < params_.h) return;
  if (unstored_.empty()) unstored_.resize(rows_.size());
  std::vector<uint32_t>& seconds = unstored_[a.read];
  const auto at = std::lower_bound(seconds.begin(), seconds.end(), b.read);
  // A pair is counted once: it need not be tested again.
  if (at != seconds.end() && *at == b.read) return;
  // No entry bounds the count here.
  if (neighborTest(al, params_.h, params_.e, al.length, [&](int limit) {
        return mismatches(a.read, al.st1, b.read, al.st2, al.length, limit);
      }) < 0)
    return;
  seconds.insert(at, b.read);
  ++unstoredCount_;
}

template <ListLayout L>
std::vector<uint64_t> LayoutScan<L>::unstoredPairs() const {
  std::vector<uint64_t> keys;
  keys.reserve(unstoredCount_);
  for (size_t r = 0; r < unstored_.size(); ++r) {
    const uint64_t read = idOfSlot(r);
    for (uint32_t b : unstored_[r])
      keys.push_back(std::min<uint64_t>(read, b) << 32 | std::max<uint64_t>(read, b));
  }
  // Range mode keeps a pair with a read below the range at its larger read.
  if (params_.listRange) std::sort(keys.begin(), keys.end());
  return keys;
}

template <ListLayout L>
uint64_t LayoutScan<L>::cappedReads() const {
  uint64_t n = 0;
  for (const unsigned char* row : rows_)
    if (row && isFull(row)) ++n;
  return n;
}

template <ListLayout L>
void LayoutScan<L>::store(uint32_t read, uint32_t at, bool found, uint32_t id, WideNeighborInfo info) {
  unsigned char* row = rowOf(read);
  const uint32_t size = rowSize(row);
  if (!found) {
    const unsigned sizeClass = classFor(size);
    if (size == capacityOf(sizeClass)) {
      // Full block: move to one of the next class, leaving the gap at `at`.
      unsigned char* grown = pool_.allocate(sizeClass + 1);
      std::memcpy(grown, row, kHeader + entrySize_ * at);
      std::memcpy(entryAt(grown, at + 1), entryAt(row, at), entrySize_ * (size - at));
      pool_.release(row, sizeClass);
      rowOf(read) = row = grown;
    } else {
      std::memmove(entryAt(row, at + 1), entryAt(row, at), entrySize_ * (size - at));
    }
    setRowSize(row, size + 1);
    if (owner_) {
      countNeighbor(read);
      // The mirrored entry, written after the scan, counts for its read now.
      if (id != read && inWholeRange(id)) countNeighbor(id);
    }
  }
  setEntry(entryAt(row, at), id, info);
}

template <ListLayout L>
void LayoutScan<L>::countNeighbor(uint32_t id) {
  const uint32_t n = params_.share->neighbors[id - rowBase_].fetch_add(1, std::memory_order_relaxed) + 1;
  // Past the cap the unsplit scan would have refused pairs, in an order the
  // threads do not keep: they stop, and the range is scanned in one thread.
  if (n > NeighborSet::MaxNNeighbors) params_.share->stop.store(true, std::memory_order_relaxed);
}

template <ListLayout L>
const unsigned char* LayoutScan<L>::rowEntries(uint32_t id, uint32_t& size) const {
  const unsigned char* row = inRange(id) ? rowOf(id) : nullptr;
  size = row ? rowSize(row) : 0;
  return row ? entryAt(row, 0) : nullptr;
}

template <ListLayout L>
void LayoutScan<L>::appendUnstoredPairs(std::vector<uint64_t>& keys) const {
  for (size_t r = 0; r < unstored_.size(); ++r) {
    const uint64_t read = idOfSlot(r);
    for (uint32_t b : unstored_[r])
      keys.push_back(std::min<uint64_t>(read, b) << 32 | std::max<uint64_t>(read, b));
  }
}

template <ListLayout L>
void LayoutScan<L>::put(uint32_t read, uint32_t id, WideNeighborInfo info) {
  const unsigned char* row = rowOf(read);
  const uint32_t at = lowerBound(row, id);
  store(read, at, at < rowSize(row) && entryId(entryAt(row, at)) == id, id, info);
}

template <ListLayout L>
void LayoutScan<L>::write(NeighborSetDumper& out) const {
  if (params_.listRange) {
    for (size_t r = 0; r < rows_.size(); ++r)
      if (const unsigned char* row = rows_[r])
        out.dumpEntries(idOfSlot(r), entryAt(row, 0), rowSize(row));
    out.close();
    return;
  }
  const uint64_t first = params_.readRange ? params_.read_st : 0;
  const uint64_t last = params_.readRange ? std::min<uint64_t>(params_.read_ed, rows_.size()) : rows_.size();
  for (uint64_t r = first; r < last; ++r)
    if (const unsigned char* row = rows_[r])
      out.dumpEntries(static_cast<uint32_t>(r), entryAt(row, 0), rowSize(row));
  out.close();
}

// ---------------------------------------------------------------------------
// Read-range mode

template <ListLayout L>
int32_t LayoutScan<L>::lengthOf(const RangeOccurrence& o) const {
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
int32_t LayoutScan<L>::outsideLength(uint32_t id) const {
  // A split scan's threads share the lengths of the range's reads.
  if (owner_ && inWholeRange(id)) {
    return sameLength_ >= 0 ? sameLength_ : lengths_[id - rowBase_];
  }
  return bases_.lengths()[id];
}

template <ListLayout L>
bool LayoutScan<L>::collectRange(const HashMMAP& kmers, const KmerRecords& kmer, uint32_t hashId) {
  occ_.clear();
  const uint32_t n = kmer.count;
  const unsigned char* const records = kmer.records;
  const unsigned long long left = kmer.bytesLeft;
  // One look at the read ids first: a k-mer without a read of the range
  // changes nothing here, and in a narrow range most k-mers are such.
  bool anyInRange = false;
  uint32_t largestId = 0;
  // A split scan's thread takes the pairs of its reads with reads from
  // them on: records ordered by read before its first read are none of its
  // business, unless one is a read below the range (paired from above).
  uint32_t firstOwn = n, previous = 0;
  bool ordered = true, belowRange = false;
  for (uint32_t i = 0; i < n; ++i) {
    prefetch(records + 8ULL * i, left > 8ULL * i ? left - 8ULL * i : 0);
    const uint32_t id = load_u32(records + 8ULL * i);
    largestId = std::max(largestId, id);
    const bool own = inRange(id);
    anyInRange |= own;
    if (owner_) {
      ordered = ordered && previous <= id;
      previous = id;
      if (firstOwn == n) {
        if (own)
          firstOwn = i;
        else
          belowRange = belowRange || !inWholeRange(id);
      }
    }
  }
  // Every job checks every id, so a read that is not in the file is
  // refused whichever job meets it.
  if (largestId >= reads_.nRead) [[unlikely]]
    for (uint32_t i = 0; i < n; ++i) checkedReadId(kmers, records + 8ULL * i, hashId);
  if (!anyInRange) return false;
  bool any = false;
  const bool fromOwn = owner_ && ordered && !belowRange;
  const uint32_t from = fromOwn ? firstOwn : 0;
  ownFast_ = false;
  if (fromOwn) {
    // Only this thread's reads need anything before the pairs: the others
    // are read from the records as the pairs meet them.
    uint32_t largest = 0;
    for (uint32_t i = from; i < n; ++i) {
      const uint32_t id = load_u32(records + 8ULL * i);
      if (!inRange(id)) {
        if (sameLength_ < 0 && inWholeRange(id)) __builtin_prefetch(&lengths_[id - rowBase_]);
        continue;
      }
      const uint32_t pos = load_u32(records + 8ULL * i + 4);
      const unsigned char* row = rowOf(id) ? rowOf(id) : newRow(id);
      const int32_t length = rowLength(row);
      if (pos >= static_cast<uint32_t>(length)) positionPastEnd(kmers, hashId, id, pos, length);
      if (isFull(row)) continue;
      any = true;
      largest = std::max(largest, rowSize(row));
    }
    if (!any) return false;
    // As for the other walks: read by read only when no read can fill up
    // during the k-mer; else the occurrences are gathered for that.
    if (largest + (n - from) <= NeighborSet::MaxNNeighbors) {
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
    if (!inRange(id)) {
      // Its length is looked up when a pair is tested.
      if (owner_ && sameLength_ < 0 && inWholeRange(id)) __builtin_prefetch(&lengths_[id - rowBase_]);
      occ_.push_back({id, pos, kUnknownLength, 0});
      continue;
    }
    const unsigned char* row = rowOf(id) ? rowOf(id) : newRow(id);
    const int32_t length = rowLength(row);
    const uint32_t active = isFull(row) ? 0 : 1;
    if (pos >= static_cast<uint32_t>(length)) positionPastEnd(kmers, hashId, id, pos, length);
    occ_.push_back({id, pos, length, active});
    any |= active != 0;
  }
  return any;
}

template <ListLayout L>
void LayoutScan<L>::pairOwnRecords() {
  // pairRangeByRead's walk for this thread's reads, over the records as they
  // lie (ordered by read, each read's in file order).
  const unsigned char* const records = ownRecords_;
  const uint32_t n = ownCount_;
  uint32_t group = 0;  // first record of the current read
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t aId = load_u32(records + 8ULL * i);
    if (i > 0 && load_u32(records + 8ULL * (i - 1)) != aId) group = i;
    if (!inRange(aId) || isFull(rowOf(aId))) continue;
    const RangeOccurrence a{aId, load_u32(records + 8ULL * i + 4), rowLength(rowOf(aId)), 1};
    uint32_t at = 0;
    for (uint32_t j = group; j < n; ++j) {
      const uint32_t bId = load_u32(records + 8ULL * j);
      // Other reads' lengths are looked up when a pair is tested.
      const RangeOccurrence b{bId, load_u32(records + 8ULL * j + 4), bId == aId ? a.length : kUnknownLength, 0};
      const unsigned char* rowA = rowOf(aId);
      const uint32_t size = rowSize(rowA);
      while (at < size && entryId(entryAt(rowA, at)) < bId) ++at;
      // Split: b's side only for the read with itself.
      event(a, b, true, aId == bId, at);
    }
  }
}

template <ListLayout L>
void LayoutScan<L>::pairRangeInOrder() {
  const bool ticking = hugeKmer_ && listener_ && params_.progressSeconds > 0;
  for (const RangeOccurrence& a : occ_) {
    if (ticking) tick();
    for (const RangeOccurrence& b : occ_) {
      if (b.read < a.read) continue;
      // A read may fill up during the k-mer: its side then stops.
      const bool sideA = a.active && !isFull(rowOf(a.read));
      // Split: b's side only for a pair whose smaller read is outside the
      // range (or a read with itself); the others are a's thread's.
      const bool sideB = b.active && !isFull(rowOf(b.read)) &&
                         (!owner_ || a.read == b.read || !inWholeRange(a.read));
      if (sideA || sideB) event(a, b, sideA, sideB, kNoPlace);
    }
  }
}

template <ListLayout L>
void LayoutScan<L>::pairRangeByRead() {
  // As pairByRead: no read fills up during the k-mer, so only the order of
  // the pairs of the same two reads matters.
  const size_t n = occ_.size();
  const RangeOccurrence* occ = inReadOrder(occ_, order_, occSorted_);
  activeAt_.clear();
  for (size_t i = 0; i < n; ++i)
    if (occ[i].active) activeAt_.push_back(static_cast<uint32_t>(i));
  size_t group = 0;
  size_t firstActive = 0;  // the first of activeAt_ at or after group
  for (size_t i = 0; i < n; ++i) {
    const RangeOccurrence a = occ[i];
    if (i > 0 && occ[i - 1].read != a.read) {
      group = i;
      while (firstActive < activeAt_.size() && activeAt_[firstActive] < group) ++firstActive;
    }
    if (a.active) {
      // a's map is walked alongside the sorted second reads.
      uint32_t at = 0;
      for (size_t j = group; j < n; ++j) {
        const RangeOccurrence b = occ[j];
        const unsigned char* rowA = rowOf(a.read);
        const uint32_t size = rowSize(rowA);
        while (at < size && entryId(entryAt(rowA, at)) < b.read) ++at;
        event(a, b, true, b.active != 0 && (!owner_ || a.read == b.read), at);
      }
    } else if (!owner_ || !inWholeRange(a.read)) {
      // Only the active reads' side takes part: the others are skipped
      // without a look.
      for (size_t k = firstActive; k < activeAt_.size(); ++k) event(a, occ[activeAt_[k]], false, true, kNoPlace);
    }
  }
}

template <ListLayout L>
void LayoutScan<L>::event(const RangeOccurrence& a, const RangeOccurrence& b, bool sideA, bool sideB,
                         uint32_t atA) {
  if (!offsetStorable(a.pos, b.pos)) [[unlikely]] {
    unstorableRange(a, b);
    return;
  }
  if (sideA) {
    const unsigned char* rowA = rowOf(a.read);
    const uint32_t at = atA != kNoPlace ? atA : lowerBound(rowA, b.read);
    const unsigned char* old = entryAt(rowA, at);
    // Stored at this offset already: found first, not improved on. When
    // both sides take part their entries mirror each other (neither read was
    // ever full, so every earlier pair of the two reached both): one test
    // serves both.
    if (at < rowSize(rowA) && entryId(old) == b.read && entryOffset(old) == static_cast<long long>(a.pos) - b.pos)
      return;
    const int nerr = apply(a, b, at);
    // Seen from b the offset is reversed. For a read paired with itself this
    // overwrites the entry just stored.
    if (nerr >= 0 && sideB)
      put(b.read, a.read, WideNeighborInfo(static_cast<int>(b.pos), static_cast<int>(a.pos), nerr));
    return;
  }
  const unsigned char* rowB = rowOf(b.read);
  const uint32_t at = lowerBound(rowB, a.read);
  const unsigned char* old = entryAt(rowB, at);
  if (at < rowSize(rowB) && entryId(old) == a.read && entryOffset(old) == static_cast<long long>(b.pos) - a.pos)
    return;
  apply(b, a, at);
}

template <ListLayout L>
int LayoutScan<L>::apply(const RangeOccurrence& x, const RangeOccurrence& y, uint32_t at) {
  // The test as visit has it, from x's side: its outcome is the same from
  // either side, so a read's map does not depend on whether its partner
  // takes part.
  const int32_t yLength = lengthOf(y);
  const Alignment al = alignmentAt(static_cast<long long>(x.pos) - y.pos, x.length, yLength);
  const int nerr = neighborTest(al, params_.h, params_.e, maxNErr_, [&](int limit) {
    return mismatches(x.read, al.st1, y.read, al.st2, al.length, limit);
  });
  if (nerr < 0) {
    if (nerr == kNeighborPastEntry) [[unlikely]]
      unstorableRange(x, y);
    return -1;
  }
  const WideNeighborInfo ninfo(static_cast<int>(x.pos), static_cast<int>(y.pos), nerr);
  const unsigned char* row = rowOf(x.read);
  const bool seen = at < rowSize(row) && entryId(entryAt(row, at)) == y.read;
  if (seen && !ninfo.isBetter(entryInfo(entryAt(row, at)), x.length, yLength)) return -1;
  store(x.read, at, seen, y.read, WideNeighborInfo(static_cast<int>(x.pos), static_cast<int>(y.pos), nerr));
  return nerr;
}

template <ListLayout L>
void LayoutScan<L>::unstorableRange(const RangeOccurrence& x, const RangeOccurrence& y) {
  if (x.read == y.read) return;
  const RangeOccurrence& a = x.read < y.read ? x : y;
  const RangeOccurrence& b = x.read < y.read ? y : x;
  const Alignment al = alignmentAt(static_cast<long long>(a.pos) - b.pos, lengthOf(a), lengthOf(b));
  if (al.length < params_.h) return;
  // Kept at the smaller read when it is in the range, else at the larger.
  const uint32_t home = inRange(a.read) ? a.read : b.read;
  const uint32_t partner = home == a.read ? b.read : a.read;
  if (unstored_.empty()) unstored_.resize(rows_.size());
  std::vector<uint32_t>& partners = unstored_[slotOf(home)];
  const auto at = std::lower_bound(partners.begin(), partners.end(), partner);
  if (at != partners.end() && *at == partner) return;
  if (neighborTest(al, params_.h, params_.e, al.length, [&](int limit) {
        return mismatches(a.read, al.st1, b.read, al.st2, al.length, limit);
      }) < 0)
    return;
  partners.insert(at, partner);
  ++unstoredCount_;
}

template class LayoutScan<ListLayout::Classic>;
template class LayoutScan<ListLayout::Wide>;

NeighborScan::NeighborScan(const MMAPReads& reads, const ScanParams& params, ScanListener* listener,
                           unsigned threads) {
  if (threads > 1 && !params.readRange) {
    if (params.layout == ListLayout::Wide)
      engine_ = std::make_unique<ReadWiseScan<ListLayout::Wide>>(reads, params, listener, threads);
    else
      engine_ = std::make_unique<ReadWiseScan<ListLayout::Classic>>(reads, params, listener, threads);
    return;
  }
  bases_ = std::make_unique<PackedReads>(reads, 1);
  if (params.layout == ListLayout::Wide)
    engine_ = std::make_unique<LayoutScan<ListLayout::Wide>>(reads, *bases_, params, listener);
  else
    engine_ = std::make_unique<LayoutScan<ListLayout::Classic>>(reads, *bases_, params, listener);
}
NeighborScan::~NeighborScan() = default;
void NeighborScan::scan(const HashMMAP& kmers, uint32_t ihash_st) { engine_->scan(kmers, ihash_st); }
void NeighborScan::write(NeighborSetDumper& out) const { engine_->write(out); }
std::vector<uint64_t> NeighborScan::unstoredPairs() const { return engine_->unstoredPairs(); }
uint64_t NeighborScan::unstoredCount() const { return engine_->unstoredCount(); }
uint64_t NeighborScan::cappedReads() const { return engine_->cappedReads(); }
void NeighborScan::finish() { engine_->finish(); }
