#include "neighbor_scan.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "failure.h"
#include "le_bytes.h"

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

void probeInput(const char* path, const char* message) {
  FILE* f = std::fopen(path, "rb");
  if (!f) throw OpenError(message, path, errno);
  std::fclose(f);
}

namespace {

// A slot of a neighbor table: the neighbor's id (native order), then the
// offset and nerr of the alignment.
constexpr size_t kSlotBytes = 6;

uint32_t slotId(const unsigned char* slot) {
  uint32_t id;
  std::memcpy(&id, slot, 4);
  return id;
}
bool slotFree(const unsigned char* slot) { return static_cast<int8_t>(slot[5]) < 0; }
int slotOffset(const unsigned char* slot) { return static_cast<int8_t>(slot[4]); }
NeighborInfo slotInfo(const unsigned char* slot) {
  return NeighborInfo(static_cast<int8_t>(slot[4]), static_cast<int8_t>(slot[5]));
}
void setSlot(unsigned char* slot, uint32_t id, NeighborInfo info) {
  std::memcpy(slot, &id, 4);
  slot[4] = static_cast<unsigned char>(info.offset);
  slot[5] = static_cast<unsigned char>(info.nerr);
}

// The slots of a table and how ids are spread over them: the top bits of a
// multiplicative hash, since read ids that overlap often share low bits
// (copies appended at the end of a read file, for instance).
struct TableView {
  unsigned char* slots;
  uint64_t mask;
  unsigned shift;

  // capacity: a power of two from 4 on, or 0 for no table (not probed).
  TableView(unsigned char* slots, uint64_t capacity)
      : slots(slots), mask(capacity - 1), shift(capacity ? 64 - std::countr_zero(capacity) : 0) {}
  uint64_t home(uint32_t id) const { return (id * 0x9E3779B97F4A7C15ULL) >> shift; }
  // Whether id sits in its home slot with this offset: one load and one
  // comparison for the pairs met before. An offset that does not fit one
  // byte may match its wrapped value; such pairs are rejected anyway.
  bool holdsAtHome(uint32_t id, long long offset) const {
    uint64_t slot;
    std::memcpy(&slot, slots + kSlotBytes * home(id), 8);
    // Id and offset bytes, and the sign of nerr, which is set in free slots.
    constexpr uint64_t kKey = 0x0080FFFFFFFFFFULL;
    return (slot & kKey) == (id | static_cast<uint64_t>(static_cast<uint8_t>(offset)) << 32);
  }
  // Where id is, or the free slot where it would go. Tables are never full.
  unsigned char* find(uint32_t id, bool& found) const {
    for (uint64_t i = home(id);; i = (i + 1) & mask) {
      unsigned char* slot = slots + kSlotBytes * i;
      if (slotFree(slot)) {
        found = false;
        return slot;
      }
      if (slotId(slot) == id) {
        found = true;
        return slot;
      }
    }
  }
};

}  // namespace

uint32_t NeighborScan::Row::capacityFor(uint32_t size) {
  if (size == 0) return 0;
  // At most three quarters full keeps the probe sequences short.
  const uint64_t needed = (4 * static_cast<uint64_t>(size) + 2) / 3;
  return static_cast<uint32_t>(std::max<uint64_t>(4, std::bit_ceil(needed)));
}

NeighborScan::NeighborScan(const MMAPReads& reads, const ScanParams& params)
    : reads_(reads), params_(params), rows_(reads.nRead) {}

NeighborScan::~NeighborScan() {
  for (Row& row : rows_) std::free(row.slots);
}

void NeighborScan::scan(const HashMMAP& kmers, uint32_t ihash_st) {
  const HashMMAP::ConstIterator end = kmers.end();
  uint32_t hashId = ihash_st;
  // The walk passes over both files once. What lies behind it is handed
  // back now and then, so that the files of a large data set do not stay in
  // the run's memory as a whole.
  constexpr unsigned long long kReleaseStep = 32ULL << 20;
  unsigned long long hashDone = 0, indexDone = 0;
  // Locating the range read the index up to its end already.
  kmers.indexFile().release(0, kmers.indexFile().size());
  for (HashMMAP::ConstIterator kmer = kmers.begin(); kmer != end; ++kmer, ++hashId) {
    if (kmer.hashOffset() >= hashDone + kReleaseStep || kmer.indexOffset() >= indexDone + kReleaseStep) {
      kmers.hashFile().release(hashDone, kmer.hashOffset());
      kmers.indexFile().release(indexDone, kmer.indexOffset());
      hashDone = kmer.hashOffset();
      indexDone = kmer.indexOffset();
    }
    // Entries longer than the first one would carry the walk past the range.
    if (kmer.indexOffset() > end.indexOffset())
      throw Failure(kmers.indexFile().path() + ": hash id " + std::to_string(hashId - 1) +
                    ": k-mer length differs from the first entry's");
    if (params_.max_cov > 0 &&
        static_cast<uint64_t>(kmer.getOccur()) >= 3 * static_cast<uint64_t>(params_.max_cov))
      continue;
    collect(kmers, kmer, hashId);
    // A read can gain at most one neighbor per read of the k-mer. When none
    // can become full during this k-mer, the cap does not depend on the
    // order of the pairs, and only the order among the pairs of the same two
    // reads matters: the pairs can then be taken read by read.
    const std::vector<Occurrence>& second = params_.readRange ? second_ : first_;
    uint32_t largest = 0;
    for (const Occurrence& o : second)
      if (keepsMap(o.read) && !rows_[o.read].full()) largest = std::max(largest, rows_[o.read].size);
    if (largest + second.size() <= NeighborSet::MaxNNeighbors)
      pairByRead();
    else
      pairInOrder();
  }
}

void NeighborScan::collect(const HashMMAP& kmers, const HashMMAP::ConstIterator& kmer,
                           uint32_t hashId) {
  first_.clear();
  second_.clear();
  const uint32_t n = kmer.getOccur();
  const unsigned char* record = kmer.records();
  const unsigned long long ahead = kmers.f2end - kmer.hashOffset();  // bytes up to the range end
  for (uint32_t i = 0; i < n; ++i, record += 8) {
    prefetch(record, ahead - 8ULL * i);
    const uint32_t id = load_u32(record);
    const uint32_t pos = load_u32(record + 4);
    // The overlap of two reads is only defined for k-mers that lie in them.
    if (id >= reads_.nRead)
      throw Failure(kmers.hashFile().path() + ": hash id " + std::to_string(hashId) + ": read " +
                    std::to_string(id) + " (position " + std::to_string(pos) +
                    ") is not in the read file " + reads_.path() + " (" +
                    std::to_string(reads_.nRead) + " reads)");
    Row& row = rows_[id];
    // Each read is met in many k-mers; its text is checked and measured once.
    if (row.length < 0) row.length = static_cast<int32_t>(std::strlen(reads_[id]));
    if (pos >= static_cast<uint32_t>(row.length))
      throw Failure(kmers.hashFile().path() + ": hash id " + std::to_string(hashId) + ": read " +
                    std::to_string(id) + ": position " + std::to_string(pos) +
                    " lies beyond the end of the read (" + std::to_string(row.length) +
                    " bases in " + reads_.path() + ")");
    const Occurrence occ{id, pos};
    // Reads that are full already take part in no new pair.
    if (!params_.readRange) {
      if (!row.full()) first_.push_back(occ);
    } else {
      if (keepsMap(id) && !row.full()) first_.push_back(occ);
      second_.push_back(occ);
    }
  }
}

void NeighborScan::prefetch(const unsigned char* record, unsigned long long left) const {
  // The reads of successive k-mers lie anywhere in memory, and waiting for
  // each one's row in turn would dominate the scan. So the rows of the reads
  // some records ahead are asked for now: first their entries in rows_, and
  // later, once those have arrived, the tables they point to.
  constexpr unsigned long long kRowAhead = 64, kTableAhead = 32;
  static_assert(kRowAhead > kTableAhead);
  if (left < 8 * kRowAhead) return;
  const uint32_t rowId = load_u32(record + 8 * kRowAhead);
  if (rowId < rows_.size()) __builtin_prefetch(&rows_[rowId]);
  const uint32_t tableId = load_u32(record + 8 * kTableAhead);
  if (tableId < rows_.size()) {
    const unsigned char* slots = rows_[tableId].slots;
    __builtin_prefetch(slots);
    __builtin_prefetch(slots + 64);
  }
}

const char* NeighborScan::textOf(uint32_t id) const {
  // Checked by reads_[id] when the read was first met.
  return reads_.ReadMem + load_u64(reads_.ReadIdx + id) + 1;
}

void NeighborScan::pairInOrder() {
  // olapscan drops the same full reads from both sides, so one list serves.
  const std::vector<Occurrence>& second = params_.readRange ? second_ : first_;
  for (const Occurrence& a : first_) {
    const Row& rowA = rows_[a.read];
    for (const Occurrence& b : second) {
      // Each pair is examined from its smaller read; a read pairs with itself.
      if (b.read < a.read) continue;
      if (rowA.full()) break;
      if (!params_.readRange && rows_[b.read].full()) continue;
      const Probe old = find(rowA, b.read);
      // The stored alignment at this offset was found first; testing it
      // again could not improve on it.
      if (old.found && slotOffset(old.slot) == static_cast<long long>(a.pos) - b.pos) continue;
      visit(a, b, old);
    }
  }
}

void NeighborScan::pairByRead() {
  // Sorted by read, keeping the file order of each read's occurrences, so
  // the pairs of two reads come in the order the file gives them, and the
  // second reads of a first read are those from its own first occurrence on.
  const std::vector<Occurrence>& second = params_.readRange ? second_ : first_;
  const size_t n = second.size();
  const Occurrence* occ = second.data();
  // Hash files list a k-mer's records by read as a rule: usually sorted already.
  const auto byRead = [](const Occurrence& x, const Occurrence& y) { return x.read < y.read; };
  if (!std::is_sorted(second.begin(), second.end(), byRead)) {
    order_.resize(n);
    for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint64_t>(second[i].read) << 32 | i;
    std::sort(order_.begin(), order_.end());
    sorted_.resize(n);
    for (size_t i = 0; i < n; ++i) sorted_[i] = second[static_cast<uint32_t>(order_[i])];
    occ = sorted_.data();
  }

  size_t group = 0;  // first occurrence of the current first read
  for (size_t i = 0; i < n; ++i) {
    const Occurrence a = occ[i];
    if (i > 0 && occ[i - 1].read != a.read) group = i;
    // olapscan took full reads out already; olaptune pairs only the reads of
    // its range, and not when they are full.
    if (params_.readRange && (!keepsMap(a.read) || rows_[a.read].full())) continue;
    const Row& rowA = rows_[a.read];
    TableView table(rowA.slots, rowA.capacity());
    for (size_t j = group; j < n; ++j) {
      const Occurrence b = occ[j];
      const long long offset = static_cast<long long>(a.pos) - b.pos;
      // Most pairs were met before at the same offset: nothing to do.
      if (rowA.size == 0) {
        visit(a, b, Probe{nullptr, false});
        table = TableView(rowA.slots, rowA.capacity());
        continue;
      }
      if (table.holdsAtHome(b.read, offset)) continue;
      Probe old;
      old.slot = table.find(b.read, old.found);
      if (old.found && slotOffset(old.slot) == offset) continue;
      visit(a, b, old);
      table = TableView(rowA.slots, rowA.capacity());
    }
  }
}

void NeighborScan::visit(const Occurrence& a, const Occurrence& b, Probe old) {
  // A wrapped one-byte offset would describe another alignment.
  if (!NeighborInfo::offsetFits(a.pos, b.pos)) return;
  Row& rowA = rows_[a.read];
  Row& rowB = rows_[b.read];
  NeighborInfo ninfo;
  ninfo.set_offset(static_cast<int>(a.pos), static_cast<int>(b.pos));
  const int overlap = ninfo.get_overlap(rowA.length, rowB.length);
  if (overlap < params_.h) return;
  // The largest count that passes: at most overlap * e (in single precision,
  // as the neighbor test has it) and storable. Past it the pair fails
  // whatever the rest of the overlap holds, so counting stops there.
  const float bound = static_cast<float>(overlap) * params_.e;
  if (!(bound >= 0)) return;
  const int limit = bound >= NeighborInfo::MaxNErr ? NeighborInfo::MaxNErr : static_cast<int>(bound);
  const int nerr = countMismatchesUpTo(textOf(a.read) + ninfo.get_st1(),
                                       textOf(b.read) + ninfo.get_st2(), overlap, limit);
  if (nerr > limit) return;
  ninfo.nerr = static_cast<NeighborInfo::index_t>(nerr);
  if (old.found && !ninfo.isBetter(slotInfo(old.slot), rowA.length, rowB.length)) return;

  store(rowA, old, b.read, NeighborInfo(static_cast<int>(a.pos), static_cast<int>(b.pos), nerr));
  // Seen from b the offset is reversed. For a read paired with itself this
  // overwrites the entry just stored.
  if (keepsMap(b.read))
    put(rowB, a.read, NeighborInfo(static_cast<int>(b.pos), static_cast<int>(a.pos), nerr));
}

NeighborScan::Probe NeighborScan::find(const Row& row, uint32_t id) {
  Probe probe{nullptr, false};
  if (row.size > 0) probe.slot = TableView(row.slots, row.capacity()).find(id, probe.found);
  return probe;
}

void NeighborScan::store(Row& row, Probe at, uint32_t id, NeighborInfo info) {
  if (!at.found) {
    const uint32_t capacity = row.capacity();
    const uint32_t grown = Row::capacityFor(row.size + 1);
    if (grown != capacity) {
      // Two bytes more, so that a slot can be read as eight bytes.
      const size_t bytes = kSlotBytes * grown + 2;
      auto* slots = static_cast<unsigned char*>(std::malloc(bytes));
      if (!slots) throw std::bad_alloc();
      std::memset(slots, 0xFF, bytes);  // nerr -1: free
      const TableView table(slots, grown);
      bool found;
      for (uint32_t i = 0; i < capacity; ++i) {
        const unsigned char* slot = row.slots + kSlotBytes * i;
        if (!slotFree(slot)) std::memcpy(table.find(slotId(slot), found), slot, kSlotBytes);
      }
      std::free(row.slots);
      row.slots = slots;
      at.slot = table.find(id, found);
    }
    ++row.size;
  }
  setSlot(at.slot, id, info);
}

void NeighborScan::put(Row& row, uint32_t id, NeighborInfo info) { store(row, find(row, id), id, info); }

void NeighborScan::write(NeighborSetDumper& out) const {
  const uint64_t first = params_.readRange ? params_.read_st : 0;
  const uint64_t last = params_.readRange ? std::min<uint64_t>(params_.read_ed, rows_.size()) : rows_.size();
  std::vector<uint64_t> entries;  // id, offset and nerr in one key, to sort by id
  std::vector<uint32_t> ids;
  std::vector<NeighborInfo> infos;
  for (uint64_t r = first; r < last; ++r) {
    const Row& row = rows_[r];
    if (row.size == 0) continue;
    entries.clear();
    const uint32_t capacity = row.capacity();
    for (uint32_t i = 0; i < capacity; ++i) {
      const unsigned char* slot = row.slots + kSlotBytes * i;
      if (!slotFree(slot))
        entries.push_back(static_cast<uint64_t>(slotId(slot)) << 16 | slot[4] << 8 | slot[5]);
    }
    std::sort(entries.begin(), entries.end());
    ids.resize(entries.size());
    infos.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      ids[i] = static_cast<uint32_t>(entries[i] >> 16);
      infos[i] = NeighborInfo(static_cast<int8_t>(entries[i] >> 8), static_cast<int8_t>(entries[i]));
    }
    out.dumpRecord(static_cast<uint32_t>(r), ids.data(), infos.data(), row.size);
  }
  out.close();
}
