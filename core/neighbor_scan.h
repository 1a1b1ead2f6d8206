// The neighbor scan shared by olapscan and olaptune: every two reads that
// share a k-mer of a hash range are tested for overlap at the k-mer's offset,
// and the passing alignments are kept per read and written as a list file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "block_pool.h"
#include "hash_mmap.h"
#include "le_bytes.h"
#include "mmap_reads.h"
#include "neighbor_info.h"
#include "neighbor_list_file.h"
#include "neighbor_set.h"
#include "options.h"
#include "packed_reads.h"

struct ScanShare;

struct ScanParams {
  int K = 10;      // k-mer length; no effect on the test
  int h = 20;      // minimum overlap in bases
  float e = 0.3f;  // largest mismatch fraction
  // Skip k-mers with at least 3 * max_cov occurrences; 0 or less: off.
  int max_cov = 0;
  // olaptune: only reads of [read_st, read_ed) are first reads and get maps;
  // second reads are never tested for being full.
  bool readRange = false;
  // olapscan read-range mode: only reads of [read_st, read_ed) get maps, yet
  // every pair with at least one of them is taken as the full scan takes it,
  // and each of the two reads applies the pair to its own map, capped on its
  // own: a read's map does not depend on which other reads the range holds.
  bool listRange = false;
  uint32_t read_st = 0;
  uint32_t read_ed = 0;
  // Seconds between two progress reports to the listener; 0 or less: none.
  double progressSeconds = 0;
  // The layout of the list written, and of the rows kept: its fields bound
  // the offsets and mismatch counts stored (127 classic, 32767 wide).
  ListLayout layout = ListLayout::Classic;
  // Read-range mode split among threads (OwnerThreadsScan): the range's
  // reads go to the threads in blocks of 2^ownerBlockBits, round robin, and
  // this scan is thread ownerIndex of ownerThreads. Each pair is taken by
  // the thread of its smaller read alone (of its larger when the smaller is
  // outside the range), which keeps the pair's entry in its own row only;
  // the mirrored entries are written afterwards. 0: not split.
  uint32_t ownerThreads = 0;
  uint32_t ownerIndex = 0;
  unsigned ownerBlockBits = 12;
  ScanShare* share = nullptr;  // what the threads share; set when split
  // Hand back the pages of the table behind the walk (a split scan's
  // threads walk the same pages: their caller hands them back).
  bool releaseWalked = true;
};

// The threads of a split scan: per read of the range, its neighbors found
// so far on both sides, and a flag set when one of them passes the cap (or
// a thread fails), which stops them all.
struct ScanShare {
  explicit ScanShare(uint32_t reads) : neighbors(new std::atomic<uint32_t>[reads]) {
    for (uint32_t i = 0; i < reads; ++i) neighbors[i].store(0, std::memory_order_relaxed);
  }
  std::unique_ptr<std::atomic<uint32_t>[]> neighbors;
  // Read by every thread at every k-mer: a cache line of its own.
  alignas(64) std::atomic<bool> stop{false};
  // The length of every read of the range, from the range's first read on
  // (the packed reads' lengths): most partners of a thread's reads are other
  // threads' reads. When all have one length (reads as sequenced, untrimmed)
  // it is sameLength, which spares a look-up per record.
  alignas(64) const int32_t* lengths = nullptr;
  int32_t sameLength = -1;
};

// Reads of a range, in blocks of 2^blockBits handed round robin to the
// threads of a split scan.
inline uint32_t ownerOfRead(uint32_t offsetInRange, unsigned blockBits, uint32_t threads) {
  return (offsetInRange >> blockBits) % threads;
}

// What a scan tells while it runs; it prints nothing itself. The programs
// print it (ScanReporter, scan_report.h).
class ScanListener {
 public:
  virtual ~ScanListener() = default;
  // At most once every ScanParams::progressSeconds, also from inside the
  // pair loop of a huge k-mer: kmersDone k-mers of the range are walked.
  virtual void progress(uint64_t /*kmersDone*/) {}
  // A k-mer with at least NeighborScan::HugeOccurrences occurrences that is
  // about to be paired (no coverage filter): its pair loop alone, quadratic
  // in the count, may take minutes or hours.
  virtual void hugeKmer(uint32_t /*hashId*/, const std::string& /*kmer*/, uint64_t /*occurrences*/) {}
};

// Checks what both scans need on the command line: two -input files, -read,
// -fpre and -fsuf. A UsageError names everything that is missing.
void requireScanOptions(const Options& opt);

// Opens path for reading and closes it again; OpenError with message when
// that fails.
void probeInput(const char* path, const char* message);

// What NeighborScan hands to the scan of its layout.
class ScanEngine {
 public:
  virtual ~ScanEngine() = default;
  virtual void scan(const HashMMAP& kmers, uint32_t ihash_st) = 0;
  virtual void write(NeighborSetDumper& out) const = 0;
  virtual std::vector<uint64_t> unstoredPairs() const = 0;
  virtual uint64_t unstoredCount() const = 0;
  virtual uint64_t cappedReads() const = 0;
  // After the last scan(), before anything is written or counted.
  virtual void finish() {}
};

class NeighborScan {
 public:
  // Occurrences of one k-mer from which its pair loop counts as huge.
  static constexpr uint64_t HugeOccurrences = 20000;

  // listener, when given, hears progress and huge k-mers. threads above 1
  // split an olapscan (not olaptune) scan among that many threads, with the
  // same lists as one thread's (threaded_scan.h).
  NeighborScan(const MMAPReads& reads, const ScanParams& params, ScanListener* listener = nullptr,
               unsigned threads = 1);
  ~NeighborScan();
  NeighborScan(const NeighborScan&) = delete;
  NeighborScan& operator=(const NeighborScan&) = delete;

  // Scans every k-mer of kmers' range, in index-file order. An occurrence
  // whose read is not in the read file, or whose position is not inside its
  // read, is a Failure naming the hash id, the read and the position.
  // ihash_st is the hash id of the range's first entry, for messages.
  // Further calls go on with the maps as they are, as if the ranges followed
  // each other in one table; progress counts the k-mers of all of them.
  void scan(const HashMMAP& kmers, uint32_t ihash_st);

  // Writes every non-empty map in ascending read id and closes the file.
  void write(NeighborSetDumper& out) const;

  // The pairs of two different reads that passed the neighbor test (overlap
  // at least h, mismatches at most overlap * e) at an alignment no list
  // entry of the layout can hold: an offset that does not fit its field as
  // seen from both reads (outside -127..127 classic, -32767..32767 wide), or
  // more mismatches than that (127, 32767). Such alignments are
  // left out of the lists, whether or not the pair is stored at another
  // alignment. Each pair once, as (first read << 32 | second read), first
  // read < second read (olaptune: the first read in its range), ascending.
  std::vector<uint64_t> unstoredPairs() const;
  // Read-range mode: each pair once, as above, when one of its reads is in
  // the range.
  uint64_t unstoredCount() const;

  // The reads whose map holds more than NeighborSet::MaxNNeighbors entries.
  uint64_t cappedReads() const;

  // Completes the work after the last scan() (a split scan whose threads
  // stopped scans again in one thread); before write() and the counts.
  void finish();

 private:
  // The reads two bits a base, for a scan in one thread (a split scan packs
  // its own).
  std::unique_ptr<PackedReads> bases_;
  // The scan proper, for the layout of params.layout: its rows hold the
  // entries as the list file does, their size fixed at compile time.
  std::unique_ptr<ScanEngine> engine_;
};

// The scan over rows of layout L (NeighborScan picks one).
template <ListLayout L>
class LayoutScan final : public ScanEngine {
 public:
  // Occurrences of one k-mer from which its pair loop counts as huge.
  static constexpr uint64_t HugeOccurrences = NeighborScan::HugeOccurrences;

  // listener, when given, hears progress and huge k-mers. The reads are
  // compared, and measured, from bases (packed from reads).
  LayoutScan(const MMAPReads& reads, const PackedReads& bases, const ScanParams& params, ScanListener* listener);

  // Scans every k-mer of kmers' range, in index-file order. An occurrence
  // whose read is not in the read file, or whose position is not inside its
  // read, is a Failure naming the hash id, the read and the position.
  // ihash_st is the hash id of the range's first entry, for messages.
  // Further calls go on with the maps as they are, as if the ranges followed
  // each other in one table; progress counts the k-mers of all of them.
  void scan(const HashMMAP& kmers, uint32_t ihash_st) override;

  // Writes every non-empty map in ascending read id and closes the file.
  void write(NeighborSetDumper& out) const override;

  // The pairs of two different reads that passed the neighbor test (overlap
  // at least h, mismatches at most overlap * e) at an alignment no list
  // entry of the layout can hold: an offset that does not fit its field as
  // seen from both reads (outside -127..127 classic, -32767..32767 wide), or
  // more mismatches than that (127, 32767). Such alignments are
  // left out of the lists, whether or not the pair is stored at another
  // alignment. Each pair once, as (first read << 32 | second read), first
  // read < second read (olaptune: the first read in its range), ascending.
  std::vector<uint64_t> unstoredPairs() const override;
  // Read-range mode: each pair once, as above, when one of its reads is in
  // the range.
  uint64_t unstoredCount() const override { return unstoredCount_; }

  // The reads whose map holds more than NeighborSet::MaxNNeighbors entries.
  uint64_t cappedReads() const override;

  // Split scan: the entries kept in the row of read id, one of this
  // thread's; null (and size 0) when it has none.
  const unsigned char* rowEntries(uint32_t id, uint32_t& size) const;
  // Split scan: each pair once as unstoredPairs() has it, unsorted.
  void appendUnstoredPairs(std::vector<uint64_t>& keys) const;

 private:
  // What the scan keeps per read is one block of pool_: the read's length
  // (int32), the number of its neighbors (uint32) and, for a read that keeps
  // a map, its neighbors in ascending id as entries laid out as in the list
  // file written (six bytes classic, eight wide: id little-endian, offset,
  // nerr). Blocks up to 64 bytes (nine classic, seven wide neighbors) lie
  // within one cache line, so that for most reads one line serves both the
  // checks of collect and the pair loop. A read that
  // keeps no map (olaptune, outside its range) gets a block of 8 bytes.
  struct Occurrence {
    uint32_t read;
    uint32_t pos;
  };

  // The read id of a hash-file record, refused when the read file has no
  // such read (the overlap of two reads is only defined for k-mers that lie
  // in them). Met for every record: the refusal is kept out of line.
  uint32_t checkedReadId(const HashMMAP& kmers, const unsigned char* record, uint32_t hashId) const {
    const uint32_t id = load_u32(record);
    if (id >= reads_.nRead) [[unlikely]]
      readNotInFile(kmers, record, hashId);
    return id;
  }
  [[noreturn, gnu::noinline, gnu::cold]] void readNotInFile(const HashMMAP& kmers, const unsigned char* record,
                                                            uint32_t hashId) const;
  // One k-mer's records as the walk finds them: count records from
  // `records` on, bytesLeft bytes of the range from there to its end.
  struct KmerRecords {
    const unsigned char* records;
    uint32_t count;
    unsigned long long bytesLeft;
  };
  void collect(const HashMMAP& kmers, const KmerRecords& kmer, uint32_t hashId);
  [[noreturn, gnu::noinline, gnu::cold]] void positionPastEnd(const HashMMAP& kmers, uint32_t hashId, uint32_t id,
                                                              uint32_t pos, int32_t length) const;
  // Asks for the blocks of reads further on in the range; left is the
  // number of bytes from record to the end of the range's records. Always
  // inlined: a call of its own has no effect the compiler must keep (a
  // prefetch changes no memory), so it was dropped as dead code.
  [[gnu::always_inline]] inline void prefetch(const unsigned char* record, unsigned long long left) const;
  void pairInOrder();
  void pairByRead();
  // Read-range mode: the same walks over all occurrences, each pair taken
  // when one of its sides is active (its read in the range and not full).
  // An occurrence of the range mode with what its pairs need of its read.
  struct RangeOccurrence {
    uint32_t read;
    uint32_t pos;
    int32_t length;   // kUnknownLength for a read outside the range
    uint32_t active;  // 1: the read is in the range and was not full when collected
  };
  // Reads outside the range are measured only when a pair is tested: most
  // of their occurrences meet pairs stored already, and looking up every
  // length would touch the read file's offset table at random.
  static constexpr int32_t kUnknownLength = -1;
  // The length of an occurrence's read, checked against its position.
  int32_t lengthOf(const RangeOccurrence& o) const;
  // Whether any occurrence is active (else the k-mer changes nothing).
  bool collectRange(const HashMMAP& kmers, const KmerRecords& kmer, uint32_t hashId);
  void pairRangeInOrder();
  void pairRangeByRead();
  // Split scan, a k-mer whose records are ordered by read and hold no read
  // below the range, none of this thread's reads able to fill up: its pairs
  // taken from the records in place, without gathering the occurrences.
  void pairOwnRecords();
  bool ownFast_ = false;
  const unsigned char* ownRecords_ = nullptr;  // from the first of this thread's reads on
  uint32_t ownCount_ = 0;
  // The pair (a, b) of the range mode, a.read <= b.read, sideA and sideB
  // telling whether the map of a's read, of b's read takes part. atA: where
  // b's read stands or would go in a's map, kNoPlace when not known.
  static constexpr uint32_t kNoPlace = UINT32_MAX;
  void event(const RangeOccurrence& a, const RangeOccurrence& b, bool sideA, bool sideB, uint32_t atA);
  // The neighbor test of the alignment for x's map, whose entry for y's
  // read is or would go at `at`; stores it when it passes and is new or
  // strictly better. The mismatches stored, or -1 when nothing was.
  int apply(const RangeOccurrence& x, const RangeOccurrence& y, uint32_t at);
  [[gnu::noinline]] void unstorableRange(const RangeOccurrence& a, const RangeOccurrence& b);
  // The length of a read outside the range, its text checked.
  int32_t outsideLength(uint32_t id) const;
  // Rows are kept in slots: the reads of the range (all reads outside
  // read-range mode) in blocks of 2^blockBits_, each block of this
  // scan's at the next free run of slots; a block of another thread's has
  // none. Unsplit, a read's slot is its place in the range.
  static constexpr uint32_t kNoSlots = UINT32_MAX;
  bool inWholeRange(uint32_t id) const { return id - rowBase_ < rangeSize_; }
  bool inRange(uint32_t id) const {
    const uint32_t rel = id - rowBase_;
    return rel < rangeSize_ && blockSlot_[rel >> blockBits_] != kNoSlots;
  }
  uint32_t slotOf(uint32_t id) const {
    const uint32_t rel = id - rowBase_;
    return blockSlot_[rel >> blockBits_] + (rel & blockMask_);
  }
  uint32_t idOfSlot(size_t slot) const {
    return rowBase_ + (slotBlock_[slot >> blockBits_] << blockBits_) + static_cast<uint32_t>(slot & blockMask_);
  }
  unsigned char*& rowOf(uint32_t id) { return rows_[slotOf(id)]; }
  const unsigned char* rowOf(uint32_t id) const { return rows_[slotOf(id)]; }
  // Split scan: a new neighbor of read id; the scan stops when it passes the cap.
  void countNeighbor(uint32_t id);
  // The pair steps for occurrence a as first read and b as second, once the
  // neighbors of a's read are known not to hold b's read at this offset;
  // at is where b's read stands, or would go, among them.
  void visit(const Occurrence& a, const Occurrence& b, uint32_t at);
  // The pair steps for an alignment that cannot be stored: the pair is
  // tested, unless counted already, and counted when it passes. Kept out of
  // the hot path, which meets it only for reads longer than 127 bases.
  [[gnu::noinline]] void unstorable(const Occurrence& a, const Occurrence& b);
  // A progress report when one is due.
  void tick();
  // Whether the read keeps a map (olaptune: only reads of the read range).
  bool keepsMap(uint32_t id) const {
    return !params_.readRange || (params_.read_st <= id && id < params_.read_ed);
  }
  unsigned char* newRow(uint32_t id);
  // Mismatches of a from stA and b from stB over n bases, exact up to limit.
  int mismatches(uint32_t a, int stA, uint32_t b, int stB, int n, int limit) const;
  // Stores the entry (id, info) of read `read` at position at, where id is
  // (found) or would go (not found); the block may move.
  void store(uint32_t read, uint32_t at, bool found, uint32_t id, WideNeighborInfo info);
  void put(uint32_t read, uint32_t id, WideNeighborInfo info);

  // The rows' entries, in the layout L.
  unsigned char* entryAt(unsigned char* row, uint32_t i) const;
  const unsigned char* entryAt(const unsigned char* row, uint32_t i) const;
  int entryOffset(const unsigned char* entry) const;
  WideNeighborInfo entryInfo(const unsigned char* entry) const;
  void setEntry(unsigned char* entry, uint32_t id, WideNeighborInfo info) const;
  // Entries a block of the pool's class holds, and the class for size entries.
  uint64_t capacityOf(unsigned sizeClass) const;
  unsigned classFor(uint64_t size) const;
  uint32_t lowerBound(const unsigned char* row, uint32_t id) const;
  // Whether pos1 - pos2 and pos2 - pos1 both fit the layout's offset field.
  bool offsetStorable(long long pos1, long long pos2) const {
    const long long d = pos1 - pos2;
    return d >= -maxOffset_ && d <= maxOffset_;
  }

  const MMAPReads& reads_;  // for its name and read count: the texts are bases_'
  const PackedReads& bases_;
  mutable std::string scratch_;  // spells a packed read beside one with other bytes
  ScanParams params_;
  ScanListener* listener_;
  BlockPool pool_;
  // Per read: its block, null until the read is met. Range mode: only the
  // reads of the range, read r at r - read_st.
  std::vector<unsigned char*> rows_;
  uint32_t rowBase_ = 0;    // first read of the range
  uint32_t rangeSize_ = 0;  // reads in the range
  bool owner_ = false;      // split among threads
  unsigned blockBits_ = 12;  // reads per block of slots: 2^blockBits_
  uint32_t blockMask_ = (1u << 12) - 1;
  std::vector<uint32_t> blockSlot_;  // per block of the range: its first slot, or kNoSlots
  std::vector<uint32_t> slotBlock_;  // per run of slots: its block
  static constexpr size_t entrySize_ = listEntrySize(L);  // of the rows' entries
  static constexpr bool wide_ = L == ListLayout::Wide;
  // The largest offset (both ways) and mismatch count an entry holds.
  static constexpr int maxOffset_ = wide_ ? WideNeighborInfo::MaxOffset : NeighborInfo::MaxOffset;
  static constexpr int maxNErr_ = wide_ ? WideNeighborInfo::MaxNErr : NeighborInfo::MaxNErr;
  // Split scan: ScanShare's read lengths, the pointer copied here, since
  // they are read for nearly every record and the threads write near the
  // share.
  int32_t sameLength_ = -1;
  const int32_t* lengths_ = nullptr;
  std::vector<RangeOccurrence> occ_, occSorted_;  // range mode: the k-mer's occurrences
  std::vector<uint32_t> activeAt_;  // range mode: where the active ones stand among the sorted
  // Buffers of the current k-mer, kept between k-mers to reuse their memory.
  std::vector<Occurrence> first_;   // occurrences acting as first reads
  std::vector<Occurrence> second_;  // occurrences acting as second reads
  std::vector<uint64_t> order_;     // (read, index) keys for sorting by read
  std::vector<Occurrence> sorted_;  // second reads sorted by read, stable
  // Per first read, the second reads of its unstorable pairs, ascending;
  // empty until the first one is found. Range mode: per read of the range,
  // its partners above it and those below the range, each pair at its
  // smaller read when that one is in the range.
  std::vector<std::vector<uint32_t>> unstored_;
  uint64_t unstoredCount_ = 0;
  // Progress: when the scan started and the next report is due, and where
  // the walk is.
  std::chrono::steady_clock::time_point start_, nextReport_;
  uint64_t kmersDone_ = 0;
  uint64_t kmersBefore_ = 0;  // walked by earlier calls of scan()
  bool hugeKmer_ = false;  // the current k-mer's pair loop is huge
};
