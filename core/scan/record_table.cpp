#include "scan/record_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/le_bytes.h"
#include "base/memory_budget.h"
#include "base/parallel_for.h"
#include "kmers/kmer_hash_pair.h"
#include "reads/base_codes.h"

namespace {

// The places of the reads are made a share at a time, each at most the
// copy of the table over this (a share's places are four bytes each, as
// the copy's records).
constexpr uint64_t kPlacesShare = 3;

}  // namespace

template <class Rec>
uint64_t RecordTable<Rec>::placesShareWords(uint64_t records) {
  // A share may pass its part by one read's places, fewer than 2^16 (so
  // many shares and not one more for what rounding leaves).
  return std::max<uint64_t>((records + kPlacesShare - 1) / kPlacesShare + UINT16_MAX, uint64_t{1} << 20);
}

template <class Rec>
bool RecordTable<Rec>::setUp() {
  // Every text checked as the read file's reader checks it; a damaged one
  // is left to the walk, which says what is wrong.
  if (given_) {
    lengthsOf_ = &given_->lengths();
  } else {
    lengths_ = reads_->lengths(threads_);
    lengthsOf_ = &lengths_;
  }
  const std::vector<int32_t>& lengths = *lengthsOf_;
  const uint64_t n = nRead_;
  const int32_t longest = n > 0 ? std::max(1, *std::max_element(lengths.begin(), lengths.end())) : 1;
  sameLength_ = n > 0 ? lengths[0] : 0;
  for (uint64_t id = 0; id < n && sameLength_ > 0; ++id)
    if (lengths[id] != sameLength_) sameLength_ = 0;
  shift_ = minShift_;
  while ((int64_t{1} << shift_) < longest) ++shift_;
  // read << shift | position below kFirst.
  constexpr unsigned kBits = 8 * sizeof(Rec) - 1;
  if (shift_ >= kBits) return false;
  posMask_ = (Rec{1} << shift_) - 1;
  return n == 0 || (uint64_t{n - 1} >> (kBits - shift_)) == 0;
}

template <class Rec>
bool RecordTable<Rec>::copyTables(const std::vector<Table>& tables, int max_cov,
                             const std::function<void(uint64_t)>& progress) {
  if (!reads_ || !setUp()) return false;

  // Each table in runs of entries, so that there is a run for every thread
  // when the tables are fewer (a table of all reads, say). A run's first
  // record follows from the counts before it; they were summed to lie
  // inside the hash file when the table was located.
  runs_.clear();
  const size_t runsPerTable = (threads_ + tables.size() - 1) / std::max<size_t>(tables.size(), 1);
  for (const Table& table : tables) {
    const HashMMAP& kmers = *table.kmers;
    const uint64_t entryBytes = kmer_pair::entryBytes(kmers.kmerLength());
    const uint64_t entries = (kmers.fend - kmers.fbegin) / entryBytes;
    const unsigned char* index = kmers.indexFile().bytes();
    uint64_t at = kmers.fbegin, record = kmers.f2begin;
    for (size_t k = 0; k < runsPerTable; ++k) {
      Run c;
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
      runs_.push_back(std::move(c));
    }
  }
  uint64_t capacity = 0;
  for (size_t t = 0; t < runs_.size(); ++t) {
    runs_[t].base = capacity;
    const uint64_t end =
        t + 1 < runs_.size() && runs_[t + 1].kmers == runs_[t].kmers ? runs_[t + 1].hashFrom : runs_[t].kmers->f2end;
    capacity += (end - runs_[t].hashFrom) / kmer_pair::kRecordBytes;
  }
  // A meeting is named by two places in the copy, four bytes each.
  if (capacity >= UINT32_MAX) return false;
  // The copy and a share's places come on top of what the walk needs; a
  // machine without that much to spare is left to the walk.
  const uint64_t available = availableMemory();
  if (available > 0 && sizeof(Rec) * capacity + 4 * capacity / kPlacesShare > available / 2) return false;
  records_ = std::make_unique<HugePageArray<Rec>>(capacity);
  const uint32_t n = reads();
  met_.reset(new std::atomic<uint8_t>[n]);
  for (uint32_t i = 0; i < n; ++i) met_[i].store(0, std::memory_order_relaxed);
  const uint64_t bound = 3 * static_cast<uint64_t>(max_cov);
  std::atomic<bool> ok{true};
  parallelFor(runs_.size(), threads_, [&](size_t t) {
    if (ok.load(std::memory_order_relaxed) && !copyRun(runs_[t], bound, progress)) ok.store(false);
  });
  if (!ok.load()) return false;
  // The tables' copies one after another, with no room between them.
  nRecords_ = 0;
  for (Run& c : runs_) {
    if (c.base != nRecords_) std::memmove(records_->get() + nRecords_, records_->get() + c.base, sizeof(Rec) * c.used);
    c.base = nRecords_;
    nRecords_ += c.used;
  }
  // The room of records skipped or left out was written by the copies.
  records_->releaseFrom(nRecords_);
  return true;
}

template <class Rec>
bool RecordTable<Rec>::copyRun(Run& copy, uint64_t bound, const std::function<void(uint64_t)>& progress) {
  const HashMMAP& kmers = *copy.kmers;
  const uint64_t length = kmers.kmerLength();
  const uint64_t entryBytes = kmer_pair::entryBytes(length);
  const unsigned char* index = kmers.indexFile().bytes();
  const unsigned char* hash = kmers.hashFile().bytes();
  const uint64_t nRead = nRead_;
  copy.counts.assign(nRead, 0);
  Rec* out = records_->get() + copy.base;
  uint64_t used = 0;
  uint64_t record = copy.hashFrom;
  uint32_t sinceTick = 0;
  // Both files are read once, in order: what lies behind is handed back,
  // so that they do not stay in memory beside their copy.
  constexpr unsigned long long kReleaseStep = 4ULL << 20;
  unsigned long long hashDone = copy.hashFrom, indexDone = copy.indexFrom;
  for (unsigned long long at = copy.indexFrom; at < copy.indexTo; at += entryBytes) {
    if (++sinceTick == 4096) {
      sinceTick = 0;
      progress(kmersDone_.fetch_add(4096, std::memory_order_relaxed) + 4096);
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
    bool ordered = true;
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
    }
    if (count == 0) continue;
    // A k-mer of one record pairs its read with itself only.
    if (count < 2) {
      met_[load_u32(records)].store(1, std::memory_order_relaxed);
      continue;
    }
    Rec* kmer = out + used;
    for (uint32_t i = 0; i < count; ++i)
      kmer[i] = static_cast<Rec>(load_u32(records + 8ULL * i)) << shift_ | load_u32(records + 8ULL * i + 4);
    if (!ordered) {
      // By read, each read's records in file order, as the walk pairs them.
      std::stable_sort(kmer, kmer + count, [this](Rec x, Rec y) { return (x >> shift_) < (y >> shift_); });
    }
    kmer[0] |= kFirst;
    for (uint32_t i = 0; i < count; ++i) {
      // More than a count can hold only from a damaged table.
      if (++copy.counts[readOf(kmer[i])] == UINT16_MAX) return false;
    }
    used += count;
  }
  copy.used = used;
  kmers.hashFile().release(hashDone, record);
  kmers.indexFile().release(indexDone, copy.indexTo);
  return true;
}

template <class Rec>
bool RecordTable<Rec>::packReads(int K) {
  refused_.clear();
  if (packed_) return true;
  if (K < 1 || K > 32 || nRead_ >= UINT32_MAX || !setUp()) {
    refused_ = std::string("its records do not fit ") + (sizeof(Rec) == 4 ? "four" : "eight") + " bytes each (" + std::to_string(nRead_) + " reads" +
               (lengths().empty() ? std::string() : " of up to " + std::to_string(posMask_ + 1) + " bases") + ")";
    return false;
  }
  if (given_) {
    packed_ = given_;
  } else {
    owned_ = std::make_unique<PackedReads>(*reads_, lengths_, threads_);
    packed_ = owned_.get();
  }
  kmerLength_ = K;
  kmerMask_ = K == 32 ? ~uint64_t{0} : (uint64_t{1} << (2 * K)) - 1;
  // From here on only the packed reads are read.
  if (reads_) reads_->release(0, reads_->size());
  return true;
}

template <class Rec>
uint64_t RecordTable<Rec>::occurrences(int K) const { return kmerOccurrences(lengths(), K); }

template <class Rec>
std::vector<uint64_t> RecordTable<Rec>::bucketSizes(int K, unsigned& bucketShift) {
  // An empty run of buckets: only the counting pass.
  KmerRecords<Rec> counted;
  buildKmerRecords(*packed_, lengths(), K, shift_, threads_, counted, 0, {}, BucketRun{0, 0});
  bucketShift = counted.bucketShift;
  return std::move(counted.inBucket);
}

template <class Rec>
bool RecordTable<Rec>::countAll(int K, uint64_t bytes, const std::function<bool()>& stop, KmerCounts& counts) {
  refused_.clear();
  if (!packReads(K)) return false;
  if (!countKmerOccurrences(*packed_, lengths(), K, threads_, bytes, counts, stop)) {
    refused_ = "stopped";
    return false;
  }
  return true;
}

template <class Rec>
bool RecordTable<Rec>::buildRun(int K, BucketRun run, uint64_t roomPast, const std::function<bool()>& stop,
                           KmerCounts& counts) {
  refused_.clear();
  if (!packReads(K)) return false;
  KmerRecords<Rec> built;
  built.records = std::move(spare_);
  if (!buildKmerRecords(*packed_, lengths(), K, shift_, threads_, built, roomPast, stop, run)) {
    refused_ = "stopped";
    return false;
  }
  // A meeting is named by two places in the records, four bytes each.
  if (built.size >= UINT32_MAX) {
    refused_ = "its places do not fit four bytes each (" + std::to_string(built.size) + " records in one table)";
    return false;
  }
  records_ = std::move(built.records);
  nRecords_ = built.size;
  met_ = std::move(built.single);
  counts = std::move(built.counts);
  return true;
}

template <class Rec>
bool RecordTable<Rec>::buildFromReads(int K, uint64_t roomPast, const std::function<bool()>& stop, KmerCounts& counts) {
  if (!packReads(K)) return false;
  const uint64_t all = occurrences(K);
  if (all >= UINT32_MAX) {
    refused_ = "its places do not fit four bytes each (" + std::to_string(all) + " occurrences)";
    return false;
  }
  // Past the table, room for the places of a share of the reads, which the
  // build's rounds use first.
  if (roomPast == 0) roomPast = roomForPlaces(placesShareWords(all));
  return buildRun(K, BucketRun{}, roomPast, stop, counts);
}

template <class Rec>
bool RecordTable<Rec>::dropSkipped(int max_cov, uint64_t& skippedReads) {
  std::vector<uint8_t> flags(reads(), 0);
  if (!dropSkipped(max_cov, flags, nullptr)) return false;
  skippedReads = skippedOnly(flags);
  return true;
}

template <class Rec>
uint64_t RecordTable<Rec>::skippedOnly(const std::vector<uint8_t>& flags) {
  uint64_t n = 0;
  for (uint8_t f : flags) n += f == kInSkipped;
  return n;
}

template <class Rec>
bool RecordTable<Rec>::dropSkipped(int max_cov, std::vector<uint8_t>& flags, std::vector<uint64_t>* skippedKmers) {
  const uint32_t n = reads();
  const uint64_t bound = 3 * static_cast<uint64_t>(max_cov);
  Rec* const rec = records_->get();
  // The records in a run per thread, each starting a k-mer: each run drops
  // the k-mers the bound skips, keeping the others at its start, and counts
  // its reads' records.
  runs_.assign(threads_, Run());
  for (unsigned t = 0; t < threads_; ++t) {
    uint64_t from = nRecords_ * t / threads_;
    while (from < nRecords_ && !(rec[from] & kFirst)) ++from;
    runs_[t].base = from;
  }
  std::unique_ptr<std::atomic<uint8_t>[]> inSkipped(new std::atomic<uint8_t>[n]);
  for (uint32_t i = 0; i < n; ++i) inSkipped[i].store(0, std::memory_order_relaxed);
  std::atomic<bool> ok{true};
  // Each run's skipped k-mers, by their first record.
  std::vector<std::vector<Rec>> skippedFirst(threads_);
  parallelFor(threads_, threads_, [&](size_t t) {
    Run& c = runs_[t];
    const uint64_t end = t + 1 < threads_ ? runs_[t + 1].base : nRecords_;
    c.counts.assign(n, 0);
    uint64_t to = c.base;
    for (uint64_t i = c.base; i < end;) {
      uint64_t j = i + 1;
      while (j < end && !(rec[j] & kFirst)) ++j;
      if (j - i >= bound) {
        if (skippedKmers) skippedFirst[t].push_back(rec[i]);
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
  for (Run& c : runs_) {
    if (c.base != nRecords_) std::memmove(rec + nRecords_, rec + c.base, sizeof(Rec) * c.used);
    c.base = nRecords_;
    nRecords_ += c.used;
  }
  // Past the records the room stays, its pages written: the places next.
  parallelFor(threads_, threads_, [&](size_t t) {
    const uint32_t end = static_cast<uint32_t>(uint64_t{n} * (t + 1) / threads_);
    for (uint32_t r = static_cast<uint32_t>(uint64_t{n} * t / threads_); r < end; ++r) {
      if (inSkipped[r].load(std::memory_order_relaxed)) flags[r] |= kInSkipped;
      bool kept = metAlone(r);
      for (const Run& c : runs_) kept = kept || c.counts[r] > 0;
      if (kept) flags[r] |= kKept;
    }
  });
  if (skippedKmers) {
    // The k-mer a record starts, from the packed reads.
    for (const std::vector<Rec>& firsts : skippedFirst)
      for (Rec record : firsts) {
        uint64_t kmer = 0;
        if (kmerAt(readOf(record), static_cast<int>(record & posMask_), kmer)) skippedKmers->push_back(kmer);
      }
  }
  return true;
}

template <class Rec>
bool RecordTable<Rec>::kmerOfBytes(uint32_t read, int pos, uint64_t& kmer) const {
  const int k = kmerLength_;
  const char* s = packed_->bytes(read) + pos;
  kmer = 0;
  for (int i = 0; i < k; ++i) {
    const int code = codeOrBreak(static_cast<unsigned char>(s[i]));
    if (code < 0) return false;
    kmer |= static_cast<uint64_t>(code) << (2 * i);
  }
  return true;
}

template <class Rec>
void RecordTable<Rec>::dropRecords(bool keepBlock) {
  spare_.reset();
  if (keepBlock) spare_ = std::move(records_);
  records_.reset();
  met_.reset();
  runs_.clear();
}

template <class Rec>
void RecordTable<Rec>::drop() {
  dropRecords();
  owned_.reset();
  packed_ = nullptr;
  std::vector<int32_t>().swap(lengths_);
  lengthsOf_ = &lengths_;
}

template class RecordTable<uint32_t>;
template class RecordTable<uint64_t>;
