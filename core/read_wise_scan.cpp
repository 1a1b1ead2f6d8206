#include "read_wise_scan.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "memory_budget.h"
#include "mirrored_lists.h"
#include "neighbor_test.h"
#include "packed_kmers.h"
#include "side_by_side.h"
#include "threaded_scan.h"

namespace {

// Reads a thread takes at a time: few enough that the threads end close
// together, many enough that taking them costs nothing.
constexpr uint32_t kReadsPerTake = 256;

// The places of the reads are made a share at a time, each at most the
// copy of the table over this (a share's places are four bytes each, as
// the copy's records).
constexpr uint64_t kPlacesShare = 3;

// The most places of a share of reads among `records` records: a share may
// pass its part by one read's places, fewer than 2^16 (so many shares and
// not one more for what rounding leaves).
uint64_t placesShareWords(uint64_t records) {
  return std::max<uint64_t>((records + kPlacesShare - 1) / kPlacesShare + UINT16_MAX, uint64_t{1} << 20);
}

constexpr uint64_t kNoPair = 0;

}  // namespace

// What one thread copies: a run of one table's entries (index offsets
// [indexFrom, indexTo), records from hashFrom on). Its records land at base
// on, the count of each read of the range among them in counts.
template <ListLayout L>
struct ReadWiseScan<L>::TableCopy {
  const HashMMAP* kmers = nullptr;
  uint64_t indexFrom = 0, indexTo = 0, hashFrom = 0;
  uint64_t base = 0;
  uint64_t used = 0;
  std::vector<uint16_t> counts;
};

// A thread's scratch space for one read, and the entries it keeps.
template <ListLayout L>
struct ReadWiseScan<L>::Worker {
  // The (partner, offset) met so far, each once, with its first meeting:
  // an open-addressing table cleared slot by slot after each read.
  std::vector<uint64_t> pairOf;  // partner << 32 | (offset + kOffsetBias); kNoPair when free
  std::vector<uint64_t> firstOf;  // (record of this read) << 32 | record of the partner
  std::vector<uint32_t> used;     // slots taken, in the order taken
  unsigned bits = 0;
  struct Meeting {
    uint32_t partner;
    int32_t offset;
    uint64_t first;
  };
  std::vector<Meeting> meetings;
  std::string spelled;  // a packed read spelled, to compare with bytes
  // Per read of the range: the entries this thread's reads kept with it as
  // their partner above, which its list will mirror in (saturating).
  std::vector<uint16_t> mirrors;
  // The entries kept, in blocks that never move.
  std::vector<std::unique_ptr<unsigned char[]>> blocks;
  size_t blockLeft = 0;
  unsigned char* blockAt = nullptr;

  static constexpr int32_t kOffsetBias = 1 << 20;

  void resize(unsigned newBits) {
    bits = newBits;
    pairOf.assign(size_t{1} << bits, kNoPair);
    firstOf.assign(size_t{1} << bits, 0);
  }
  size_t slotFor(uint64_t pair) const { return (pair * 0x9E3779B97F4A7C15ULL) >> (64 - bits); }
  // A meeting with a larger read: met in table order, so the first meeting
  // of each (partner, offset) comes first.
  void add(uint32_t partner, int32_t offset, uint64_t first) {
    const uint64_t pair = static_cast<uint64_t>(partner) << 32 | static_cast<uint32_t>(offset + kOffsetBias);
    const size_t mask = (size_t{1} << bits) - 1;
    uint64_t* const slots = pairOf.data();
    for (size_t s = slotFor(pair);; s = (s + 1) & mask) {
      if (slots[s] == pair) return;
      if (slots[s] == kNoPair) {
        taken(s, pair, first);
        return;
      }
    }
  }
  void taken(size_t s, uint64_t pair, uint64_t first) {
    pairOf[s] = pair;
    firstOf[s] = first;
    used.push_back(static_cast<uint32_t>(s));
    if (2 * used.size() > pairOf.size()) grow();
  }
  void grow() {
    std::vector<uint64_t> oldPair, oldFirst;
    oldPair.swap(pairOf);
    oldFirst.swap(firstOf);
    std::vector<uint32_t> oldUsed;
    oldUsed.swap(used);
    resize(bits + 1);
    const size_t mask = (size_t{1} << bits) - 1;
    for (uint32_t o : oldUsed) {
      size_t s = slotFor(oldPair[o]);
      while (pairOf[s] != kNoPair) s = (s + 1) & mask;
      pairOf[s] = oldPair[o];
      firstOf[s] = oldFirst[o];
      used.push_back(static_cast<uint32_t>(s));
    }
  }
  // The meetings gathered, the table emptied for the next read.
  void drain() {
    meetings.clear();
    for (uint32_t s : used) {
      const uint64_t pair = pairOf[s];
      meetings.push_back({static_cast<uint32_t>(pair >> 32),
                          static_cast<int32_t>(static_cast<uint32_t>(pair)) - kOffsetBias, firstOf[s]});
      pairOf[s] = kNoPair;
    }
    used.clear();
  }
  unsigned char* room(size_t bytes) {
    if (bytes > blockLeft) {
      const size_t size = std::max<size_t>(bytes, size_t{1} << 20);
      blocks.push_back(std::make_unique<unsigned char[]>(size));
      blockAt = blocks.back().get();
      blockLeft = size;
    }
    unsigned char* at = blockAt;
    blockAt += bytes;
    blockLeft -= bytes;
    return at;
  }
  // The end of the last room asked for, unused, handed back.
  void giveBack(size_t bytes) {
    blockAt -= bytes;
    blockLeft += bytes;
  }
};

template <ListLayout L>
ReadWiseScan<L>::ReadWiseScan(const MMAPReads& reads, const ScanParams& params, ScanListener* listener,
                              unsigned threads)
    : reads_(reads), params_(params), listener_(listener), threads_(threads) {
  first_ = params.listRange ? params.read_st : 0;
  end_ = params.listRange ? params.read_ed : static_cast<uint32_t>(reads.nRead);
  // Without a coverage bound a k-mer's pairs may be beyond count, and the
  // walk tells of such k-mers as it meets them. The copy of the table holds
  // nearly every k-mer for any range of reads (each k-mer has a read in
  // most ranges), so a job with a share of the reads walks the table, whose
  // memory follows the share.
  const bool allReads = first_ == 0 && end_ == reads.nRead;
  if (params.max_cov <= 0 || params.readRange || !allReads) walkInstead();
}

template <ListLayout L>
ReadWiseScan<L>::~ReadWiseScan() = default;

template <ListLayout L>
ReadWiseScan<L>::ReadWiseScan(const MMAPReads& reads, const ScanParams& params, unsigned threads, FromReads)
    : reads_(reads), params_(params), listener_(nullptr), threads_(threads), countMirrors_(false) {
  first_ = 0;
  end_ = static_cast<uint32_t>(reads.nRead);
}

template <ListLayout L>
bool ReadWiseScan<L>::buildFromReads(KmerCounts& counts, uint64_t roomPast) {
  if (params_.K < 1 || params_.K > 32 || reads_.nRead >= kFirst || !setUpRecords()) return false;
  uint64_t all = 0;
  for (int32_t length : lengths_)
    if (length >= params_.K) all += static_cast<uint64_t>(length - params_.K + 1);
  // A meeting is named by two places in the records, four bytes each.
  if (all >= UINT32_MAX) return false;
  // Past the table, room for the places of a share of the reads, which the
  // build's rounds use first.
  if (roomPast == 0) roomPast = placesShareWords(all);
  const uint64_t available = availableMemory();
  // The table (4 bytes an occurrence) and the room past it, and the packed
  // reads (about a byte for 4 bases).
  if (available > 0 && 4 * (all + roomPast) + all / 4 > available / 2) return false;
  packed_ = std::make_unique<PackedReads>(reads_, lengths_, threads_);
  // From here on only the packed reads are read.
  reads_.release(0, reads_.size());
  KmerRecords built;
  if (!buildKmerRecords(*packed_, lengths_, params_.K, shift_, threads_, built, roomPast, stop_)) return false;
  records_ = std::move(built.records);
  nRecords_ = built.size;
  met_ = std::move(built.single);
  counts = std::move(built.counts);
  return true;
}

template <ListLayout L>
bool ReadWiseScan<L>::dropSkipped(int max_cov, uint64_t& skippedReads) {
  params_.max_cov = max_cov;
  const uint32_t n = end_ - first_;
  const uint64_t bound = 3 * static_cast<uint64_t>(max_cov);
  uint32_t* const rec = records_->get();
  // The records in a run per thread, each starting a k-mer: each run drops
  // the k-mers the bound skips, keeping the others at its start, and counts
  // its reads' records.
  copies_.assign(threads_, TableCopy());
  for (unsigned t = 0; t < threads_; ++t) {
    uint64_t from = nRecords_ * t / threads_;
    while (from < nRecords_ && !(rec[from] & kFirst)) ++from;
    copies_[t].base = from;
  }
  std::unique_ptr<std::atomic<uint8_t>[]> inSkipped(new std::atomic<uint8_t>[n]);
  for (uint32_t i = 0; i < n; ++i) inSkipped[i].store(0, std::memory_order_relaxed);
  std::atomic<bool> ok{true};
  runSideBySide(threads_, threads_, [&](size_t t) {
    TableCopy& c = copies_[t];
    const uint64_t end = t + 1 < threads_ ? copies_[t + 1].base : nRecords_;
    c.counts.assign(n, 0);
    uint64_t to = c.base;
    for (uint64_t i = c.base; i < end;) {
      uint64_t j = i + 1;
      while (j < end && !(rec[j] & kFirst)) ++j;
      if (j - i >= bound) {
        for (; i < j; ++i) inSkipped[readOf(rec[i])].store(1, std::memory_order_relaxed);
        continue;
      }
      for (; i < j; ++i) {
        if (++c.counts[readOf(rec[i])] == UINT16_MAX) ok.store(false);
        rec[to++] = rec[i];
      }
    }
    c.used = to - c.base;
  });
  if (!ok.load()) return false;
  nRecords_ = 0;
  for (TableCopy& c : copies_) {
    if (c.base != nRecords_) std::memmove(rec + nRecords_, rec + c.base, 4 * c.used);
    c.base = nRecords_;
    nRecords_ += c.used;
  }
  // Past the records the room stays, its pages written: the places next.
  skippedReads = 0;
  for (uint32_t r = 0; r < n; ++r) {
    if (!inSkipped[r].load(std::memory_order_relaxed) || met_[r].load(std::memory_order_relaxed)) continue;
    bool kept = false;
    for (const TableCopy& c : copies_) kept = kept || c.counts[r] > 0;
    if (!kept) ++skippedReads;
  }
  return true;
}

template <ListLayout L>
bool ReadWiseScan<L>::pairBuilt() {
  const bool done = pairReads();
  if (!done) {
    dropPairing();
    std::vector<const unsigned char*>().swap(kept_);
    std::vector<uint32_t>().swap(keptSize_);
    workers_.clear();
  }
  return done;
}

template <ListLayout L>
void ReadWiseScan<L>::dropPairing() {
  records_.reset();
  packed_.reset();
  places_.reset();
  placesAt_ = nullptr;
  met_.reset();
  copies_.clear();
  std::vector<int32_t>().swap(lengths_);
  std::vector<uint32_t>().swap(placeStart_);
  std::vector<uint32_t>().swap(placeCount_);
  std::vector<uint64_t>().swap(order_);
  for (const auto& w : workers_) std::vector<uint16_t>().swap(w->mirrors);
}

template <ListLayout L>
void ReadWiseScan<L>::walkInstead() {
  dropPairing();
  std::vector<const unsigned char*>().swap(kept_);
  std::vector<uint32_t>().swap(keptSize_);
  workers_.clear();
  walk_ = std::make_unique<ThreadedScan<L>>(reads_, params_, listener_, threads_);
  for (const Table& t : tables_) walk_->scan(*t.kmers, t.ihash_st);
}

template <ListLayout L>
void ReadWiseScan<L>::scan(const HashMMAP& kmers, uint32_t ihash_st) {
  tables_.push_back({&kmers, ihash_st});
  if (walk_) walk_->scan(kmers, ihash_st);
}

template <ListLayout L>
void ReadWiseScan<L>::finish() {
  if (walk_) return walk_->finish();
  bool done = false;
  try {
    done = copyTables() && pairReads();
  } catch (const std::exception&) {
    // Short of memory (the walk needs far less than the copy of the table),
    // or a read file the walk will say what is wrong with.
    done = false;
  }
  if (!done) {
    walkInstead();
    walk_->finish();
  }
}

template <ListLayout L>
const char* ReadWiseScan<L>::textOf(uint32_t id) const {
  return reads_.ReadMem + load_u64(reads_.ReadIdx + id) + 1;
}

template <ListLayout L>
void ReadWiseScan<L>::tick(uint64_t kmersDone) {
  if (!listener_ || params_.progressSeconds <= 0) return;
  if (ticking_.exchange(true)) return;
  const auto now = std::chrono::steady_clock::now();
  if (now >= nextReport_) {
    listener_->progress(kmersDone);
    nextReport_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(params_.progressSeconds));
  }
  ticking_.store(false);
}

template <ListLayout L>
bool ReadWiseScan<L>::setUpRecords() {
  // Every text checked as the read file's reader checks it; a damaged one
  // is left to the walk, which says what is wrong.
  lengths_ = reads_.lengths(threads_);
  const uint64_t n = reads_.nRead;
  const int32_t longest = n > 0 ? std::max(1, *std::max_element(lengths_.begin(), lengths_.end())) : 1;
  sameLength_ = n > 0 ? lengths_[0] : 0;
  for (uint64_t id = 0; id < n && sameLength_ > 0; ++id)
    if (lengths_[id] != sameLength_) sameLength_ = 0;
  shift_ = 0;
  while ((int64_t{1} << shift_) < longest) ++shift_;
  posMask_ = (1u << shift_) - 1;
  return n == 0 || ((n - 1) << shift_ | posMask_) < kFirst;
}

template <ListLayout L>
bool ReadWiseScan<L>::copyTables() {
  if (!setUpRecords()) return false;

  // Each table in runs of entries, so that there is a run for every thread
  // when the tables are fewer (a table of all reads, say). A run's first
  // record follows from the counts before it; they were summed to lie
  // inside the hash file when the table was located.
  std::vector<TableCopy>& copies = copies_;
  copies.clear();
  const size_t runsPerTable = (threads_ + tables_.size() - 1) / std::max<size_t>(tables_.size(), 1);
  for (const Table& table : tables_) {
    const HashMMAP& kmers = *table.kmers;
    const uint64_t entryBytes = kmer_pair::entryBytes(kmers.kmerLength());
    const uint64_t entries = (kmers.fend - kmers.fbegin) / entryBytes;
    const unsigned char* index = kmers.indexFile().bytes();
    uint64_t at = kmers.fbegin, record = kmers.f2begin;
    for (size_t k = 0; k < runsPerTable; ++k) {
      TableCopy c;
      c.kmers = &kmers;
      c.indexFrom = at;
      c.hashFrom = record;
      if (k + 1 == runsPerTable) {
        // The last run ends where the table does: no counts to sum.
        at = kmers.fend;
        record = kmers.f2end;
      } else {
        const uint64_t to = kmers.fbegin + entries * (k + 1) / runsPerTable * entryBytes;
        for (; at < to; at += entryBytes)
          record += kmer_pair::kRecordBytes * load_u32(index + at + kmers.kmerLength() + 1);
        if (record > kmers.f2end) return false;
      }
      c.indexTo = at;
      copies.push_back(std::move(c));
    }
  }
  uint64_t capacity = 0;
  for (size_t t = 0; t < copies.size(); ++t) {
    copies[t].base = capacity;
    const uint64_t end = t + 1 < copies.size() && copies[t + 1].kmers == copies[t].kmers ? copies[t + 1].hashFrom
                                                                                         : copies[t].kmers->f2end;
    capacity += (end - copies[t].hashFrom) / kmer_pair::kRecordBytes;
  }
  // A meeting is named by two places in the copy, four bytes each.
  if (capacity >= UINT32_MAX) return false;
  // The copy and a share's places come on top of what the walk needs; a
  // machine without that much to spare is left to the walk.
  const uint64_t available = availableMemory();
  if (available > 0 && 4 * capacity + 4 * capacity / kPlacesShare > available / 2) return false;
  records_ = std::make_unique<HugePageArray<uint32_t>>(capacity);
  met_.reset(new std::atomic<uint8_t>[end_ - first_]);
  for (uint32_t i = 0; i < end_ - first_; ++i) met_[i].store(0, std::memory_order_relaxed);
  nextReport_ = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(params_.progressSeconds));
  std::atomic<bool> ok{true};
  runSideBySide(copies.size(), threads_, [&](size_t t) {
    if (ok.load(std::memory_order_relaxed) && !copyRun(copies[t])) ok.store(false);
  });
  if (!ok.load()) return false;
  // The tables' copies one after another, with no room between them.
  nRecords_ = 0;
  for (TableCopy& c : copies) {
    if (c.base != nRecords_) std::memmove(records_->get() + nRecords_, records_->get() + c.base, 4 * c.used);
    c.base = nRecords_;
    nRecords_ += c.used;
  }
  // The room of records skipped or left out was written by the copies.
  records_->releaseFrom(nRecords_);
  return true;
}

template <ListLayout L>
bool ReadWiseScan<L>::copyRun(TableCopy& copy) {
  const HashMMAP& kmers = *copy.kmers;
  const uint64_t length = kmers.kmerLength();
  const uint64_t entryBytes = kmer_pair::entryBytes(length);
  const unsigned char* index = kmers.indexFile().bytes();
  const unsigned char* hash = kmers.hashFile().bytes();
  const uint64_t bound = 3 * static_cast<uint64_t>(params_.max_cov);
  const uint64_t nRead = reads_.nRead;
  copy.counts.assign(end_ - first_, 0);
  uint32_t* out = records_->get() + copy.base;
  uint64_t used = 0;
  uint64_t record = copy.hashFrom;
  uint32_t sinceTick = 0;
  std::vector<uint32_t> sorted;
  // Both files are read once, in order: what lies behind is handed back,
  // so that they do not stay in memory beside their copy.
  constexpr unsigned long long kReleaseStep = 4ULL << 20;
  unsigned long long hashDone = copy.hashFrom, indexDone = copy.indexFrom;
  for (unsigned long long at = copy.indexFrom; at < copy.indexTo; at += entryBytes) {
    if (++sinceTick == 4096) {
      sinceTick = 0;
      tick(kmersDone_.fetch_add(4096, std::memory_order_relaxed) + 4096);
      if (giveUp_.load(std::memory_order_relaxed)) return false;
      if (record >= hashDone + kReleaseStep || at >= indexDone + kReleaseStep) {
        kmers.hashFile().release(hashDone, record);
        kmers.indexFile().release(indexDone, at);
        hashDone = record;
        indexDone = at;
      }
    }
    // Anything the walk would refuse is left to it, to say what is wrong.
    if (index[at + length] != 0) return false;
    const uint32_t count = load_u32(index + at + length + 1);
    const unsigned char* records = hash + record;
    record += kmer_pair::kRecordBytes * count;
    if (count >= bound) continue;
    bool any = false, ordered = true;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t id = load_u32(records + 8ULL * i);
      const uint32_t pos = load_u32(records + 8ULL * i + 4);
      if (id >= nRead) return false;
      // Reads of one length (as sequenced) need no look-up per record.
      if (pos >= (sameLength_ > 0 ? static_cast<uint32_t>(sameLength_) : static_cast<uint32_t>(lengths_[id])))
        return false;
      ordered = ordered && previous <= id;
      previous = id;
      any = any || inRange(id);
    }
    if (!any) continue;
    // A k-mer of one record pairs its read with itself only; one without a
    // read of the range pairs none.
    if (count < 2) {
      met_[load_u32(records) - first_].store(1, std::memory_order_relaxed);
      continue;
    }
    uint32_t* kmer = out + used;
    for (uint32_t i = 0; i < count; ++i)
      kmer[i] = load_u32(records + 8ULL * i) << shift_ | load_u32(records + 8ULL * i + 4);
    if (!ordered) {
      // By read, each read's records in file order, as the walk pairs them.
      std::stable_sort(kmer, kmer + count,
                       [this](uint32_t x, uint32_t y) { return (x >> shift_) < (y >> shift_); });
    }
    kmer[0] |= kFirst;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t id = readOf(kmer[i]);
      if (!inRange(id)) continue;
      // More than a count can hold only from a damaged table.
      if (++copy.counts[id - first_] == UINT16_MAX) return false;
    }
    used += count;
  }
  copy.used = used;
  kmers.hashFile().release(hashDone, record);
  kmers.indexFile().release(indexDone, copy.indexTo);
  return true;
}

template <ListLayout L>
bool ReadWiseScan<L>::countPlaces() {
  const uint32_t n = end_ - first_;
  // Per read, its places in table order: table after table, and within one
  // table in order. So each table's places of a read start after those of
  // the tables before it; its count becomes that start.
  placeCount_.assign(n, 0);
  for (uint32_t r = 0; r < n; ++r) {
    uint32_t before = 0;
    for (TableCopy& c : copies_) {
      const uint16_t k = c.counts[r];
      c.counts[r] = static_cast<uint16_t>(before);
      before += k;
    }
    // More than a count can hold only from a damaged table.
    if (before > UINT16_MAX) return false;
    placeCount_[r] = before;
  }
  return true;
}

template <ListLayout L>
void ReadWiseScan<L>::placeShare(uint32_t lo, uint32_t hi) {
  uint64_t total = 0;
  for (uint32_t r = lo; r < hi; ++r) {
    placeStart_[r] = static_cast<uint32_t>(total);
    total += placeCount_[r];
  }
  // The room past the records when it holds them (the build's, its pages
  // written), else one array for every share (the shares are about equal),
  // made again only when too small; either way, the pages past what this
  // share needs handed back.
  if (records_->size() - nRecords_ >= total) {
    places_.reset();
    placesAt_ = records_->get() + nRecords_;
    records_->releaseFrom(nRecords_ + total);
  } else {
    if (!places_ || places_->size() < total)
      places_ = std::make_unique<HugePageArray<uint32_t>>(total);
    else
      places_->releaseFrom(total);
    placesAt_ = places_->get();
  }
  runSideBySide(copies_.size(), threads_, [&](size_t t) {
    const TableCopy& c = copies_[t];
    // Where each read of the share puts its next place from this run: one
    // array the size of the share, most of it in the cache.
    // A record of another share goes to a last slot past the share's
    // places, which nothing reads: no branch to mispredict on a third of
    // the records.
    const uint32_t shareSize = hi - lo, from = first_ + lo;
    std::vector<uint32_t> next(shareSize + 1);
    for (uint32_t r = lo; r < hi; ++r) next[r - lo] = placeStart_[r] + c.counts[r];
    uint32_t* const places = placesAt_;
    uint32_t sink[1];
    const uint32_t* rec = records_->get();
    for (uint64_t i = c.base; i < c.base + c.used; ++i) {
      const uint32_t r = readOf(rec[i]) - from;
      const bool in = r < shareSize;
      uint32_t* const to = in ? places + next[r] : sink;
      *to = static_cast<uint32_t>(i);
      next[in ? r : shareSize] += in;
    }
  });
  // The share's reads are taken in the order of their first k-mer in the
  // table: reads that share it overlap, so they share most k-mers and most
  // partners, and one read finds in the cache much of what the one before
  // fetched.
  // A stable radix sort on the first place keeps reads of one first place
  // (those with none) in read order.
  order_.clear();
  for (uint32_t r = lo; r < hi; ++r)
    order_.push_back(static_cast<uint64_t>(placeCount_[r] > 0 ? placesAt_[placeStart_[r]] : UINT32_MAX) << 32 | r);
  std::vector<uint64_t> scratch(order_.size());
  std::vector<uint32_t> hist;
  packed_kmers::radixSort(order_.data(), order_.size(), scratch.data(), 32, [](uint64_t e) { return e >> 32; }, hist);
}

template <ListLayout L>
bool ReadWiseScan<L>::pairReads() {
  const uint32_t n = end_ - first_;
  if (!countPlaces()) return false;
  kept_.assign(n, nullptr);
  keptSize_.assign(n, 0);
  workers_.clear();
  for (unsigned t = 0; t < threads_; ++t) {
    workers_.push_back(std::make_unique<Worker>());
    workers_.back()->resize(10);
    if (countMirrors_) workers_.back()->mirrors.assign(n, 0);
  }
  // The places are made for a share of the reads at a time, consecutive
  // reads with at most a part of the copy's size in places, at the cost of
  // a pass over the copy per share.
  const uint64_t budget = placesShareWords(nRecords_);
  placeStart_.assign(n, 0);
  for (uint32_t lo = 0; lo < n;) {
    uint32_t hi = lo;
    for (uint64_t inShare = 0; hi < n && (hi == lo || inShare + placeCount_[hi] <= budget); ++hi)
      inShare += placeCount_[hi];
    placeShare(lo, hi);
    std::atomic<uint32_t> next{0};
    const uint32_t taken = hi - lo;
    runSideBySide(threads_, threads_, [&](size_t t) {
      Worker& w = *workers_[t];
      for (uint32_t at = next.fetch_add(kReadsPerTake); at < taken; at = next.fetch_add(kReadsPerTake)) {
        if (giveUp_.load(std::memory_order_relaxed)) return;
        if (stop_ && stop_()) {
          giveUp_.store(true, std::memory_order_relaxed);
          return;
        }
        const uint32_t stop = std::min(taken, at + kReadsPerTake);
        for (uint32_t i = at; i < stop; ++i) pairRead(first_ + static_cast<uint32_t>(order_[i]), w);
      }
    });
    if (giveUp_.load()) return false;
    lo = hi;
  }
  places_.reset();
  placesAt_ = nullptr;
  records_->releaseFrom(nRecords_);
  // Past the cap the walk refuses pairs in an order only it keeps.
  for (uint32_t i = 0; i < n && countMirrors_; ++i) {
    uint32_t size = keptSize_[i];
    for (const auto& w : workers_) size += w->mirrors[i];
    if (size > NeighborSet::MaxNNeighbors) return false;
  }
  dropPairing();
  return true;
}

template <ListLayout L>
void ReadWiseScan<L>::pairRead(uint32_t a, Worker& w) {
  const uint32_t r = a - first_;
  const uint32_t* rec = records_->get();
  const uint32_t* place = placesAt_ + placeStart_[r];
  const uint32_t nPlaces = placeCount_[r];
  // Each place is a miss on the copy: the k-mers some places on are asked
  // for early.
  constexpr uint32_t kAhead = 8;
  // Copies of the members the loop reads: the compiler cannot tell that the
  // table's stores leave them alone.
  const unsigned shift = shift_;
  const uint32_t posMask = posMask_;
  const uint64_t nRecords = nRecords_;
  for (uint32_t k = 0; k < nPlaces; ++k) {
    if (k + kAhead < nPlaces) __builtin_prefetch(rec + place[k + kAhead]);
    const uint32_t x = place[k];
    const int32_t posA = static_cast<int32_t>(rec[x] & posMask);
    // A k-mer's records are ordered by read: the smaller reads', this
    // read's, then the larger reads', whose pairs are this read's to take.
    uint64_t y = x + 1;
    while (y < nRecords && !(rec[y] & kFirst) && rec[y] >> shift == a) ++y;
    for (; y < nRecords && !(rec[y] & kFirst); ++y) {
      const uint32_t v = rec[y];
      w.add(v >> shift, posA - static_cast<int32_t>(v & posMask), static_cast<uint64_t>(x) << 32 | y);
    }
  }
  w.drain();
  std::vector<typename Worker::Meeting>& m = w.meetings;

  std::sort(m.begin(), m.end(), [](const auto& x, const auto& y) {
    return x.partner != y.partner ? x.partner < y.partner : x.first < y.first;
  });
  const PackedReads* const packed = packed_.get();
  const bool countMirrors = countMirrors_;
  for (const auto& meeting : m) {
    if (packed)
      packed->prefetch(meeting.partner);
    else
      __builtin_prefetch(textOf(meeting.partner));
  }

  const int32_t lengthA = lengths_[a];
  const char* textA = packed ? nullptr : textOf(a);
  // The walk's first meeting of the read with itself: offset 0, no mismatch,
  // within any bound the test can have.
  const bool self = (nPlaces > 0 || met_[r].load(std::memory_order_relaxed) != 0) && lengthA >= params_.h &&
                    static_cast<float>(lengthA) * params_.e >= 0;
  constexpr size_t entrySize = listEntrySize(L);
  constexpr bool wide = L == ListLayout::Wide;
  constexpr int maxOffset = wide ? WideNeighborInfo::MaxOffset : NeighborInfo::MaxOffset;
  constexpr int maxNErr = wide ? WideNeighborInfo::MaxNErr : NeighborInfo::MaxNErr;
  unsigned char* const entries = w.room(entrySize * (m.size() + 1));
  unsigned char* out = entries;
  auto put = [&](uint32_t partner, WideNeighborInfo info) {
    if constexpr (wide)
      storeWideListEntry(out, partner, info);
    else
      storeListEntry(out, partner, NeighborInfo(info.offset, info.nerr));
    out += entrySize;
  };
  bool selfDone = !self;
  for (size_t i = 0; i < m.size();) {
    const uint32_t b = m[i].partner;
    if (!selfDone && b > a) {
      put(a, WideNeighborInfo(0, 0));
      selfDone = true;
    }
    const int32_t lengthB = lengths_[b];
    const char* textB = packed ? nullptr : textOf(b);
    bool have = false;
    WideNeighborInfo best;
    for (; i < m.size() && m[i].partner == b; ++i) {
      const int32_t offset = m[i].offset;
      if (offset < -maxOffset || offset > maxOffset) {
        giveUp_.store(true, std::memory_order_relaxed);
        return;
      }
      const Alignment al = alignmentAt(offset, lengthA, lengthB);
      const int nerr = neighborTest(al, params_.h, params_.e, maxNErr, [&](int limit) {
        return packed ? packed->mismatchesUpTo(a, al.st1, b, al.st2, al.length, limit, w.spelled)
                      : countMismatchesUpTo(textA + al.st1, textB + al.st2, al.length, limit);
      });
      if (nerr < 0) {
        // Within the bound yet more mismatches than an entry holds.
        if (nerr == kNeighborPastEntry) {
          giveUp_.store(true, std::memory_order_relaxed);
          return;
        }
        continue;
      }
      const WideNeighborInfo ninfo(offset, nerr);
      if (!have || ninfo.isBetter(best, lengthA, lengthB)) {
        best = ninfo;
        have = true;
      }
    }
    if (have) {
      put(b, best);
      if (countMirrors && b > a && b < end_) {
        uint16_t& c = w.mirrors[b - first_];
        if (c < UINT16_MAX) ++c;
      }
    }
  }
  if (!selfDone) put(a, WideNeighborInfo(0, 0));
  const uint32_t size = static_cast<uint32_t>((out - entries) / entrySize);
  w.giveBack(entrySize * (m.size() + 1 - size));
  kept_[r] = size > 0 ? entries : nullptr;
  keptSize_[r] = size;
}

template <ListLayout L>
void ReadWiseScan<L>::write(NeighborSetDumper& out) const {
  if (walk_) return walk_->write(out);
  writeMirroredLists<L>(
      first_, end_,
      [this](uint32_t id, uint32_t& size) {
        size = keptSize_[id - first_];
        return kept_[id - first_];
      },
      threads_, out);
}

template <ListLayout L>
bool ReadWiseScan<L>::writeBuilt(NeighborSetDumper& out) const {
  // The writer counts every read's mirrors anyway: it checks the cap.
  return writeMirroredLists<L>(
      first_, end_,
      [this](uint32_t id, uint32_t& size) {
        size = keptSize_[id - first_];
        return kept_[id - first_];
      },
      threads_, out, kMirroredReadsPerPiece, NeighborSet::MaxNNeighbors);
}

template <ListLayout L>
std::vector<uint64_t> ReadWiseScan<L>::unstoredPairs() const {
  // An alignment no entry holds sends the scan to the walk.
  return walk_ ? walk_->unstoredPairs() : std::vector<uint64_t>();
}

template <ListLayout L>
uint64_t ReadWiseScan<L>::unstoredCount() const {
  return walk_ ? walk_->unstoredCount() : 0;
}

template <ListLayout L>
uint64_t ReadWiseScan<L>::cappedReads() const {
  return walk_ ? walk_->cappedReads() : 0;
}

template class ReadWiseScan<ListLayout::Classic>;
template class ReadWiseScan<ListLayout::Wide>;
