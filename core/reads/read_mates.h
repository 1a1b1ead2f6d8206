// Mates: the two reads of one fragment (paired-end sequencing), as the read
// file holds them. Two layouts, each a function of the read id alone:
//   halves       two inputs of equal read counts, one mate in each: forward
//                read i of the first half pairs with read M + i (M = half the
//                forward reads);
//   interleaved  one input, the mates one after the other: read 2i with 2i + 1.
// Mates are recognised by their names: equal (the header up to its first
// space, so "@X 1:N:0" and "@X 2:N:0" are both "X"), or X/1 and X/2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class MateLayout { None, Halves, Interleaved };

// The layout's word in the pack record ("halves", "interleaved"); "" for None.
const char* mateLayoutWord(MateLayout layout);
// The layout a word names; none for any other word.
std::optional<MateLayout> parseMateLayout(std::string_view word);

// Whether two names, of the first mate and of the second, are one
// fragment's: equal and not empty, or X/1 and X/2 for a non-empty X.
bool namesAreMates(std::string_view first, std::string_view second);

// The layout of reads whose names are `names` (one a line, '\n' after
// each, in read order), read from inputs of `perInput` reads each: Halves
// for two inputs of equal counts whose reads are mates record by record,
// Interleaved for one input of an even count whose reads 2i and 2i + 1 are
// mates, else None. An input of no reads makes no mates.
MateLayout findMates(std::string_view names, const std::vector<uint64_t>& perInput);

// The mate of every read: of a read file of `forward` forward reads (the
// first half of the reads with complements, all of them without).
class ReadMates {
 public:
  ReadMates() = default;
  ReadMates(MateLayout layout, uint64_t forward) : layout_(layout), forward_(forward) {}

  MateLayout layout() const { return layout_; }
  bool any() const { return layout_ != MateLayout::None; }
  // Pairs of mates (forward reads).
  uint64_t pairs() const { return any() ? forward_ / 2 : 0; }

  // Whether read ids a and b of the read file (complements stand for their
  // forward reads) are the two mates of one fragment.
  bool areMates(uint64_t a, uint64_t b) const {
    if (layout_ == MateLayout::None) return false;
    if (a >= forward_) a -= forward_;
    if (b >= forward_) b -= forward_;
    if (layout_ == MateLayout::Interleaved) return (a ^ 1) == b;
    const uint64_t half = forward_ / 2;
    return a + half == b || b + half == a;
  }

 private:
  MateLayout layout_ = MateLayout::None;
  uint64_t forward_ = 0;
};

// The names of mates as the names file gives them: a pair whose names are
// equal becomes NAME/1 and NAME/2 (the form racon, minimap2 and samtools
// take for mates); other names stay. Calls put(name, suffix) for every read
// in read order, suffix "", "/1" or "/2". Returns the pairs renamed.
template <class Put>
uint64_t mateNames(std::string_view names, MateLayout layout, Put&& put);

// --- implementation ---

namespace mates_detail {
// The next line of text from at (advanced past its '\n').
inline std::string_view nextLine(std::string_view text, size_t& at) {
  size_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  const std::string_view line = text.substr(at, end - at);
  at = end + 1;
  return line;
}
// Where line n starts.
size_t lineStart(std::string_view text, uint64_t n);
uint64_t lineCount(std::string_view text);
}  // namespace mates_detail

template <class Put>
uint64_t mateNames(std::string_view names, MateLayout layout, Put&& put) {
  using mates_detail::nextLine;
  const uint64_t n = mates_detail::lineCount(names);
  // Mates come two by two: an odd count holds none (findMates never says so).
  if (n % 2 != 0) layout = MateLayout::None;
  uint64_t renamed = 0;
  if (layout == MateLayout::Interleaved) {
    size_t at = 0;
    for (uint64_t i = 0; i < n; i += 2) {
      const std::string_view a = nextLine(names, at);
      const std::string_view b = nextLine(names, at);
      const bool same = !a.empty() && a == b;
      renamed += same;
      put(a, same ? "/1" : "");
      put(b, same ? "/2" : "");
    }
  } else if (layout == MateLayout::Halves) {
    const uint64_t half = n / 2;
    const size_t second = mates_detail::lineStart(names, half);
    for (int side = 0; side < 2; ++side) {
      size_t mine = side == 0 ? 0 : second, theirs = side == 0 ? second : 0;
      for (uint64_t i = 0; i < half; ++i) {
        const std::string_view name = nextLine(names, mine);
        const bool same = !name.empty() && name == nextLine(names, theirs);
        if (side == 0) renamed += same;
        put(name, same ? (side == 0 ? "/1" : "/2") : "");
      }
    }
  } else {
    size_t at = 0;
    for (uint64_t i = 0; i < n; ++i) put(nextLine(names, at), "");
  }
  return renamed;
}
