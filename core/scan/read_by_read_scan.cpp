/*
 * Remembers each k-mer table as it is scanned and leaves the pairing to finish(), which works from
 * one in-memory copy of their records. A threaded walk takes over when the parameters rule that
 * out, or when the copy or the pairing declines or throws. Once walk_ is set it answers every
 * result call, so a null walk_ after finish() means the lists are pairing_'s.
 */
#include "scan/read_by_read_scan.h"

#include <exception>

#include "scan/threaded_walk.h"

template <ListLayout L>
ReadByReadScan<L>::ReadByReadScan(const MMAPReads& reads, const ScanParams& params, ScanListener* listener,
                                  unsigned threads)
    : reads_(reads), params_(params), listener_(listener), threads_(threads) {
  const bool allReads =
      !params.listRange || (params.read_st == 0 && params.read_ed == static_cast<uint32_t>(reads.nRead));
  // Settled before any table arrives, so walkInstead() has nothing to replay here and scan() feeds
  // the walk directly.
  if (params.max_cov <= 0 || params.readRange || !allReads) walkInstead();
}

template <ListLayout L>
ReadByReadScan<L>::~ReadByReadScan() = default;

template <ListLayout L>
void ReadByReadScan<L>::walkInstead() {
  // pairing_ was built on *table_, so it goes first; both are released before the walk allocates.
  pairing_.reset();
  table_.reset();
  walk_ = std::make_unique<ThreadedWalk<L>>(reads_, params_, listener_, threads_);
  for (const RecordTable<uint32_t>::Table& t : tables_) walk_->scan(*t.kmers, t.ihash_st);
}

template <ListLayout L>
void ReadByReadScan<L>::scan(const HashMMAP& kmers, uint32_t ihash_st) {
  // Only the address is kept: the caller's table must outlive finish(), which may read it again.
  tables_.push_back({&kmers, ihash_st});
  if (walk_) walk_->scan(kmers, ihash_st);
}

template <ListLayout L>
void ReadByReadScan<L>::finish() {
  if (walk_) return walk_->finish();
  bool done = false;
  try {
    table_ = std::make_unique<RecordTable<uint32_t>>(reads_, threads_);
    nextReport_ = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(params_.progressSeconds));
    if (table_->copyTables(tables_, params_.max_cov, [this](uint64_t kmersDone) { tick(kmersDone); })) {
      pairing_ = std::make_unique<ReadPairing<L, uint32_t>>(*table_, reads_, params_.h, params_.e, threads_, true);
      done = pairing_->pair();
    }
  } catch (const std::exception&) {
    // Short of memory (the walk needs far less than the copy of the table),
    // or a read file the walk will say what is wrong with.
    done = false;
  }
  // Outside the try, so what the walk throws reaches the caller.
  if (!done) {
    walkInstead();
    walk_->finish();
  }
}

template <ListLayout L>
void ReadByReadScan<L>::tick(uint64_t kmersDone) {
  if (!listener_ || params_.progressSeconds <= 0) return;
  // A thread that finds the flag set leaves without waiting, so nextReport_ has one user at a
  // time.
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
void ReadByReadScan<L>::write(NeighborSetDumper& out) const {
  if (walk_) return walk_->write(out);
  pairing_->write(out);
}

template <ListLayout L>
std::vector<uint64_t> ReadByReadScan<L>::unstoredPairs() const {
  // An alignment no entry holds sends the scan to the walk.
  return walk_ ? walk_->unstoredPairs() : std::vector<uint64_t>();
}

template <ListLayout L>
uint64_t ReadByReadScan<L>::unstoredCount() const {
  return walk_ ? walk_->unstoredCount() : 0;
}

template <ListLayout L>
uint64_t ReadByReadScan<L>::cappedReads() const {
  // pair() fails once a read's kept and mirrored entries together exceed kMaxNeighbors, so its
  // lists refused no pairs.
  return walk_ ? walk_->cappedReads() : 0;
}

template class ReadByReadScan<ListLayout::Classic>;
template class ReadByReadScan<ListLayout::Wide>;
