#include "scan/threaded_walk.h"

#include <algorithm>

#include "base/parallel_for.h"
#include "scan/mirrored_lists.h"
#include "scan/table_walk.h"

template <ListLayout L>
ThreadedWalk<L>::ThreadedWalk(const MMAPReads& reads, const ScanParams& params, ScanListener* listener,
                              unsigned threads)
    : reads_(reads), params_(params), listener_(listener) {
  // Outside read-range mode the range is every read: without a capped read
  // the two modes give the same lists.
  first_ = params.listRange ? params.read_st : 0;
  end_ = params.listRange ? params.read_ed : static_cast<uint32_t>(reads.nRead);
  bases_ = std::make_unique<PackedReads>(reads, threads);
  share_ = std::make_unique<ThreadedWalkShare>(end_ - first_);
  const int32_t* const lengths = bases_->lengths().data() + first_;
  share_->lengths = lengths;
  bool same = end_ > first_;
  for (uint32_t i = 0; same && i < end_ - first_; ++i) same = lengths[i] == lengths[0];
  if (same) share_->sameLength = lengths[0];
  // Blocks of up to 4096 reads, at least 16 per thread, so that each thread
  // gets reads from all over the range (reads early in it have more pairs
  // to take: their partners above them).
  unsigned bits = 12;
  while (bits > 0 && ((end_ - first_) >> bits) < 16ULL * threads) --bits;
  blockBits_ = bits;
  ScanParams p = params;
  p.listRange = true;
  p.read_st = first_;
  p.read_ed = end_;
  for (unsigned t = 0; t < threads; ++t) {
    const WalkThread thread{t, threads, bits, share_.get()};
    threads_.push_back(
        std::make_unique<RangeWalk<L>>(reads, WalkedReads(*bases_), p, t == 0 ? listener : nullptr, &thread));
  }
}

template <ListLayout L>
void ThreadedWalk<L>::scan(const HashMMAP& kmers, uint32_t ihash_st) {
  walked_.push_back({&kmers, ihash_st});
  if (share_->stop.load()) return;
  // Each thread's walk changes only its own rows: run one after another,
  // when fewer threads are to be had, they give the same rows.
  parallelFor(threads_.size(), static_cast<unsigned>(threads_.size()), [&](size_t t) {
    try {
      threads_[t]->scan(kmers, ihash_st);
    } catch (...) {
      // Which thread meets a damage first is a matter of timing: the
      // one-thread walk again says what the unsplit walk says.
      share_->stop.store(true);
    }
  });
  // Every thread is past this table: none of its pages is needed again.
  kmers.hashFile().release(0, kmers.hashFile().size());
  kmers.indexFile().release(0, kmers.indexFile().size());
}

template <ListLayout L>
void ThreadedWalk<L>::finish() {
  if (!share_->stop.load() || single_) return;
  // A read passed the cap, or a thread failed on a damaged table: the one-
  // thread walk gives the lists (and the message) the unsplit walk gives.
  threads_.clear();
  share_.reset();
  if (params_.listRange)
    single_ = std::make_unique<RangeWalk<L>>(reads_, WalkedReads(*bases_), params_, listener_);
  else
    single_ = std::make_unique<TableWalk<L>>(reads_, WalkedReads(*bases_), params_, listener_);
  for (const Walked& w : walked_) single_->scan(*w.kmers, w.ihash_st);
}

template <ListLayout L>
const RangeWalk<L>& ThreadedWalk<L>::ownerOf(uint32_t id) const {
  return *threads_[ownerOfRead(id - first_, blockBits_, static_cast<uint32_t>(threads_.size()))];
}

template <ListLayout L>
void ThreadedWalk<L>::write(NeighborSetDumper& out) const {
  if (single_) return single_->write(out);
  // Each pair is kept at its smaller read (of the range) only: the lists
  // mirror those entries in for the larger read.
  writeMirroredLists<L>(
      first_, end_, [this](uint32_t id, uint32_t& size) { return ownerOf(id).rowEntries(id, size); },
      static_cast<unsigned>(threads_.size()), out);
}

template <ListLayout L>
std::vector<uint64_t> ThreadedWalk<L>::unstoredPairs() const {
  if (single_) return single_->unstoredPairs();
  std::vector<uint64_t> keys;
  for (const auto& t : threads_) t->appendUnstoredPairs(keys);
  std::sort(keys.begin(), keys.end());
  return keys;
}

template <ListLayout L>
uint64_t ThreadedWalk<L>::unstoredCount() const {
  if (single_) return single_->unstoredCount();
  uint64_t n = 0;
  for (const auto& t : threads_) n += t->unstoredCount();
  return n;
}

template <ListLayout L>
uint64_t ThreadedWalk<L>::cappedReads() const {
  // Without a stop no read passed the cap.
  return single_ ? single_->cappedReads() : 0;
}

template class ThreadedWalk<ListLayout::Classic>;
template class ThreadedWalk<ListLayout::Wide>;
