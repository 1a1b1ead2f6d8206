// Counts the reads whose name an earlier read already has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Names are many and long, so memory holds 8 bytes per read while they come
// in: a 64-bit hash of each. At the end only the names whose hash occurs
// more than once are looked at again, in the names text, and compared
// exactly, so a hash collision never counts as a repeat.
class NameRepeats {
 public:
  // The next read's name, in read order. Empty names are no names and are
  // never counted.
  void add(std::string_view name);

  struct Result {
    uint64_t repeats = 0;  // reads whose name an earlier read has
    std::string first;     // the name of the first such read
  };
  // names: the same names, one a line ('\n' after each), in the same order.
  // Frees the hashes.
  Result count(std::string_view names);

 private:
  std::vector<uint64_t> hashes_;
};
