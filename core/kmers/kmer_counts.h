// The occurrence counts of a k-mer table's entries, read from its index
// files, from which a run is planned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The occurrence count of every entry of an index file, in hash-id order,
// held in one byte per entry (larger counts kept aside), since an index of
// a bacterial run already has tens of millions of entries.
class KmerCounts {
 public:
  void add(uint32_t count) {
    if (count < kLarge) {
      small_.push_back(static_cast<uint8_t>(count));
    } else {
      small_.push_back(kLarge);
      large_.push_back(count);
    }
  }
  uint64_t size() const { return small_.size(); }

  // When the counts come from several pairs that form one table walked in
  // order: marks the end of the current pair's entries.
  void endTable() {
    tableEnds_.push_back(size());
    largeEnds_.push_back(large_.size());
  }
  // The counts of pairs each read on its own, added in order as the next
  // pairs; each pair's memory is handed back once it is added, and the
  // whole is sized first, so that joining never holds the counts twice.
  void appendTables(std::vector<KmerCounts>& pairs);
  // The entry count at the end of each pair, in order (empty for one pair
  // read on its own).
  const std::vector<uint64_t>& tableEnds() const { return tableEnds_; }

  // Calls f(count) for every entry in hash-id order.
  template <class F>
  void forEach(F&& f) const {
    size_t next = 0;
    for (uint8_t c : small_) f(c < kLarge ? uint32_t{c} : large_[next++]);
  }
  // The same over the entries of pair t alone (all entries when no pair
  // end is marked).
  template <class F>
  void forEachOfTable(size_t t, F&& f) const {
    const bool all = tableEnds_.empty();
    size_t next = all || t == 0 ? 0 : largeEnds_[t - 1];
    const uint64_t first = all || t == 0 ? 0 : tableEnds_[t - 1];
    const uint64_t last = all ? size() : tableEnds_[t];
    for (uint64_t i = first; i < last; ++i) {
      const uint8_t c = small_[i];
      f(c < kLarge ? uint32_t{c} : large_[next++]);
    }
  }

 private:
  static constexpr uint8_t kLarge = 255;
  std::vector<uint8_t> small_;
  std::vector<uint32_t> large_;  // the counts of 255 and more, in entry order
  std::vector<uint64_t> tableEnds_;
  std::vector<uint64_t> largeEnds_;  // large_'s size at each pair's end
};

// The two files of a k-mer hash file pair.
struct KmerTableFiles {
  std::string hash;
  std::string index;
};

// Reads the counts of a k-mer hash file pair in one sequential pass over the
// index file, walking every entry by its own k-mer length with every access
// inside the file. A Failure names the file and the entry when the index is
// cut or malformed, when its entries do not all have the first entry's
// length (the scans locate ranges by that length), when it has more entries
// than 32-bit hash ids can number, or when the hash file is too short for
// the records the counts call for.
KmerCounts readKmerCounts(const char* hashFile, const char* indexFile);

// The counts of several pairs (partitions by hash value, in ascending order)
// that together are one table: each pair is read and checked as above, and
// its end marked (KmerCounts::tableEnds). The pairs are read on up to
// `threads` threads at once; a failure is the one of the first bad pair.
KmerCounts readKmerCounts(const std::vector<KmerTableFiles>& tables, unsigned threads = 1);

// Number of index entries per occurrence count, ascending by count; counts
// with no entry are left out.
struct CountBin {
  uint32_t count;
  uint64_t entries;
  bool operator==(const CountBin&) const = default;
};

// The histogram of the counts (CountBin: entries per occurrence count,
// ascending, counts with no entry left out), from which the automatic
// coverage bound is chosen (autoMaxCov).
std::vector<CountBin> countHistogram(const KmerCounts& counts);
