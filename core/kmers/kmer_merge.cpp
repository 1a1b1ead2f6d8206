#include "kmers/kmer_merge.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/le_bytes.h"
#include "base/mmap_file.h"
#include "kmers/kmer.h"

// With few inputs every step scans all heads; with many the heads sit in a
// binary heap keyed by (hash, text, input number), whose top is the smallest
// head and where the heads equal to it are the slots of the subtree at the
// top that hold its k-mer. Either way a step consumes every head equal to
// the smallest before any of those inputs' next heads take part: the same
// entries, in the same order, as scanning every input in every step. A head
// that is alone in its step (the usual case) is copied as it is stored, and
// a run of such heads from one input as one stretch of bytes.

namespace {
// Equal bytes, compared eight at a time.
inline bool sameBytes(const char* a, const char* b, size_t n) {
  if (n < 8) return std::memcmp(a, b, n) == 0;
  for (size_t i = 0; i + 8 < n; i += 8)
    if (load_u64(a + i) != load_u64(b + i)) return false;
  return load_u64(a + n - 8) == load_u64(b + n - 8);
}

// Bytes fetched ahead of an input's read positions.
constexpr unsigned long long kFetchAhead = 1024;
// Pages this far behind an input's read positions are handed back.
constexpr unsigned long long kReleaseLag = 4ULL << 20;

}  // namespace

// One input pair and its reading state.
struct MergeInput {
  std::shared_ptr<MMAP> hash_file;
  std::shared_ptr<MMAP> index_file;
  unsigned long long fpos = 4;   // index offset of the next unread entry
  unsigned long long fpos2 = 0;  // hash offset of the first record not yet copied
  uint32_t num_kmers_read = 0;
  uint32_t nKmer = 0;            // entry count from the index header
  // Both mappings, taken once from the files above.
  const unsigned char* index = nullptr;
  unsigned long long indexSize = 0;
  const unsigned char* records = nullptr;
  unsigned long long recordsSize = 0;

  // The head: the entry at fpos, parsed once when it becomes the head.
  uint32_t hash = 0;
  uint32_t noccur = 0;
  std::string_view text;         // points into the index mapping

  bool hasHead() const { return num_kmers_read < nKmer; }
  unsigned long long entryBytes() const { return kmer_pair::entryBytes(text.size()); }

  // Reads the entry at fpos: by the format's fast path when it has the
  // length of the one before, its bases hash and its records fit; anything
  // else takes the checked path, which says what is wrong.
  void loadHead() {
    // The mapped pages lie anywhere in memory, where the hardware does not
    // follow a stream from one page to the next: fetch ahead in both files.
    __builtin_prefetch(index + std::min(fpos + kFetchAhead, indexSize));
    if (recordsSize != 0) __builtin_prefetch(records + std::min(fpos2 + kFetchAhead, recordsSize));
    IndexEntry e;
    if (readIndexEntryOfLength(*index_file, fpos, text.size(), e)) {
      bool ok;
      const uint32_t h = Kmer::hashOf(e.kmer, ok);
      if (ok && kmer_pair::kRecordBytes * e.count <= recordsSize - fpos2) {
        text = e.kmer;
        hash = h;
        noccur = e.count;
        return;
      }
    }
    loadHeadCarefully();
  }

  void loadHeadCarefully() {
    const MMAP& index = *index_file;
    if (fpos >= index.size())
      throw Failure(index.path() + ": header says " + std::to_string(nKmer) +
                    " entries, but the file ends after " + std::to_string(num_kmers_read));
    const IndexEntry e = readIndexEntry(index, fpos, num_kmers_read);
    text = e.kmer;
    noccur = e.count;
    bool ok;
    hash = Kmer::hashOf(text, ok);
    if (!ok) nonBaseEntry(index, text, fpos, num_kmers_read);
    requireEntryRecords(*hash_file, index.path(), num_kmers_read, noccur, fpos2);
  }

  // Moves past the head (its bytes are copied by the caller).
  void consumeHead() {
    fpos += entryBytes();
    fpos2 += kmer_pair::kRecordBytes * noccur;
    ++num_kmers_read;
    // Read once, front to back: what lies well behind need not stay resident.
    if (fpos >= releasedTo_ + 2 * kReleaseLag || fpos2 >= releasedTo2_ + 2 * kReleaseLag) {
      releasedTo_ = fpos - std::min(fpos, kReleaseLag);
      releasedTo2_ = fpos2 - std::min(fpos2, kReleaseLag);
      index_file->releaseBefore(releasedTo_);
      hash_file->releaseBefore(releasedTo2_);
    }
  }

 private:
  unsigned long long releasedTo_ = 0, releasedTo2_ = 0;
};

namespace {

// Kmer_cmp on the heads.
bool sameKmer(const MergeInput& a, const MergeInput& b) {
  return a.hash == b.hash && a.text.size() == b.text.size() &&
         sameBytes(a.text.data(), b.text.data(), a.text.size());
}

// A min-heap over all inputs, ordered by Kmer_less on the heads and then by
// input number; an input without a head sorts after every head. Each slot
// carries its head's hash, so most comparisons touch nothing else; texts
// are compared only on equal hashes.
class HeadHeap {
 public:
  explicit HeadHeap(const std::vector<MergeInput>& inputs) : inputs_(inputs) {}
  size_t size() const { return heap_.size(); }
  bool done() const { return heap_.empty() || heap_[0].key == kDone; }
  uint32_t input(size_t pos) const { return heap_[pos].input; }
  // Whether slot pos holds the top's k-mer.
  bool sameAsTop(size_t pos) const {
    return heap_[pos].key == heap_[0].key &&
           sameKmer(inputs_[heap_[pos].input], inputs_[heap_[0].input]);
  }

  // Adds every input, then orders them.
  void build() {
    for (uint32_t i = 0; i < inputs_.size(); ++i) heap_.push_back(Slot{keyOf(i), i});
    for (size_t pos = heap_.size() / 2; pos-- > 0;) siftDown(pos);
  }
  // The input of slot pos has a new head, or none: restore the order below
  // pos. Slots whose subtrees hold no changed head keep the heap valid, so
  // changed slots are settled from the deepest up.
  void settle(size_t pos) {
    heap_[pos].key = keyOf(heap_[pos].input);
    siftDown(pos);
  }

 private:
  static constexpr uint64_t kDone = uint64_t{1} << 32;
  struct Slot {
    uint64_t key;  // the head's hash, or kDone
    uint32_t input;
  };
  uint64_t keyOf(uint32_t i) const { return inputs_[i].hasHead() ? inputs_[i].hash : kDone; }
  bool before(const Slot& a, const Slot& b) const {
    if (a.key != b.key) return a.key < b.key;
    if (a.key != kDone) {
      // Unsigned byte order, a prefix first: the text order of Kmer_less.
      const int c = inputs_[a.input].text.compare(inputs_[b.input].text);
      if (c != 0) return c < 0;
    }
    return a.input < b.input;
  }
  void siftDown(size_t i) {
    const size_t n = heap_.size();
    const Slot moving = heap_[i];
    for (;;) {
      size_t child = 2 * i + 1;
      if (child >= n) break;
      if (child + 1 < n && before(heap_[child + 1], heap_[child])) ++child;
      if (!before(heap_[child], moving)) break;
      heap_[i] = heap_[child];
      i = child;
    }
    heap_[i] = moving;
  }
  const std::vector<MergeInput>& inputs_;
  std::vector<Slot> heap_;
};

// Entries that a single input supplies alone come out exactly as they are
// stored, count included, with their records: consecutive ones are copied
// as one stretch of each file.
class RunCopy {
 public:
  explicit RunCopy(KmerPairWriter& out) : out_(out) {}
  void add(const MergeInput& in, uint32_t input) {
    if (input != input_ || in.fpos != indexTo_ || in.fpos2 != hashTo_) {
      flush();
      input_ = input;
      from_ = &in;
      indexFrom_ = indexTo_ = in.fpos;
      hashFrom_ = hashTo_ = in.fpos2;
    }
    indexTo_ += in.entryBytes();
    hashTo_ += kmer_pair::kRecordBytes * in.noccur;
    ++entries_;
  }
  void flush() {
    if (!from_) return;
    out_.copyEntries(from_->index + indexFrom_, indexTo_ - indexFrom_, entries_);
    out_.records(from_->records + hashFrom_, (hashTo_ - hashFrom_) / kmer_pair::kRecordBytes);
    from_ = nullptr;
    input_ = kNone;
    entries_ = 0;
  }

 private:
  static constexpr uint32_t kNone = ~uint32_t{0};
  KmerPairWriter& out_;
  const MergeInput* from_ = nullptr;
  uint32_t input_ = kNone;
  uint64_t entries_ = 0;
  unsigned long long indexFrom_ = 0, indexTo_ = 0, hashFrom_ = 0, hashTo_ = 0;
};

// The steps of the merge. Each step finds the smallest head k-mer and the
// inputs whose heads hold it: with few inputs by a scan of all heads (no
// branches to mispredict), with many through the heap.
class Merger {
 public:
  // Up to this many inputs are scanned in every step.
  static constexpr size_t ScanLimit = 16;

  Merger(std::vector<MergeInput>& inputs, KmerPairWriter& out) : inputs_(inputs), out_(out), run_(out) {}

  void run() {
    // Heads are loaded in input order, here and after every step, so that
    // of several faulty inputs the same one is reported first.
    for (MergeInput& in : inputs_)
      if (in.hasHead()) in.loadHead();
    if (inputs_.size() <= ScanLimit)
      byScan();
    else
      byHeap();
    run_.flush();
  }

 private:
  static constexpr uint64_t kDone = uint64_t{1} << 32;  // the key of an input without a head

  uint64_t keyOf(uint32_t i) const { return inputs_[i].hasHead() ? inputs_[i].hash : kDone; }

  // The head of input i is the step's only one.
  void alone(uint32_t i) {
    MergeInput& in = inputs_[i];
    run_.add(in, i);
    in.consumeHead();
    if (in.hasHead()) in.loadHead();
  }

  // The heads of min_hashes (ascending, at least two) hold the same k-mer:
  // one entry with the summed count and their records input by input.
  void merged(const uint32_t* min_hashes, size_t count) {
    const MergeInput& min_kmer = inputs_[min_hashes[0]];
    uint64_t tot_noccur = 0;
    for (size_t k = 0; k < count; ++k) tot_noccur += inputs_[min_hashes[k]].noccur;
    if (tot_noccur > std::numeric_limits<uint32_t>::max())
      throw Failure(out_.indexPath() + ": k-mer " + std::string(min_kmer.text) + " occurs " +
                    std::to_string(tot_noccur) +
                    " times over the inputs, more than an index count can hold");
    run_.flush();
    out_.entry(min_kmer.text, static_cast<uint32_t>(tot_noccur));
    // An input's next head is parsed once its records are out; the order
    // of the inputs stays that of the command line.
    for (size_t k = 0; k < count; ++k) {
      MergeInput& in = inputs_[min_hashes[k]];
      out_.records(in.records + in.fpos2, in.noccur);
      in.consumeHead();
      if (in.hasHead()) in.loadHead();
    }
  }

  void byScan() {
    const uint32_t n = static_cast<uint32_t>(inputs_.size());
    uint64_t key[ScanLimit];
    for (uint32_t i = 0; i < n; ++i) key[i] = keyOf(i);
    for (;;) {
      uint64_t least = kDone;
      for (uint32_t i = 0; i < n; ++i) least = std::min(least, key[i]);
      if (least == kDone) break;
      uint32_t holders = 0;  // inputs whose head has the least hash, one bit each
      for (uint32_t i = 0; i < n; ++i) holders |= static_cast<uint32_t>(key[i] == least) << i;
      uint32_t first = static_cast<uint32_t>(__builtin_ctz(holders));
      if ((holders & (holders - 1)) == 0) {
        alone(first);
        key[first] = keyOf(first);
        continue;
      }
      // Equal hashes almost always mean equal k-mers; otherwise the
      // smallest text wins, the first input among equal ones.
      bool allSame = true;
      for (uint32_t rest = holders & (holders - 1); rest != 0; rest &= rest - 1) {
        const uint32_t i = static_cast<uint32_t>(__builtin_ctz(rest));
        if (!sameKmer(inputs_[i], inputs_[first])) allSame = false;
      }
      uint32_t members[ScanLimit];
      size_t count = 0;
      if (allSame) {
        for (uint32_t rest = holders; rest != 0; rest &= rest - 1)
          members[count++] = static_cast<uint32_t>(__builtin_ctz(rest));
      } else {
        for (uint32_t rest = holders & (holders - 1); rest != 0; rest &= rest - 1) {
          const uint32_t i = static_cast<uint32_t>(__builtin_ctz(rest));
          if (inputs_[i].text < inputs_[first].text) first = i;
        }
        for (uint32_t rest = holders; rest != 0; rest &= rest - 1) {
          const uint32_t i = static_cast<uint32_t>(__builtin_ctz(rest));
          if (sameKmer(inputs_[i], inputs_[first])) members[count++] = i;
        }
      }
      if (count == 1)
        alone(first);
      else
        merged(members, count);
      for (size_t k = 0; k < count; ++k) key[members[k]] = keyOf(members[k]);
    }
  }

  void byHeap() {
    HeadHeap heap(inputs_);
    heap.build();
    std::vector<size_t> group;  // heap slots holding the step's k-mer
    while (!heap.done()) {
      // The heads equal to the top form a subtree at the top: every slot on
      // the way to one of them orders between the two.
      group.assign(1, 0);
      for (size_t g = 0; g < group.size(); ++g) {
        for (size_t child = 2 * group[g] + 1; child <= 2 * group[g] + 2 && child < heap.size(); ++child)
          if (heap.sameAsTop(child)) group.push_back(child);
      }
      if (group.size() == 1) {
        alone(heap.input(0));
        heap.settle(0);
        continue;
      }
      min_hashes_.clear();
      for (size_t pos : group) min_hashes_.push_back(heap.input(pos));
      std::sort(min_hashes_.begin(), min_hashes_.end());
      merged(min_hashes_.data(), min_hashes_.size());
      // Breadth-first slots come in ascending order: settle them backwards.
      for (size_t g = group.size(); g-- > 0;) heap.settle(group[g]);
    }
  }

  std::vector<MergeInput>& inputs_;
  KmerPairWriter& out_;
  RunCopy run_;
  std::vector<uint32_t> min_hashes_;  // the inputs of a heap step, ascending
};

}  // namespace

KmerMerge::KmerMerge(const std::vector<char*>& paths) : inputs_(paths.size() / 2) {
  for (size_t i = 0; i < inputs_.size(); ++i) {
    inputs_[i].hash_file = std::make_shared<MMAP>(paths[2 * i]);
    inputs_[i].index_file = std::make_shared<MMAP>(paths[2 * i + 1]);
  }
  for (MergeInput& in : inputs_) {
    in.nKmer = readIndexHeader(*in.index_file);
    in.index = in.index_file->bytes();
    in.indexSize = in.index_file->size();
    in.records = in.hash_file->bytes();
    in.recordsSize = in.hash_file->size();
  }
}

KmerMerge::~KmerMerge() = default;

void KmerMerge::run(KmerPairWriter& out) {
  for (MergeInput& in : inputs_) {
    in.index_file->adviseSequential();
    in.hash_file->adviseSequential();
  }
  Merger(inputs_, out).run();
  out.finish();
}
