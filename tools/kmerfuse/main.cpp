// kmerfuse: merges k-mer hash file pairs into one pair.
//
// Every step takes the smallest head k-mer (Kmer_less) among the inputs that
// still have entries their header counts, and consumes the head of every
// input that holds that same k-mer: one output entry whose count is the sum
// and whose records are those inputs' records, input by input in
// command-line order. Nothing is re-sorted or deduplicated, so inputs out of
// order or with repeated entries give exactly what those steps give.
//
// The heads sit in a binary heap keyed by (hash, text, input number). Its
// top is the smallest head and, among equal heads, the lowest input, and
// all heads equal to the top come off the heap in ascending input order
// before any consumed input's next head goes back in: the same entries, in
// the same order, as scanning every input in every step.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "failure.h"
#include "kmer.h"
#include "le_bytes.h"
#include "mmap_file.h"
#include "options.h"
#include "output_file.h"
#include "program_main.h"

namespace {

const char kUsage[] =
    "usage: kmerfuse -input HASH1 -input INDEX1 [-input HASH2 -input INDEX2 ...]\n"
    "                -fpre PREFIX -fsuf SUFFIX\n"
    "\n"
    "Merges k-mer hash file pairs (each a hash file followed by its index file)\n"
    "into one pair named PREFIX SUFFIX.hash and PREFIX SUFFIX.index (joined with\n"
    "nothing between). Equal k-mers at the heads of the inputs become one entry\n"
    "with the summed count and the records of each input in command-line order.\n"
    "\n"
    "  -input FILE   an input file; given in pairs: hash file, then index file\n"
    "  -fpre PREFIX  first part of the output names\n"
    "  -fsuf SUFFIX  second part of the output names\n";

// One input pair and its reading state.
struct Input {
  std::shared_ptr<MMAP> hash_file;
  std::shared_ptr<MMAP> index_file;
  unsigned long long fpos = 4;   // index offset of the next unread entry
  unsigned long long fpos2 = 0;  // hash offset of the first record not yet copied
  uint32_t num_kmers_read = 0;
  uint32_t nKmer = 0;            // entry count from the index header

  // The head: the entry at fpos, parsed once when it becomes the head.
  uint32_t hash = 0;
  uint32_t noccur = 0;
  std::string_view text;         // points into the index mapping

  bool hasHead() const { return num_kmers_read < nKmer; }

  // Parses the entry at fpos: its zero-terminated k-mer, its hash and its
  // count, and checks that the hash file holds its records.
  void loadHead() {
    const MMAP& index = *index_file;
    const unsigned long long size = index.size();
    // Built only on the way to a failure.
    auto entry = [this] { return "entry " + std::to_string(num_kmers_read); };
    if (fpos >= size) {
      index[fpos];  // the byte-access report
      throw Failure(index.path() + ": header says " + std::to_string(nKmer) +
                    " entries, but the file ends after " + std::to_string(num_kmers_read));
    }
    const char* start = reinterpret_cast<const char*>(index.bytes()) + fpos;
    const void* nul = std::memchr(start, 0, size - fpos);
    if (!nul) {
      index[size];
      throw Failure(index.path() + ": " + entry() + " at byte " + std::to_string(fpos) +
                    " has no zero byte ending its k-mer before the end of the file");
    }
    text = std::string_view(start, static_cast<const char*>(nul) - start);
    const unsigned long long countPos = fpos + text.size() + 1;
    const unsigned char* count = index.at(countPos, 4);
    if (!count)
      throw Failure(index.path() + ": count of " + entry() + " at byte " +
                    std::to_string(countPos) + " runs past the end of the file (" +
                    std::to_string(size) + " bytes)");
    noccur = load_u32(count);
    bool ok;
    hash = Kmer::hashOf(text, ok);
    if (!ok)
      throw Failure(index.path() + ": " + entry() + " at byte " + std::to_string(fpos) +
                    ": Kmer::updateHash(): Kmer contains non-base character");
    if (noccur != 0 && !hash_file->at(fpos2, 8ULL * noccur))
      throw Failure(hash_file->path() + ": records of " + entry() + " of " + index.path() +
                    " (count " + std::to_string(noccur) + ", from byte " +
                    std::to_string(fpos2) + ") run past the end of the file (" +
                    std::to_string(hash_file->size()) + " bytes)");
  }

  // Copies the head's records and moves past the head.
  void consumeHead(OutputFile& fout) {
    if (noccur != 0) fout.write(hash_file->bytes() + fpos2, 8ULL * noccur);
    fpos2 += 8ULL * noccur;
    fpos += text.size() + 1 + 4;
    ++num_kmers_read;
  }
};

// Kmer_cmp on the heads.
bool sameKmer(const Input& a, const Input& b) { return a.hash == b.hash && a.text == b.text; }

// A min-heap of the inputs that have a head, ordered by Kmer_less on the
// heads and then by input number. Each slot carries its head's hash, so most
// comparisons touch nothing else; texts are compared only on equal hashes.
class HeadHeap {
 public:
  explicit HeadHeap(const std::vector<Input>& inputs) : inputs_(inputs) {}
  bool empty() const { return heap_.empty(); }
  size_t size() const { return heap_.size(); }
  uint32_t top() const { return heap_[0].input; }
  // Whether the head of slot i (a child of the top) is the top's k-mer.
  bool sameAsTop(size_t i) const {
    return heap_[i].hash == heap_[0].hash &&
           inputs_[heap_[i].input].text == inputs_[heap_[0].input].text;
  }

  void push(uint32_t input) {
    heap_.push_back(Slot{inputs_[input].hash, input});
    size_t i = heap_.size() - 1;
    while (i > 0) {
      size_t parent = (i - 1) / 2;
      if (!before(heap_[i], heap_[parent])) break;
      std::swap(heap_[i], heap_[parent]);
      i = parent;
    }
  }
  void pop() {
    heap_[0] = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) siftDown();
  }
  // The top input has a new head: restore the order.
  void topChanged() {
    heap_[0].hash = inputs_[heap_[0].input].hash;
    siftDown();
  }

 private:
  struct Slot {
    uint32_t hash;
    uint32_t input;
  };
  bool before(const Slot& a, const Slot& b) const {
    if (a.hash != b.hash) return a.hash < b.hash;
    // Unsigned byte order, a prefix first: the text order of Kmer_less.
    int c = inputs_[a.input].text.compare(inputs_[b.input].text);
    if (c != 0) return c < 0;
    return a.input < b.input;
  }
  void siftDown() {
    const size_t n = heap_.size();
    size_t i = 0;
    for (;;) {
      size_t child = 2 * i + 1;
      if (child >= n) break;
      if (child + 1 < n && before(heap_[child + 1], heap_[child])) ++child;
      if (!before(heap_[child], heap_[i])) break;
      std::swap(heap_[i], heap_[child]);
      i = child;
    }
  }
  const std::vector<Input>& inputs_;
  std::vector<Slot> heap_;
};

int body(int argc, char** argv) {
  Options opt(argc, argv);
  if (opt.inputFNames.size() % 2 != 0)
    throw UsageError("odd number of -input values (" + std::to_string(opt.inputFNames.size()) +
                     "): they are taken in pairs, hash file then index file");
  if (!opt.fpre) throw UsageError("missing -fpre (the first part of the output names)");
  if (!opt.fsuf) throw UsageError("missing -fsuf (the second part of the output names)");

  const size_t nFiles = opt.inputFNames.size() / 2;
  std::vector<Input> inputs(nFiles);
  for (size_t i = 0; i < nFiles; ++i) {
    inputs[i].hash_file = std::make_shared<MMAP>(opt.inputFNames[2 * i]);
    inputs[i].index_file = std::make_shared<MMAP>(opt.inputFNames[2 * i + 1]);
  }
  for (Input& in : inputs) {
    const unsigned char* header = in.index_file->at(0, 4);
    if (!header)
      throw Failure(in.index_file->path() + ": index file is " +
                    std::to_string(in.index_file->size()) +
                    " bytes long, too short for its entry count");
    in.nKmer = load_u32(header);
  }

  // Both outputs go to temporary names; an output named like an input thus
  // replaces it only after the merge, and a failed run leaves neither.
  OutputFile fout(outputName(opt.fpre, "", opt.fsuf, ".hash"));
  OutputFile findexout(outputName(opt.fpre, "", opt.fsuf, ".index"));
  findexout.writeU32(0);  // the entry count, known only at the end

  HeadHeap heap(inputs);
  for (uint32_t i = 0; i < nFiles; ++i) {
    if (!inputs[i].hasHead()) continue;
    inputs[i].loadHead();
    heap.push(i);
  }

  uint64_t num_tot_kmers = 0;
  std::vector<uint32_t> min_hashes;
  while (!heap.empty()) {
    const uint32_t first = heap.top();
    const Input& min_kmer = inputs[first];
    if (++num_tot_kmers > std::numeric_limits<uint32_t>::max())
      throw Failure(findexout.path() + ": the merge has more than 4294967295 entries, more "
                    "than the index header can count");

    // The smallest of the other heads is a child of the top, so the top is
    // the only head with its k-mer exactly when neither child equals it.
    const bool alone = (heap.size() < 2 || !heap.sameAsTop(1)) &&
                       (heap.size() < 3 || !heap.sameAsTop(2));
    if (alone) {
      Input& in = inputs[first];
      findexout.write(in.text.data(), in.text.size() + 1);
      findexout.writeU32(in.noccur);
      in.consumeHead(fout);
      if (in.hasHead()) {
        in.loadHead();
        heap.topChanged();
      } else {
        heap.pop();
      }
      continue;
    }

    // Equal heads come off in ascending input order. Their inputs' next
    // heads wait until the step is done: a step takes one entry per input.
    min_hashes.clear();
    uint64_t tot_noccur = 0;
    do {
      min_hashes.push_back(heap.top());
      tot_noccur += inputs[heap.top()].noccur;
      heap.pop();
    } while (!heap.empty() && sameKmer(inputs[heap.top()], min_kmer));
    if (tot_noccur > std::numeric_limits<uint32_t>::max())
      throw Failure(findexout.path() + ": k-mer " + std::string(min_kmer.text) + " occurs " +
                    std::to_string(tot_noccur) +
                    " times over the inputs, more than an index count can hold");
    findexout.write(min_kmer.text.data(), min_kmer.text.size() + 1);
    findexout.writeU32(static_cast<uint32_t>(tot_noccur));
    for (uint32_t i : min_hashes) inputs[i].consumeHead(fout);
    for (uint32_t i : min_hashes) {
      if (!inputs[i].hasHead()) continue;
      inputs[i].loadHead();
      heap.push(i);
    }
  }

  unsigned char count[4];
  store_u32(count, static_cast<uint32_t>(num_tot_kmers));
  findexout.overwrite(0, count, 4);
  // Both must be complete before either appears under its final name.
  findexout.close();
  fout.close();
  fout.commit();
  try {
    findexout.commit();
  } catch (...) {
    // The hash file alone would pass for a complete pair's half.
    std::remove(fout.path().c_str());
    throw;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return runProgram("kmerfuse", kUsage, argc, argv, body); }
