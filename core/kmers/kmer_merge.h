// The merge of k-mer hash file pairs into one pair (kmerfuse).
//
// Every step takes the smallest head k-mer (Kmer_less) among the inputs that
// still have entries their header counts, and consumes the head of every
// input that holds that same k-mer (Kmer_cmp): one output entry whose count
// is the sum and whose records are those inputs' records, input by input in
// the order given. Nothing is re-sorted or deduplicated, and k-mers of any
// length are taken, so inputs out of order, with repeated entries or with
// k-mers of several lengths give exactly what those steps give.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kmers/kmer_hash_pair.h"

struct MergeInput;

class KmerMerge {
 public:
  // Maps the inputs, taken in pairs from paths (hash file, then index file),
  // all before any output is made, and reads their headers: an index too
  // short for its entry count is a Failure naming it.
  explicit KmerMerge(const std::vector<char*>& paths);
  ~KmerMerge();
  KmerMerge(const KmerMerge&) = delete;
  KmerMerge& operator=(const KmerMerge&) = delete;

  // Writes the merged pair through out, header included. A damaged input
  // (an index with fewer entries than its header, an entry cut short or with
  // a byte that is no base, records past the end of its hash file) is a
  // Failure naming the file, the entry and the byte.
  void run(KmerPairWriter& out);

 private:
  std::vector<MergeInput> inputs_;
};
