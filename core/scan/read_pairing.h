// The pairs of a RecordTable's reads, taken read by read rather than k-mer
// by k-mer. The table walk costs every pair of reads one look-up in a row
// of stored neighbors per k-mer they share (about sixty for two reads that
// overlap), each look-up a miss on rows spread over the whole memory. Here
// every read gets the places of its own records, and a thread gathers, for
// one read, every (partner, offset) its k-mers give, each once in a small
// table that stays in the cache, and tests each alignment once.
//
// The lists are the table walk's byte for byte. The walk keeps, for a pair
// of reads, the first passing alignment in table order and replaces it only
// by one of a strictly lower mismatch rate. So here each (partner, offset)
// keeps the table position of its first meeting, (record of the smaller
// read, record of the larger), and a pair's offsets are tried in that order
// with the same rule. A read's entry for itself is the walk's first meeting
// of the read with itself: offset 0, no mismatch.
//
// What the walk does differently only when it comes into play is left to
// it: a read passing the cap, or an alignment no entry can hold.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/huge_page_memory.h"
#include "lists/neighbor_list_writer.h"
#include "lists/neighbor_test.h"
#include "reads/mmap_reads.h"
#include "scan/record_table.h"

// A run of hash buckets of a table built a run at a time: each alignment of
// two reads is tested in one run only, that of the first k-mer in table
// order the two reads share along it (but those dropped), which is where a
// walk of the whole table meets it first. So no run repeats another's
// tests, and each run's entries are a walk's over its alignments.
// K-mers dropped by the coverage bound, packed: few, asked for often, and
// mostly absent, so a bit per slot of their hashes answers most asks.
class DroppedKmers {
 public:
  void add(const std::vector<uint64_t>& kmers);
  bool contains(uint64_t kmer) const {
    const uint64_t slot = slotOf(kmer);
    return (bits_[slot >> 6] >> (slot & 63) & 1) && std::binary_search(sorted_.begin(), sorted_.end(), kmer);
  }

 private:
  static constexpr unsigned kSlotBits = 24;
  static uint64_t slotOf(uint64_t kmer) { return (kmer * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits); }
  std::vector<uint64_t> sorted_;
  std::vector<uint64_t> bits_ = std::vector<uint64_t>(size_t{1} << (kSlotBits - 6), 0);
};

struct PairingRun {
  int k = 0;
  unsigned bucketShift = 0;  // hash >> bucketShift: a k-mer's bucket
  size_t firstBucket = 0;    // the run's first
  // The k-mers dropped from the runs before.
  const DroppedKmers* droppedBefore = nullptr;
};

template <ListLayout L, class Rec>
class ReadPairing {
 public:
  // The reads of table (whose texts are its packed reads, or else reads'),
  // tested with h and e on up to `threads` threads. countMirrors: the
  // pairing counts each read's mirrored entries, to find a read past the
  // cap before the lists are written (else the writer finds it). stop,
  // when given, is asked now and then from any thread: true stops the work.
  ReadPairing(RecordTable<Rec>& table, const MMAPReads& reads, int h, float e, unsigned threads, bool countMirrors,
              std::function<bool()> stop = {});
  // The same for a table of reads given packed (no read file).
  ReadPairing(RecordTable<Rec>& table, int h, float e, unsigned threads, bool countMirrors,
              std::function<bool()> stop = {});
  ~ReadPairing();

  // Pairs every read and frees the table; false, with what the walk alone
  // does come into play (an alignment no entry holds, a read past the cap
  // as counted), or `stop` said so.
  bool pair();
  // Writes the lists of every read and closes out. With a cap (not 0), a
  // read whose list would hold more entries stops it before anything is
  // written: false, and out is left open.
  bool write(NeighborSetDumper& out, uint32_t cap = 0) const;

  // Before pair(): the table is one run of several; pair() then frees only
  // the table's records, its packed reads kept for the next run.
  void onlyRun(const PairingRun& run) { run_ = run; }
  // After pair(): a read's entries, ascending partner (its own and those of
  // larger partners).
  // After pair(): the alignments tested (with a run of several, only the
  // run's own: each alignment in one run), and those of them that passed.
  uint64_t tested() const;
  uint64_t passed() const;
  const unsigned char* kept(uint32_t id, uint32_t& size) const {
    size = keptSize_[id];
    return kept_[id];
  }

 private:
  struct Worker;

  bool countPlaces();
  void placeShare(uint32_t lo, uint32_t hi);
  void pairRead(uint32_t a, Worker& w);
  const char* textOf(uint32_t id) const;
  // Whether the run's is the first k-mer the reads share along the
  // alignment of the worker's read (its earlier k-mers found first).
  void findEarlier(uint32_t a, Worker& w) const;
  bool ownsAlignment(uint32_t a, uint32_t b, const Alignment& al, const Worker& w) const;
  // Frees what only the pairing needs (the kept entries stay).
  void dropPairing();

  RecordTable<Rec>& table_;
  const MMAPReads* reads_;  // the texts when the table has no packed reads
  const int h_;
  const float e_;
  unsigned threads_;
  bool countMirrors_;
  std::function<bool()> stop_;
  uint32_t n_ = 0;  // reads
  // Per read: how many records it has in the table, and where their places
  // start in the share's places, which lie past the records (the room the
  // build wrote its rounds in) or in places_.
  std::vector<uint32_t> placeCount_;
  std::vector<uint32_t> placeStart_;
  std::unique_ptr<HugePageArray<uint32_t>> places_;
  uint32_t* placesAt_ = nullptr;
  // The reads of the share in the order they are paired, with their first
  // place (read | first place << 32).
  std::vector<uint64_t> order_;
  // Per read: its entries, ascending partner.
  std::vector<const unsigned char*> kept_;
  std::vector<uint32_t> keptSize_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::atomic<bool> giveUp_{false};
  std::optional<PairingRun> run_;
};
