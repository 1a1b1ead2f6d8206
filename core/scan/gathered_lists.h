// The entries of every read gathered from the runs of a table built a run
// of hash buckets at a time, then merged read by read into the lists a walk
// of the whole table keeps. The entries are held in chunks of reads, each
// run's chunk freed once merged: the runs and the merged lists together
// never hold much more than the lists once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lists/neighbor_list_file.h"
#include "scan/mirrored_lists.h"

template <ListLayout L>
class GatheredLists {
 public:
  // For reads of these lengths (kept by the caller while this lives).
  explicit GatheredLists(const std::vector<int32_t>& lengths) : lengths_(lengths) {}

  // Copies the entries of the next run in table order (kept: a read's
  // entries, ascending partner), on up to `threads` threads.
  void add(const KeptEntries& kept, unsigned threads);
  // Merges the runs' entries into one list per read and frees the runs. A
  // partner in several runs keeps the entry of the first, unless a later
  // one's mismatch rate is strictly lower: the walk meets an earlier run's
  // alignments first and keeps the first of the best.
  void merge(unsigned threads);
  // After merge: a read's entries, ascending partner.
  const unsigned char* kept(uint32_t id, uint32_t& size) const {
    size = size_[id];
    return size > 0 ? merged_[id >> kChunkBits].get() + uint64_t{at_[id]} * listEntrySize(L) : nullptr;
  }

 private:
  static constexpr unsigned kChunkBits = 12;  // reads of a chunk: 2^this
  // A run's entries, per chunk of reads: each read's count (a varint, one
  // byte for most: a run holds few entries of a read), then the entries
  // one read after another. So a run costs about a byte a read besides its
  // entries, whatever the number of runs.
  struct Chunk {
    std::unique_ptr<unsigned char[]> bytes;
    uint32_t countBytes = 0;
    uint64_t entries = 0;
  };
  struct Run {
    std::vector<Chunk> chunks;
  };
  size_t chunks() const { return (lengths_.size() + (size_t{1} << kChunkBits) - 1) >> kChunkBits; }

  const std::vector<int32_t>& lengths_;
  std::vector<Run> runs_;
  std::vector<std::unique_ptr<unsigned char[]>> merged_;  // per chunk
  std::vector<uint32_t> at_;  // per read: its first entry in its chunk
  std::vector<uint32_t> size_;
};
