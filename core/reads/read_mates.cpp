/*
 * Tells from read names whether reads come in pairs, and how the pairs lie: across two inputs of
 * equal count, or next to each other in a single input of even count. One pair of names that does
 * not match makes the answer None.
 */
#include "reads/read_mates.h"

#include <algorithm>

const char* mateLayoutWord(MateLayout layout) {
  switch (layout) {
    case MateLayout::Halves: return "halves";
    case MateLayout::Interleaved: return "interleaved";
    case MateLayout::None: break;
  }
  return "";
}

std::optional<MateLayout> parseMateLayout(std::string_view word) {
  if (word == "halves") return MateLayout::Halves;
  if (word == "interleaved") return MateLayout::Interleaved;
  return std::nullopt;
}

// "r7/1" and "r7/2" are mates, but not the other way round; equal names are too, unless empty.
bool namesAreMates(std::string_view first, std::string_view second) {
  if (first.empty()) return false;
  if (first == second) return true;
  return first.size() > 2 && first.size() == second.size() && first.substr(first.size() - 2) == "/1" &&
         second.substr(second.size() - 2) == "/2" &&
         first.substr(0, first.size() - 2) == second.substr(0, second.size() - 2);
}

namespace mates_detail {

size_t lineStart(std::string_view text, uint64_t n) {
  size_t at = 0;
  for (uint64_t i = 0; i < n && at < text.size(); ++i) {
    const size_t end = text.find('\n', at);
    at = end == std::string_view::npos ? text.size() : end + 1;
  }
  return at;
}

// A last line without a newline counts too: "a\nb" and "a\nb\n" both give 2.
uint64_t lineCount(std::string_view text) {
  if (text.empty()) return 0;
  return static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')) + (text.back() == '\n' ? 0 : 1);
}

}  // namespace mates_detail

MateLayout findMates(std::string_view names, const std::vector<uint64_t>& perInput) {
  using mates_detail::nextLine;
  if (perInput.size() == 2 && perInput[0] == perInput[1] && perInput[0] > 0) {
    size_t a = 0, b = mates_detail::lineStart(names, perInput[0]);
    for (uint64_t i = 0; i < perInput[0]; ++i)
      if (!namesAreMates(nextLine(names, a), nextLine(names, b))) return MateLayout::None;
    return MateLayout::Halves;
  }
  if (perInput.size() == 1 && perInput[0] > 0 && perInput[0] % 2 == 0) {
    size_t at = 0;
    for (uint64_t i = 0; i < perInput[0]; i += 2) {
      // Taken in its own statement because both calls share the position, and C++ leaves the order
      // of evaluating arguments open.
      const std::string_view first = nextLine(names, at);
      if (!namesAreMates(first, nextLine(names, at))) return MateLayout::None;
    }
    return MateLayout::Interleaved;
  }
  return MateLayout::None;
}
