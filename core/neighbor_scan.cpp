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

uint32_t NeighborScan::Row::capacity() const {
  return size == 0 ? 0 : std::max<uint32_t>(4, std::bit_ceil(size));
}

NeighborScan::NeighborScan(const MMAPReads& reads, const ScanParams& params)
    : reads_(reads), params_(params), rows_(reads.nRead) {}

NeighborScan::~NeighborScan() {
  for (Row& row : rows_) std::free(row.block);
}

void NeighborScan::scan(const HashMMAP& kmers, uint32_t ihash_st) {
  const HashMMAP::ConstIterator end = kmers.end();
  uint32_t hashId = ihash_st;
  for (HashMMAP::ConstIterator kmer = kmers.begin(); kmer != end; ++kmer, ++hashId) {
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
  for (uint32_t i = 0; i < n; ++i, record += 8) {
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
      visit(a, b, lowerBound(rowA, b.read));
    }
  }
}

void NeighborScan::pairByRead() {
  // Sorted by read, keeping the file order of each read's occurrences, so
  // the pairs of two reads come in the order the file gives them, and the
  // neighbors of a first read can be walked alongside its sorted row.
  const std::vector<Occurrence>& second = params_.readRange ? second_ : first_;
  const size_t n = second.size();
  order_.resize(n);
  for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint64_t>(second[i].read) << 32 | i;
  // Hash files list a k-mer's records by read as a rule: usually sorted already.
  if (!std::is_sorted(order_.begin(), order_.end())) std::sort(order_.begin(), order_.end());
  sorted_.resize(n);
  for (size_t i = 0; i < n; ++i) sorted_[i] = second[static_cast<uint32_t>(order_[i])];

  const Occurrence* occ = sorted_.data();
  for (size_t i = 0; i < n;) {
    const uint32_t readA = occ[i].read;
    size_t iEnd = i + 1;
    while (iEnd < n && occ[iEnd].read == readA) ++iEnd;
    // olapscan took full reads out already; olaptune pairs only the reads of
    // its range, and not when they are full.
    if (!params_.readRange || (keepsMap(readA) && !rows_[readA].full())) {
      const Row& rowA = rows_[readA];
      uint32_t at = 0;
      for (size_t j = i; j < n;) {
        const uint32_t readB = occ[j].read;
        size_t jEnd = j + 1;
        while (jEnd < n && occ[jEnd].read == readB) ++jEnd;
        while (at < rowA.size && rowA.ids()[at] < readB) ++at;
        for (size_t a = i; a < iEnd; ++a)
          for (size_t b = j; b < jEnd; ++b) visit(occ[a], occ[b], at);
        j = jEnd;
      }
    }
    i = iEnd;
  }
}

void NeighborScan::visit(const Occurrence& a, const Occurrence& b, uint32_t at) {
  // A wrapped one-byte offset would describe another alignment.
  if (!NeighborInfo::offsetFits(a.pos, b.pos)) return;
  Row& rowA = rows_[a.read];
  NeighborInfo ninfo;
  ninfo.set_offset(static_cast<int>(a.pos), static_cast<int>(b.pos));
  const bool seen = at < rowA.size && rowA.ids()[at] == b.read;
  // The stored alignment at this offset was found first; testing it again
  // could not improve on it.
  if (seen && rowA.infos()[at].offset == ninfo.offset) return;

  Row& rowB = rows_[b.read];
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
  if (seen && !ninfo.isBetter(rowA.infos()[at], rowA.length, rowB.length)) return;

  const NeighborInfo forA(static_cast<int>(a.pos), static_cast<int>(b.pos), nerr);
  if (seen)
    rowA.infos()[at] = forA;
  else
    insert(rowA, at, b.read, forA);
  if (!keepsMap(b.read)) return;
  // Seen from b the offset is reversed. For a read paired with itself this
  // overwrites the entry just stored.
  const NeighborInfo forB(static_cast<int>(b.pos), static_cast<int>(a.pos), nerr);
  if (a.read == b.read)
    rowA.infos()[at] = forB;
  else
    put(rowB, a.read, forB);
}

uint32_t NeighborScan::lowerBound(const Row& row, uint32_t id) {
  return static_cast<uint32_t>(std::lower_bound(row.ids(), row.ids() + row.size, id) - row.ids());
}

void NeighborScan::insert(Row& row, uint32_t at, uint32_t id, NeighborInfo info) {
  const uint32_t cap = row.capacity();
  uint32_t* ids = row.ids();
  NeighborInfo* infos = row.infos();
  if (row.size == cap) {
    const uint32_t newCap = std::max<uint32_t>(4, 2 * cap);
    auto* block = static_cast<unsigned char*>(std::malloc(6 * static_cast<size_t>(newCap)));
    if (!block) throw std::bad_alloc();
    auto* newIds = reinterpret_cast<uint32_t*>(block);
    auto* newInfos = reinterpret_cast<NeighborInfo*>(block + 4 * static_cast<size_t>(newCap));
    std::memcpy(newIds, ids, 4 * static_cast<size_t>(at));
    std::memcpy(newIds + at + 1, ids + at, 4 * static_cast<size_t>(row.size - at));
    std::memcpy(newInfos, infos, 2 * static_cast<size_t>(at));
    std::memcpy(newInfos + at + 1, infos + at, 2 * static_cast<size_t>(row.size - at));
    std::free(row.block);
    row.block = block;
    ids = newIds;
    infos = newInfos;
  } else {
    std::memmove(ids + at + 1, ids + at, 4 * static_cast<size_t>(row.size - at));
    std::memmove(infos + at + 1, infos + at, 2 * static_cast<size_t>(row.size - at));
  }
  ids[at] = id;
  infos[at] = info;
  ++row.size;
}

void NeighborScan::put(Row& row, uint32_t id, NeighborInfo info) {
  const uint32_t at = lowerBound(row, id);
  if (at < row.size && row.ids()[at] == id)
    row.infos()[at] = info;
  else
    insert(row, at, id, info);
}

void NeighborScan::write(NeighborSetDumper& out) const {
  const uint32_t first = params_.readRange ? params_.read_st : 0;
  const uint32_t last = params_.readRange ? std::min<uint64_t>(params_.read_ed, rows_.size()) : rows_.size();
  for (uint32_t r = first; r < last; ++r)
    out.dumpRecord(r, rows_[r].ids(), rows_[r].infos(), rows_[r].size);
  out.close();
}
