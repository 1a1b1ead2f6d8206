// The neighbor scan shared by olapscan and olaptune: every two reads that
// share a k-mer of a hash range are tested for overlap at the k-mer's offset,
// and the passing alignments are kept per read and written as a list file.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "block_pool.h"
#include "hash_mmap.h"
#include "le_bytes.h"
#include "mmap_reads.h"
#include "neighbor_info.h"
#include "neighbor_set.h"
#include "options.h"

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
};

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

class NeighborScan {
 public:
  // Occurrences of one k-mer from which its pair loop counts as huge.
  static constexpr uint64_t HugeOccurrences = 20000;

  // listener, when given, hears progress and huge k-mers.
  NeighborScan(const MMAPReads& reads, const ScanParams& params, ScanListener* listener = nullptr);
  ~NeighborScan() = default;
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
  // entry can hold:
  // an offset that does not fit one signed byte as seen from both reads
  // (outside -127..127), or more than 127 mismatches. Such alignments are
  // left out of the lists, whether or not the pair is stored at another
  // alignment. Each pair once, as (first read << 32 | second read), first
  // read < second read (olaptune: the first read in its range), ascending.
  std::vector<uint64_t> unstoredPairs() const;
  // Read-range mode: each pair once, as above, when one of its reads is in
  // the range.
  uint64_t unstoredCount() const { return unstoredCount_; }

  // The reads whose map holds more than NeighborSet::MaxNNeighbors entries.
  uint64_t cappedReads() const;

 private:
  // What the scan keeps per read is one block of pool_: the read's length
  // (int32), the number of its neighbors (uint32) and, for a read that keeps
  // a map, its neighbors in ascending id as six-byte entries laid out as in
  // a list file (id little-endian, offset, nerr). Blocks up to 64 bytes
  // (nine neighbors) lie within one cache line, so that for most reads one
  // line serves both the checks of collect and the pair loop. A read that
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
  // Asks for the blocks of reads further on in the range; left is the
  // number of bytes from record to the end of the range's records, base the
  // read id of rows_[0] (a constant 0 in the full scan). Always
  // inlined: a call of its own has no effect the compiler must keep (a
  // prefetch changes no memory), so it was dropped as dead code.
  [[gnu::always_inline]] inline void prefetch(const unsigned char* record, unsigned long long left, uint32_t base) const;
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
  bool inRange(uint32_t id) const { return id - rowBase_ < rows_.size(); }
  unsigned char*& rowOf(uint32_t id) { return rows_[id - rowBase_]; }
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
  const char* textOf(uint32_t id) const;
  // Stores the entry (id, info) of read `read` at position at, where id is
  // (found) or would go (not found); the block may move.
  void store(uint32_t read, uint32_t at, bool found, uint32_t id, NeighborInfo info);
  void put(uint32_t read, uint32_t id, NeighborInfo info);

  const MMAPReads& reads_;
  ScanParams params_;
  ScanListener* listener_;
  BlockPool pool_;
  // Per read: its block, null until the read is met. Range mode: only the
  // reads of the range, read r at r - read_st.
  std::vector<unsigned char*> rows_;
  uint32_t rowBase_ = 0;  // read id of rows_[0]
  // Range mode, reads outside the range: their lengths come from the offset
  // table when the texts lie packed in read order (no per-read state), and
  // are measured on each meeting otherwise.
  bool packed_ = false;
  int32_t lastLength_ = 0;  // of the file's last read, when packed_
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
