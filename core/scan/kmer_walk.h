// The walk over the k-mers of a table's range in index-file order that the
// table walk and the read-range walk share: the entries' checks, the
// coverage filter, progress reports and huge k-mers told to the listener,
// and the walked pages handed back.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/le_bytes.h"
#include "kmers/hash_mmap.h"
#include "kmers/kmer_hash_pair.h"
#include "reads/mmap_reads.h"
#include "reads/packed_reads.h"
#include "scan/neighbor_scan.h"

// The reads a walk compares, two bits a base: packed for the walk alone,
// or shared with other walks.
class WalkedReads {
 public:
  explicit WalkedReads(const MMAPReads& reads) : own_(std::make_unique<PackedReads>(reads, 1)), bases_(own_.get()) {}
  explicit WalkedReads(const PackedReads& bases) : bases_(&bases) {}

  const std::vector<int>& lengths() const { return bases_->lengths(); }
  // Mismatches of a from stA and b from stB over n bases, exact up to limit.
  int mismatches(uint32_t a, int stA, uint32_t b, int stB, int n, int limit) const {
    return bases_->mismatchesUpTo(a, stA, b, stB, n, limit, scratch_);
  }

 private:
  std::unique_ptr<PackedReads> own_;
  const PackedReads* bases_;
  mutable std::string scratch_;  // spells a packed read beside one with other bytes
};

// One k-mer as the walk finds it: count records from `records` on,
// bytesLeft bytes of the range's records from there to its end; its hash id
// and the place of its index entry.
struct KmerAt {
  const unsigned char* records;
  uint32_t count;
  unsigned long long bytesLeft;
  uint32_t hashId;
  unsigned long long entry;
};

class KmerWalk {
 public:
  KmerWalk(const ScanParams& params, ScanListener* listener) : params_(params), listener_(listener) {}

  // Calls onKmer(const KmerAt&) for every k-mer of kmers' range that the
  // coverage filter keeps. A set `stop` ends the walk at the next k-mer.
  // release: the pages behind the walk are handed back, now and then and
  // at the end (a walk in threads leaves that to its caller). Further walks
  // go on counting the k-mers from where this one ends.
  template <class OnKmer>
  void walk(const HashMMAP& kmers, uint32_t ihash_st, bool release, const std::atomic<bool>* stop, OnKmer&& onKmer) {
    uint32_t hashId = ihash_st;
    walkStart_ = ihash_st;
    const bool progress = listener_ && params_.progressSeconds > 0;
    if (kmersBefore_ == 0) {
      start_ = std::chrono::steady_clock::now();
      nextReport_ = start_ + reportEvery();
    }
    // The clock is read once every so many k-mers.
    constexpr uint32_t kTickEvery = 64;
    uint32_t sinceTick = 0;
    // The walk passes over both files once. What lies behind it is handed
    // back now and then, so that the files of a large data set do not stay
    // in the run's memory as a whole.
    constexpr unsigned long long kReleaseStep = 8ULL << 20;
    unsigned long long hashDone = 0, indexDone = 0;
    // The range was located with every entry taken to be as long as entry
    // 0, and its records summed to lie inside the hash file: the walk steps
    // through both files with the same strides, reading each entry's count
    // in place. An entry of another length shows as a k-mer without its
    // zero byte: a longer one at once, a shorter one in the entry after it
    // (or, the last of the file, as an index too short for the range).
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
      if (stop && stop->load(std::memory_order_relaxed)) [[unlikely]]
        break;
      if (release && (record >= hashDone + kReleaseStep || at >= indexDone + kReleaseStep)) {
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
      onKmer(KmerAt{hash + records, count, kmers.f2end - records, hashId, at});
    }
    huge_ = false;
    kmersDone_ = kmersBefore_ + (hashId - ihash_st);
    kmersBefore_ = kmersDone_;
    // A table of several parts is walked part after part: a walked part is
    // not read again, so none of its pages need stay resident.
    if (!release) return;
    kmers.hashFile().release(hashDone, kmers.hashFile().size());
    kmers.indexFile().release(indexDone, kmers.indexFile().size());
  }

  // Before a k-mer's pairs are taken: whether its pair loop counts as huge
  // (with the coverage filter on, the bound decides which k-mers are
  // paired), told to the listener when it does.
  void startPairs(const HashMMAP& kmers, const KmerAt& kmer) {
    huge_ = params_.max_cov <= 0 && kmer.count >= NeighborScan::HugeOccurrences;
    if (huge_) [[unlikely]]
      hugeKmer(kmers, kmer);
  }
  // Whether the current k-mer's pair loop reports progress on its own: it
  // alone may take hours.
  bool ticking() const { return huge_ && listener_ && params_.progressSeconds > 0; }
  // A progress report when one is due.
  void tick() {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextReport_) return;
    listener_->progress(kmersDone_);
    nextReport_ = now + reportEvery();
  }

 private:
  std::chrono::steady_clock::duration reportEvery() const {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(params_.progressSeconds));
  }
  [[gnu::noinline, gnu::cold]] void hugeKmer(const HashMMAP& kmers, const KmerAt& kmer);

  const ScanParams& params_;
  ScanListener* listener_;
  // When the walk started and the next report is due, and where it is.
  std::chrono::steady_clock::time_point start_, nextReport_;
  uint64_t kmersDone_ = 0;
  uint64_t kmersBefore_ = 0;  // walked by earlier walks
  uint32_t walkStart_ = 0;    // the hash id the current walk started at
  bool huge_ = false;         // the current k-mer's pair loop is huge
};

// The read id of a hash-file record, refused when the read file has no
// such read (the overlap of two reads is only defined for k-mers that lie
// in them). Met for every record: the refusal is kept out of line.
[[noreturn, gnu::noinline, gnu::cold]] void readNotInFile(const HashMMAP& kmers, const MMAPReads& reads,
                                                          const unsigned char* record, uint32_t hashId);
inline uint32_t checkedReadId(const HashMMAP& kmers, const MMAPReads& reads, const unsigned char* record,
                              uint32_t hashId) {
  const uint32_t id = load_u32(record);
  if (id >= reads.nRead) [[unlikely]]
    readNotInFile(kmers, reads, record, hashId);
  return id;
}
// An occurrence at pos of a read of `length` bases, pos not inside it.
[[noreturn, gnu::noinline, gnu::cold]] void positionPastEnd(const HashMMAP& kmers, const MMAPReads& reads,
                                                            uint32_t hashId, uint32_t id, uint32_t pos,
                                                            int32_t length);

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
