#include "scan/read_pairing.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/le_bytes.h"
#include "base/parallel_for.h"
#include "kmers/packed_kmers.h"
#include "lists/neighbor_info.h"
#include "lists/neighbor_list_file.h"
#include "lists/neighbor_test.h"
#include "scan/mirrored_lists.h"

namespace {

// Reads a thread takes at a time: few enough that the threads end close
// together, many enough that taking them costs nothing.
constexpr uint32_t kReadsPerTake = 256;

constexpr uint64_t kNoPair = 0;

}  // namespace

void DroppedKmers::add(const std::vector<uint64_t>& kmers) {
  for (uint64_t kmer : kmers) {
    const uint64_t slot = slotOf(kmer);
    bits_[slot >> 6] |= uint64_t{1} << (slot & 63);
  }
  sorted_.insert(sorted_.end(), kmers.begin(), kmers.end());
  std::sort(sorted_.begin(), sorted_.end());
}

// A thread's scratch space for one read, and the entries it keeps.
template <ListLayout L, class Rec>
struct ReadPairing<L, Rec>::Worker {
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
  uint64_t tested = 0;  // alignments tested
  uint64_t passed = 0;  // of them, passing (in their run, with several)
  // With a run of several: the read's k-mers of earlier runs, by position.
  struct Earlier {
    int pos;
    uint64_t kmer;
  };
  std::vector<Earlier> earlier;
  // Per read: the entries this thread's reads kept with it as their
  // partner above, which its list will mirror in (saturating).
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

template <ListLayout L, class Rec>
ReadPairing<L, Rec>::ReadPairing(RecordTable<Rec>& table, const MMAPReads& reads, int h, float e, unsigned threads,
                            bool countMirrors, std::function<bool()> stop)
    : ReadPairing(table, h, e, threads, countMirrors, std::move(stop)) {
  reads_ = &reads;
}

template <ListLayout L, class Rec>
ReadPairing<L, Rec>::ReadPairing(RecordTable<Rec>& table, int h, float e, unsigned threads, bool countMirrors,
                                 std::function<bool()> stop)
    : table_(table),
      reads_(nullptr),
      h_(h),
      e_(e),
      threads_(threads),
      countMirrors_(countMirrors),
      stop_(std::move(stop)),
      n_(table.reads()) {}

template <ListLayout L, class Rec>
ReadPairing<L, Rec>::~ReadPairing() = default;

template <ListLayout L, class Rec>
bool ReadPairing<L, Rec>::countPlaces() {
  // Per read, its places in table order: run after run, and within one run
  // in order. So each run's places of a read start after those of the runs
  // before it; its count becomes that start.
  placeCount_.assign(n_, 0);
  std::atomic<bool> ok{true};
  parallelFor(threads_, threads_, [&](size_t t) {
    const uint32_t end = static_cast<uint32_t>(uint64_t{n_} * (t + 1) / threads_);
    for (uint32_t r = static_cast<uint32_t>(uint64_t{n_} * t / threads_); r < end; ++r) {
      uint32_t before = 0;
      for (typename RecordTable<Rec>::Run& c : table_.runs()) {
        const uint16_t k = c.counts[r];
        c.counts[r] = static_cast<uint16_t>(before);
        before += k;
      }
      // More than a count can hold only from a damaged table.
      if (before > UINT16_MAX) ok.store(false, std::memory_order_relaxed);
      placeCount_[r] = before;
    }
  });
  return ok.load();
}

template <ListLayout L, class Rec>
void ReadPairing<L, Rec>::placeShare(uint32_t lo, uint32_t hi) {
  uint64_t total = 0;
  for (uint32_t r = lo; r < hi; ++r) {
    placeStart_[r] = static_cast<uint32_t>(total);
    total += placeCount_[r];
  }
  // The room past the records when it holds them (the build's, its pages
  // written), else one array for every share (the shares are about equal),
  // made again only when too small; either way, the pages past what this
  // share needs handed back.
  if (table_.roomPast() >= RecordTable<Rec>::roomForPlaces(total)) {
    places_.reset();
    placesAt_ = reinterpret_cast<uint32_t*>(table_.records() + table_.size());
    // One run of several keeps the block whole for the next.
    if (!run_) table_.releaseFrom(table_.size() + RecordTable<Rec>::roomForPlaces(total));
  } else {
    if (!places_ || places_->size() < total)
      places_ = std::make_unique<HugePageArray<uint32_t>>(total);
    else
      places_->releaseFrom(total);
    placesAt_ = places_->get();
  }
  const std::vector<typename RecordTable<Rec>::Run>& runs = table_.runs();
  parallelFor(runs.size(), threads_, [&](size_t t) {
    const typename RecordTable<Rec>::Run& c = runs[t];
    // Where each read of the share puts its next place from this run: one
    // array the size of the share, most of it in the cache.
    // A record of another share goes to a last slot past the share's
    // places, which nothing reads: no branch to mispredict on a third of
    // the records.
    const uint32_t shareSize = hi - lo, from = lo;
    std::vector<uint32_t> next(shareSize + 1);
    for (uint32_t r = lo; r < hi; ++r) next[r - lo] = placeStart_[r] + c.counts[r];
    uint32_t* const places = placesAt_;
    uint32_t sink[1];
    const Rec* rec = table_.records();
    for (uint64_t i = c.base; i < c.base + c.used; ++i) {
      const uint32_t r = table_.readOf(rec[i]) - from;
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

template <ListLayout L, class Rec>
bool ReadPairing<L, Rec>::pair() {
  const bool done = [&] {
    if (!countPlaces()) return false;
    kept_.assign(n_, nullptr);
    keptSize_.assign(n_, 0);
    workers_.clear();
    for (unsigned t = 0; t < threads_; ++t) {
      workers_.push_back(std::make_unique<Worker>());
      workers_.back()->resize(10);
      if (countMirrors_) workers_.back()->mirrors.assign(n_, 0);
    }
    // The places are made for a share of the reads at a time, consecutive
    // reads with at most a part of the table's size in places, at the cost
    // of a pass over the table per share.
    const uint64_t budget = RecordTable<Rec>::placesShareWords(table_.size());
    placeStart_.assign(n_, 0);
    for (uint32_t lo = 0; lo < n_;) {
      uint32_t hi = lo;
      for (uint64_t inShare = 0; hi < n_ && (hi == lo || inShare + placeCount_[hi] <= budget); ++hi)
        inShare += placeCount_[hi];
      placeShare(lo, hi);
      std::atomic<uint32_t> next{0};
      const uint32_t taken = hi - lo;
      parallelFor(threads_, threads_, [&](size_t t) {
        Worker& w = *workers_[t];
        for (uint32_t at = next.fetch_add(kReadsPerTake); at < taken; at = next.fetch_add(kReadsPerTake)) {
          if (giveUp_.load(std::memory_order_relaxed)) return;
          if (stop_ && stop_()) {
            giveUp_.store(true, std::memory_order_relaxed);
            return;
          }
          const uint32_t stop = std::min(taken, at + kReadsPerTake);
          for (uint32_t i = at; i < stop; ++i) pairRead(static_cast<uint32_t>(order_[i]), w);
        }
      });
      if (giveUp_.load()) return false;
      lo = hi;
    }
    places_.reset();
    placesAt_ = nullptr;
    if (!run_) table_.releaseFrom(table_.size());
    // Past the cap the walk refuses pairs in an order only it keeps.
    for (uint32_t i = 0; i < n_ && countMirrors_; ++i) {
      uint32_t size = keptSize_[i];
      for (const auto& w : workers_) size += w->mirrors[i];
      if (size > kMaxNeighbors) return false;
    }
    return true;
  }();
  dropPairing();
  if (!done) {
    std::vector<const unsigned char*>().swap(kept_);
    std::vector<uint32_t>().swap(keptSize_);
    workers_.clear();
  }
  return done;
}

template <ListLayout L, class Rec>
void ReadPairing<L, Rec>::dropPairing() {
  if (run_)
    table_.dropRecords(true);
  else
    table_.drop();
  places_.reset();
  placesAt_ = nullptr;
  std::vector<uint32_t>().swap(placeStart_);
  std::vector<uint32_t>().swap(placeCount_);
  std::vector<uint64_t>().swap(order_);
  for (const auto& w : workers_) std::vector<uint16_t>().swap(w->mirrors);
}

template <ListLayout L, class Rec>
const char* ReadPairing<L, Rec>::textOf(uint32_t id) const {
  return reads_->ReadMem + load_u64(reads_->ReadIdx + id) + 1;
}

template <ListLayout L, class Rec>
void ReadPairing<L, Rec>::findEarlier(uint32_t a, Worker& w) const {
  // The k-mers of read a that lie in an earlier run, with their positions:
  // only those can take an alignment away (those dropped there are told
  // apart only when shared).
  w.earlier.clear();
  const int k = run_->k;
  const int length = table_.lengths()[a];
  const unsigned bucketShift = run_->bucketShift;
  const size_t firstBucket = run_->firstBucket;
  for (int p = 0; p + k <= length; ++p) {
    uint64_t x = 0;
    if (table_.kmerAt(a, p, x) && (uint64_t{packed_kmers::packedHash(x)} >> bucketShift) < firstBucket)
      w.earlier.push_back({p, x});
  }
}

template <ListLayout L, class Rec>
bool ReadPairing<L, Rec>::ownsAlignment(uint32_t a, uint32_t b, const Alignment& al, const Worker& w) const {
  const int k = run_->k;
  const int last = al.st1 + al.length - k;  // the overlap's last k-mer in read a
  const auto from = std::lower_bound(w.earlier.begin(), w.earlier.end(), al.st1,
                                     [](const typename Worker::Earlier& e, int p) { return e.pos < p; });
  const auto end = w.earlier.end();
  if (from == end || from->pos > last) return true;
  const DroppedKmers& dropped = *run_->droppedBefore;
  const PackedReads* const packed = table_.packed();
  if (packed && packed->packed(a) && packed->packed(b)) {
    // Most alignments met here are an earlier run's, and two reads that
    // overlap share most k-mers: b's k-mer at the place of a's first few
    // earlier ones mostly settles it, a word of b's each.
    const uint64_t mask = k == 32 ? ~uint64_t{0} : (uint64_t{1} << (2 * k)) - 1;
    const int shiftB = al.st2 - al.st1;
    constexpr int kFirstLooks = 4;
    auto e = from;
    for (int look = 0; look < kFirstLooks && e != end && e->pos <= last; ++look, ++e)
      if ((packed->bases32(b, static_cast<uint64_t>(e->pos + shiftB)) & mask) == e->kmer && !dropped.contains(e->kmer))
        return false;
    if (e == end || e->pos > last) return true;
    // Else: two packed reads share the k-mers of the alignment's
    // mismatch-free windows: an earlier k-mer of read a starting in one, K
    // bases or more before the next mismatch, is shared. The mismatches
    // come 32 bases at a time, from the two reads' words.
    constexpr uint64_t kLow = 0x5555555555555555ULL;
    // Whether an earlier k-mer (not dropped) starts in [lo, hi].
    auto sharedIn = [&](int lo, int hi) {
      while (e != end && e->pos < lo) ++e;
      for (; e != end && e->pos <= hi; ++e)
        if (!dropped.contains(e->kmer)) return true;
      return false;
    };
    int free = al.st1;  // where the current mismatch-free stretch starts
    for (int i = 0; i < al.length; i += 32) {
      const uint64_t x = packed->bases32(a, static_cast<uint64_t>(al.st1 + i)) ^
                         packed->bases32(b, static_cast<uint64_t>(al.st2 + i));
      uint64_t m = (x | x >> 1) & kLow;
      if (al.length - i < 32) m &= (uint64_t{1} << (2 * (al.length - i))) - 1;
      for (; m != 0; m &= m - 1) {
        const int q = al.st1 + i + __builtin_ctzll(m) / 2;
        if (q - k >= free && sharedIn(free, q - k)) return false;
        free = q + 1;
      }
    }
    return !sharedIn(free, last);
  }
  for (auto e = from; e != end && e->pos <= last; ++e) {
    uint64_t y = 0;
    if (table_.kmerAt(b, al.st2 + (e->pos - al.st1), y) && y == e->kmer && !dropped.contains(y)) return false;
  }
  return true;
}

template <ListLayout L, class Rec>
void ReadPairing<L, Rec>::pairRead(uint32_t a, Worker& w) {
  const Rec* rec = table_.records();
  const uint32_t* place = placesAt_ + placeStart_[a];
  const uint32_t nPlaces = placeCount_[a];
  // Each place is a miss on the table: the k-mers some places on are asked
  // for early.
  constexpr uint32_t kAhead = 8;
  // Copies of the members the loop reads: the compiler cannot tell that the
  // table's stores leave them alone.
  const unsigned shift = table_.shift();
  const Rec posMask = table_.posMask();
  const uint64_t nRecords = table_.size();
  constexpr Rec kFirst = RecordTable<Rec>::kFirst;
  for (uint32_t k = 0; k < nPlaces; ++k) {
    if (k + kAhead < nPlaces) __builtin_prefetch(rec + place[k + kAhead]);
    const uint32_t x = place[k];
    const int32_t posA = static_cast<int32_t>(rec[x] & posMask);
    // A k-mer's records are ordered by read: the smaller reads', this
    // read's, then the larger reads', whose pairs are this read's to take.
    uint64_t y = x + 1;
    while (y < nRecords && !(rec[y] & kFirst) && rec[y] >> shift == a) ++y;
    for (; y < nRecords && !(rec[y] & kFirst); ++y) {
      const Rec v = rec[y];
      w.add(static_cast<uint32_t>(v >> shift), posA - static_cast<int32_t>(v & posMask), static_cast<uint64_t>(x) << 32 | y);
    }
  }
  w.drain();
  std::vector<typename Worker::Meeting>& m = w.meetings;
  const bool checkRuns = run_ && run_->firstBucket > 0;
  bool earlierFound = false;

  std::sort(m.begin(), m.end(), [](const auto& x, const auto& y) {
    return x.partner != y.partner ? x.partner < y.partner : x.first < y.first;
  });
  const PackedReads* const packed = table_.packed();
  const bool countMirrors = countMirrors_;
  for (const auto& meeting : m) {
    if (packed)
      packed->prefetch(meeting.partner);
    else
      __builtin_prefetch(textOf(meeting.partner));
  }

  const std::vector<int32_t>& lengths = table_.lengths();
  const int32_t lengthA = lengths[a];
  const char* textA = packed ? nullptr : textOf(a);
  // The walk's first meeting of the read with itself: offset 0, no mismatch,
  // within any bound the test can have.
  const bool self =
      (nPlaces > 0 || table_.metAlone(a)) && lengthA >= h_ && static_cast<float>(lengthA) * e_ >= 0;
  using Info = std::conditional_t<L == ListLayout::Wide, WideNeighborInfo, NeighborInfo>;
  constexpr size_t entrySize = listEntrySize(L);
  unsigned char* const entries = w.room(entrySize * (m.size() + 1));
  unsigned char* out = entries;
  auto put = [&](uint32_t partner, WideNeighborInfo info) {
    if constexpr (L == ListLayout::Wide)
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
    const int32_t lengthB = lengths[b];
    const char* textB = packed ? nullptr : textOf(b);
    bool have = false;
    WideNeighborInfo best;
    for (; i < m.size() && m[i].partner == b; ++i) {
      const int32_t offset = m[i].offset;
      if (offset < -Info::MaxOffset || offset > Info::MaxOffset) {
        giveUp_.store(true, std::memory_order_relaxed);
        return;
      }
      const Alignment al = alignmentAt(offset, lengthA, lengthB);
      // An earlier run's: most meetings of a run of several are (a pair
      // that overlaps shares k-mers in most runs), and asking costs less
      // than the test, mostly a look at the first k-mer they share.
      if (checkRuns) {
        if (!earlierFound) {
          findEarlier(a, w);
          earlierFound = true;
        }
        if (!ownsAlignment(a, b, al, w)) continue;
      }
      ++w.tested;
      const int nerr = neighborTest(al, h_, e_, Info::MaxNErr, [&](int limit) {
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
      ++w.passed;
      const WideNeighborInfo ninfo(offset, nerr);
      if (!have || ninfo.isBetter(best, lengthA, lengthB)) {
        best = ninfo;
        have = true;
      }
    }
    if (have) {
      put(b, best);
      if (countMirrors && b > a) {
        uint16_t& c = w.mirrors[b];
        if (c < UINT16_MAX) ++c;
      }
    }
  }
  if (!selfDone) put(a, WideNeighborInfo(0, 0));
  const uint32_t size = static_cast<uint32_t>((out - entries) / entrySize);
  w.giveBack(entrySize * (m.size() + 1 - size));
  kept_[a] = size > 0 ? entries : nullptr;
  keptSize_[a] = size;
}

template <ListLayout L, class Rec>
uint64_t ReadPairing<L, Rec>::tested() const {
  uint64_t n = 0;
  for (const auto& w : workers_) n += w->tested;
  return n;
}

template <ListLayout L, class Rec>
uint64_t ReadPairing<L, Rec>::passed() const {
  uint64_t n = 0;
  for (const auto& w : workers_) n += w->passed;
  return n;
}

template <ListLayout L, class Rec>
bool ReadPairing<L, Rec>::write(NeighborSetDumper& out, uint32_t cap) const {
  return writeMirroredLists<L>(
      0, n_,
      [this](uint32_t id, uint32_t& size) {
        size = keptSize_[id];
        return kept_[id];
      },
      threads_, out, kMirroredReadsPerPiece, cap);
}

template class ReadPairing<ListLayout::Classic, uint32_t>;
template class ReadPairing<ListLayout::Wide, uint32_t>;
template class ReadPairing<ListLayout::Classic, uint64_t>;
template class ReadPairing<ListLayout::Wide, uint64_t>;
